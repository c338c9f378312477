// The HEADER section (the current layer and the drawing's unit), the TABLES section (layers and
// the active viewport), the layers with one attribute per colour, and the
// camera of an active perspective viewport.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include <string>

#include "attrtable.h"
#include "cmap.h"
#include "geommat.h"
#include "ktbkeywords.h"
#include "ktbreader.h"
#include "layertable.h"
#include "model.h"
#include "modelapi.h"
#include "modelfiles.h"
#include "modelmerge.h"
#include "qvcolor.h"
#include "qvmessage.h"
#include "units.h"
#include "view.h"

// Turns a drawing's header and tables into model state: layers with their colour attributes, the
// current layer, and one viewport that can later set the camera. The stream comes in pairs of
// lines, a group code and then its value, so a reader that skips a value must still consume its
// line or the next read is out of step. ktbReadTables hands layer and viewport tables to their own
// readers. The drawing's unit and the viewport wait in ktbState until ktbTellUnits and
// ktbApplyViewportCamera use them. ktbHeaderUnits stands apart: it opens the file itself and
// leaves ktbState alone.
void ktbReadHeader(FILE *f) {
  for (;;) {
    int16_t code = ktbNextCode(f);
    if (code == KTB_NO_LINE) return;
    char value[256];
    if (!ktbReadString(f, value, sizeof value)) return;
    if (code == KTB_G0 && std::strcmp(value, "ENDSEC") == 0) return;
    if (code == KTB_G9 && std::strcmp(value, "$INSUNITS") == 0) {
      // A variable's value is the pair after its name. The pair is consumed even when its group
      // code is not 70, which leaves the unit as it was and the loop at the next group code.
      code = ktbNextCode(f);
      if (code == KTB_NO_LINE || !ktbReadString(f, value, sizeof value)) return;
      if (code == KTB_G70) ktbState.drawingUnits = std::atoi(value);
      continue;
    }
    if (code != KTB_G9 || std::strcmp(value, "$CLAYER") != 0) continue;
    // The variable's value: group code 8 and the layer name.
    code = ktbNextCode(f);
    if (code == KTB_NO_LINE || !ktbReadString(f, value, sizeof value)) return;
    if (code != KTB_G8) continue;
    model *m = ktbGetModel();
    // A layer the model already holds is left as it is and does not become the current one; only a
    // layer made here does.
    if (modelFindLayer(m, value)) continue;
    layer *l = ktbCreateLayer(value, 7);
    if (!l) continue;
    m->currentLayer = l;
    layerTableSetCurrent(&m->layers, l);
  }
}

namespace {

// The name is there even where unitCode is UNIT_NONE, so that the unit warning can still name a
// drawing in yards, for example.
struct DrawingUnit {
  int insUnits;
  int unitCode;  // UNIT_NONE: none of the system's units
  const char *name;
};

// The header's $INSUNITS codes.
const DrawingUnit kDrawingUnits[] = {
    {1, UNIT_INCHES, "inches"},          {2, UNIT_FEET, "feet"},
    {3, UNIT_MILES, "miles"},            {4, UNIT_MILLIMETRES, "millimetres"},
    {5, UNIT_CENTIMETRES, "centimetres"}, {6, UNIT_METERS, "metres"},
    {7, UNIT_KILOMETRES, "kilometres"},  {8, UNIT_NONE, "microinches"},
    {9, UNIT_NONE, "mils"},              {10, UNIT_NONE, "yards"},
    {11, UNIT_NONE, "angstroms"},        {12, UNIT_NONE, "nanometres"},
    {13, UNIT_NONE, "microns"},          {14, UNIT_NONE, "decimetres"},
    {15, UNIT_NONE, "decametres"},       {16, UNIT_NONE, "hectometres"},
    {17, UNIT_NONE, "gigametres"},       {18, UNIT_NONE, "astronomical units"},
    {19, UNIT_NONE, "light years"},      {20, UNIT_NONE, "parsecs"},
    {21, UNIT_NONE, "US survey feet"},
};

// Null for a code outside the table, which includes 0, the value that stands for no unit named.
const DrawingUnit *drawingUnit(int insUnits) {
  for (const DrawingUnit &unit : kDrawingUnits)
    if (unit.insUnits == insUnits) return &unit;
  return nullptr;
}

// One line without its line end and surrounding blanks; false at end of file.
bool headerLine(FILE *f, std::string &line) {
  // At most 256 characters are kept, but the rest of a longer line is still read, so the next call
  // starts at a new line.
  line.clear();
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n')
    if (line.size() < 256) line += static_cast<char>(c);
  // A last line without a line end still counts; only an end of file with nothing before it gives
  // false.
  if (c == EOF && line.empty()) return false;
  // Carriage return is among the blanks, so files with CR LF line ends compare equal to the plain
  // words. A line of blanks alone becomes empty and still returns true.
  const std::size_t first = line.find_first_not_of(" \t\r");
  const std::size_t last = line.find_last_not_of(" \t\r");
  line = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
  return true;
}

}  // namespace

// Two cases give UNIT_NONE: a code the table lacks, such as 0, and a listed unit the system has no
// code for, such as 10 for yards.
int ktbUnitCode(int insUnits) {
  const DrawingUnit *unit = drawingUnit(insUnits);
  return unit ? unit->unitCode : UNIT_NONE;
}

int ktbHeaderUnits(const char *path) {
  struct stat info;
  // Standard input or a pipe would lose what is read here.
  if (!path || !*path || std::strcmp(path, "\n") == 0 || stat(path, &info) != 0 || !S_ISREG(info.st_mode))
    return 0;
  FILE *f = std::fopen(path, "r");
  if (!f) return 0;
  std::string code, value;
  int units = 0;
  bool inHeader = false;
  // Only the first section, when it is the HEADER, up to its end.
  while (headerLine(f, code) && headerLine(f, value)) {
    if (code == "999") continue;  // a comment
    // The pairs "0 SECTION" and "2 HEADER" must come first, comments aside. Another pair ends the
    // search with 0, so a large file without a header is not read through.
    if (!inHeader) {
      if (code == "0" && value == "SECTION") continue;
      if (code != "2" || value != "HEADER") break;
      inHeader = true;
      continue;
    }
    // Inside the header a group code 0 can only bring its end, so its value need not be looked at.
    if (code == "0") break;
    if (code == "9" && value == "$INSUNITS") {
      if (headerLine(f, code) && headerLine(f, value) && code == "70") units = std::atoi(value.c_str());
      break;
    }
  }
  std::fclose(f);
  return units;
}

void ktbTellUnits() {
  const DrawingUnit *drawing = drawingUnit(ktbState.drawingUnits);
  // Silent when the header named no known unit or the units agree. A unit with UNIT_NONE, such as
  // 9 for mils, differs from every real unit code and so is told.
  if (!drawing || drawing->unitCode == ktbState.unitsLength) return;
  // The unit of the read is named from the same table where possible, so both names in the message
  // are spelled alike; unitsLengthName serves the codes the table lacks.
  const DrawingUnit *read = nullptr;
  for (const DrawingUnit &unit : kDrawingUnits)
    if (unit.unitCode != UNIT_NONE && unit.unitCode == ktbState.unitsLength) read = &unit;
  messageTell("qvmsg", MSG_WARNING, 4932, drawing->name, drawing->insUnits,
              read ? read->name : unitsLengthName(ktbState.unitsLength));
}

void ktbReadTables(FILE *f) {
  // States: 1 expects a group code, 2 the word after a "0", 3 the group code 2 before a table's
  // name, and 4 the name itself. For "0, TABLE, 2, LAYER" the state goes 1, 2, 3, 4, and the layer
  // reader starts on the line after the name.
  int state = 1;
  for (;;) {
    const char *line = ktbNextLine(f);
    if (!line) return;
    int16_t code = ktbKeywordCode(line);
    switch (state) {
      case 1:
        if (code == KTB_G0)
          state = 2;
        else if (!ktbReadString(f, nullptr, 0))
          return;
        break;
      case 2:
        if (code == KTB_ENDSEC) return;
        state = code == KTB_TABLE ? 3 : 1;
        break;
      case 3:
        if (code == KTB_ENDSEC) return;
        state = code == KTB_G2 ? 4 : 1;
        break;
      default:
        if (code == KTB_LAYER) {
          ktbVerbose("reading layers table...\n");
          ktbReadLayerTable(f);
        } else if (code == KTB_VPORT) {
          ktbVerbose("reading view...\n");
          ktbReadViewportTable(f);
        } else {
          ktbVerbose("skipping a table...");
          ktbSkipTable(f);
          ktbVerbose("done\n");
        }
        // The table's reader has consumed the ENDTAB, so the next line is a group code again.
        state = 1;
        break;
    }
  }
}

void ktbSkipTable(FILE *f) {
  for (;;) {
    int16_t code = ktbNextCode(f);
    if (code == KTB_NO_LINE) return;
    if (code == KTB_G0) {
      // The word after a "0" is consumed here whether or not it is ENDTAB, so the start of an
      // entry leaves the loop in step.
      int16_t next = ktbNextCode(f);
      if (next == KTB_ENDTAB || next == KTB_NO_LINE) return;
    } else if (!ktbReadString(f, nullptr, 0)) {
      return;
    }
  }
}

namespace {

struct LayerEntry {
  char name[64];
  char linetype[64];
  int colour;
  int flags;
};

void resetEntry(LayerEntry &e) {
  e.name[0] = e.linetype[0] = '\0';
  e.colour = 7;
  e.flags = 0;
}

// At end of file ktbReadString leaves the text empty, so the result is 0 and the caller's next
// read meets the end.
int valueInt(FILE *f) {
  char text[255];
  ktbReadString(f, text, sizeof text);
  return std::atoi(text);
}

}  // namespace

// An entry is gathered pair by pair and made into a layer only when the next "0" shows that it is
// complete. An entry cut off by the end of the file is therefore dropped.
void ktbReadLayerTable(FILE *f) {
  LayerEntry entry;
  resetEntry(entry);
  bool first = true;
  for (;;) {
    int16_t code = ktbNextCode(f);
    if (code == KTB_NO_LINE) return;
    if (code != KTB_G0) {
      if (code == KTB_G2) {
        if (!ktbReadString(f, entry.name, sizeof entry.name)) return;
        ktbDecodeName(entry.name);
      } else if (code == KTB_G62) {
        entry.colour = valueInt(f);
      } else if (code == KTB_G6) {
        if (!ktbReadString(f, entry.linetype, sizeof entry.linetype)) return;
      } else if (code == KTB_G70) {
        entry.flags = valueInt(f);
      } else if (!ktbReadString(f, nullptr, 0)) {
        return;
      }
      continue;
    }
    // The pairs between the table's name and its first entry land in the entry too, for instance a
    // 70 with a count. They have no name, so no layer is made, and the reset below keeps them out
    // of the first real entry.
    if (entry.name[0]) {
      if (first) ktbVerbose("Layers:\n");
      first = false;
      ktbVerbose("name: %s color: %d linetype: %s\n", entry.name, std::abs(entry.colour),
                 entry.linetype);
      if (entry.colour < 0) ktbVerbose("layer is OFF\n");
      // A frozen layer is read as a layer that is off.
      if ((entry.flags & 0x1) && entry.colour > 0) entry.colour = -entry.colour;
      ktbCreateLayer(entry.name, entry.colour);
    }
    resetEntry(entry);
    int16_t next = ktbNextCode(f);
    if (next == KTB_ENDTAB) {
      ktbVerbose("\n");
      return;
    }
    if (next == KTB_NO_LINE) return;
  }
}

// The sign of the colour only says on or off: -3 gives the attribute of colour 3 on a layer that
// is off. The attribute comes from the colour map when it has one for the index.
layer *ktbCreateLayer(const char *name, int colour) {
  model *m = ktbGetModel();
  layer *l = modelAddLayer(m, name);
  if (!l) return nullptr;
  int index = std::abs(colour);
  cmap *map = ktbGetCmap();
  attr *a = nullptr;
  if (attr *mapped = cmapGetAttr(index, map)) {
    a = modelCopyAttr(m, mapped, 0);
  } else {
    // Otherwise the attribute is named after the index, "3" for colour 3, and looked up before it
    // is made, so later layers of that colour share it.
    char attrName[16];
    std::snprintf(attrName, sizeof attrName, "%d", index);
    a = modelFindAttr(m, attrName);
    if (!a && (a = modelAddAttr(m, attrName)) != nullptr) {
      color display;
      float rgb[3];
      cmapGetColor(index, map, &display);
      colorGetRgb(&display, rgb);
      color c;
      colorSetRgb(&c, rgb);
      attrSetMaterial(a, &c, 0, 0, 1.0f, 1.0f, 1.0f);
    }
  }
  if (!a) return l;
  if (ktbState.verbose) {
    std::printf("    creating new attribute for layer %s: color ", name);
    float rgb[3];
    colorGetRgb(&a->diffuse, rgb);
    colorPrint(stdout, rgb);
    std::printf("\n");
  }
  l->attr = a;
  if (colour < 0) layerSetFlags(l, 0, LAYER_VISIBLE | LAYER_ON);
  return l;
}

namespace {

void resetViewport(ktbViewport &v) {
  v.viewDirection = {0, 0, 1};
  v.viewTarget = {0, 0, 0};
  // The clip distances start at about half the largest float; the camera reads them only when the
  // matching viewMode bit is set.
  v.frontClip = -1.7014117e38f;
  v.backClip = 1.7014117e38f;
  v.twist = 0;
  v.lensLength = 50.0f;
  v.viewMode = 0;
  v.active = 0;
}

}  // namespace

// Needed before each read: the viewport table fills in only a viewport that is not active, so one
// left from an earlier drawing would block the new one.
void ktbResetViewport() { resetViewport(ktbState.viewport); }

// Each entry is read on its own; the first one named "*ACTIVE" (the current
// viewport of the drawing) is kept, and the saved views after it change nothing.
void ktbReadViewportTable(FILE *f) {
  ktbViewport entry;
  resetViewport(entry);
  auto finishEntry = [&entry] {
    if (entry.active && !ktbState.viewport.active) ktbState.viewport = entry;
    resetViewport(entry);
  };
  struct FloatField {
    int16_t code;
    float *field;
  };
  // These pointers stay good for the whole table because finishEntry resets the entry in place.
  const FloatField fields[] = {
      {KTB_G16, &entry.viewDirection.x}, {KTB_G26, &entry.viewDirection.y}, {KTB_G36, &entry.viewDirection.z},
      {KTB_G17, &entry.viewTarget.x},    {KTB_G27, &entry.viewTarget.y},    {KTB_G37, &entry.viewTarget.z},
      {KTB_G42, &entry.lensLength},      {KTB_G43, &entry.frontClip},       {KTB_G44, &entry.backClip},
      {KTB_G51, &entry.twist},
  };
  for (;;) {
    int16_t code = ktbNextCode(f);
    if (code == KTB_NO_LINE) {
      finishEntry();
      return;
    }
    // The table ends at ENDTAB, as a line of its own or as the value of a
    // group code "0" (the value of any other "0" starts the next entry).
    if (code == KTB_G0) code = ktbNextCode(f) == KTB_ENDTAB ? KTB_ENDTAB : KTB_G0;
    if (code == KTB_ENDTAB) {
      finishEntry();
      ktbVerbose("\n");
      return;
    }
    if (code == KTB_G0) {
      finishEntry();
      continue;
    }
    const FloatField *field = nullptr;
    for (const FloatField &ff : fields)
      if (ff.code == code) field = &ff;
    if (field) {
      *field->field = static_cast<float>(ktbReadFloat(f));
    } else if (code == KTB_G71) {
      entry.viewMode = static_cast<int16_t>(ktbReadInt(f));
    } else if (code == KTB_G2) {
      char name[255];
      if (!ktbReadString(f, name, sizeof name)) {
        finishEntry();
        return;
      }
      // Newer files spell the name "*Active".
      if (strcasecmp(name, "*ACTIVE") == 0) entry.active = 1;
    } else if (!ktbReadString(f, nullptr, 0)) {
      finishEntry();
      return;
    }
  }
}

void ktbApplyViewportCamera() {
  const ktbViewport &vp = ktbState.viewport;
  // A viewport in parallel projection leaves the model's view untouched.
  if (!vp.active || !(vp.viewMode & 0x1)) return;
  model *m = ktbGetModel();
  view camera = *modelGetView(m);
  vec3 target, eye;
  // The direction runs from the target to the eye and its length is the viewing distance, so the
  // eye is their sum. It is formed in drawing coordinates, then both points go through the axis
  // matrix as the geometry does.
  vec3 eyeDrawing = {vp.viewTarget.x + vp.viewDirection.x, vp.viewTarget.y + vp.viewDirection.y,
                     vp.viewTarget.z + vp.viewDirection.z};
  geomPointTransformV(&target, &vp.viewTarget, &ktbState.axisMatrix);
  geomPointTransformV(&eye, &eyeDrawing, &ktbState.axisMatrix);
  viewLookAt(&camera, &eye, &target);
  viewSetTwist(&camera, vp.twist, 0);
  viewSetZoom(&camera, vp.lensLength * 0.0555556f, 0);
  float dx = eye.x - target.x, dy = eye.y - target.y, dz = eye.z - target.z;
  float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  float nearClip = d * 0.1f;
  // The given front clip counts only when both bits are set. It is measured from the target
  // towards the eye and scaled to match d: with d 10, scale 1 and front clip 4, the near plane is
  // at 6. A clip of 12 would put it behind the eye at -2, so it falls back to a tenth of d, 1.
  if ((vp.viewMode & 0x2) && (vp.viewMode & 0x10)) {
    nearClip = d - vp.frontClip * ktbState.scale;
    if (nearClip <= 0) nearClip = d * 0.1f;
  }
  float farClip;
  if (vp.viewMode & 0x4) {
    farClip = vp.backClip * ktbState.scale + d;
  } else {
    // Without a back clip the far plane lies beyond the target by the diagonal of the model's
    // extents: d 10 and a diagonal of 20 give 30.
    vec3 lo, hi;
    modelGetExtents(m, &lo, &hi);
    float ex = hi.x - lo.x, ey = hi.y - lo.y, ez = hi.z - lo.z;
    farClip = d + std::sqrt(ex * ex + ey * ey + ez * ez);
  }
  // Keeps the far plane beyond the near one: near 6 and far 4 become 6 and 6.6.
  if (farClip <= nearClip) farClip = nearClip * 1.1f;
  viewSetClip(&camera, nearClip, farClip);
  modelSetView(m, &camera);
}
