// The HEADER section (the current layer), the TABLES section (layers and
// the active viewport), the layers with one attribute per colour, and the
// camera of an active perspective viewport.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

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
#include "view.h"

void ktbReadHeader(FILE *f) {
  for (;;) {
    int16_t code = ktbNextCode(f);
    if (code == KTB_NO_LINE) return;
    char value[256];
    if (!ktbReadString(f, value, sizeof value)) return;
    if (code == KTB_G0 && std::strcmp(value, "ENDSEC") == 0) return;
    if (code != KTB_G9 || std::strcmp(value, "$CLAYER") != 0) continue;
    // The variable's value: group code 8 and the layer name.
    code = ktbNextCode(f);
    if (code == KTB_NO_LINE || !ktbReadString(f, value, sizeof value)) return;
    if (code != KTB_G8) continue;
    model *m = ktbGetModel();
    if (modelFindLayer(m, value)) continue;
    layer *l = ktbCreateLayer(value, 7);
    if (!l) continue;
    m->currentLayer = l;
    layerTableSetCurrent(&m->layers, l);
  }
}

void ktbReadTables(FILE *f) {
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

int valueInt(FILE *f) {
  char text[255];
  ktbReadString(f, text, sizeof text);
  return std::atoi(text);
}

}  // namespace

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

void ktbResetViewport() {
  ktbViewport &v = ktbState.viewport;
  v.viewDirection = {0, 0, 1};
  v.viewTarget = {0, 0, 0};
  v.frontClip = -1.7014117e38f;
  v.backClip = 1.7014117e38f;
  v.twist = 0;
  v.lensLength = 50.0f;
  v.viewMode = 0;
  v.active = 0;
}

void ktbReadViewportTable(FILE *f) {
  ktbViewport &v = ktbState.viewport;
  struct FloatField {
    int16_t code;
    float *field;
  };
  const FloatField fields[] = {
      {KTB_G16, &v.viewDirection.x}, {KTB_G26, &v.viewDirection.y}, {KTB_G36, &v.viewDirection.z},
      {KTB_G17, &v.viewTarget.x},    {KTB_G27, &v.viewTarget.y},    {KTB_G37, &v.viewTarget.z},
      {KTB_G42, &v.lensLength},      {KTB_G43, &v.frontClip},       {KTB_G44, &v.backClip},
      {KTB_G51, &v.twist},
  };
  for (;;) {
    int16_t code = ktbNextCode(f);
    if (code == KTB_NO_LINE) return;
    // The table ends at ENDTAB, as a line of its own or as the value of a
    // group code "0" (the value of any other "0" starts the next entry).
    if (code == KTB_G0) code = ktbNextCode(f) == KTB_ENDTAB ? KTB_ENDTAB : KTB_G0;
    if (code == KTB_ENDTAB) {
      ktbVerbose("\n");
      return;
    }
    if (code == KTB_G0) continue;
    const FloatField *field = nullptr;
    for (const FloatField &ff : fields)
      if (ff.code == code) field = &ff;
    if (field) {
      *field->field = static_cast<float>(ktbReadFloat(f));
    } else if (code == KTB_G71) {
      v.viewMode = static_cast<int16_t>(ktbReadInt(f));
    } else if (code == KTB_G2) {
      char name[255];
      if (!ktbReadString(f, name, sizeof name)) return;
      // Newer files spell the name "*Active".
      if (strcasecmp(name, "*ACTIVE") == 0) v.active = 1;
    } else if (!ktbReadString(f, nullptr, 0)) {
      return;
    }
  }
}

void ktbApplyViewportCamera() {
  const ktbViewport &vp = ktbState.viewport;
  if (!vp.active || !(vp.viewMode & 0x1)) return;
  model *m = ktbGetModel();
  view camera = *modelGetView(m);
  vec3 target, eye;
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
  if ((vp.viewMode & 0x2) && (vp.viewMode & 0x10)) {
    nearClip = d - vp.frontClip * ktbState.scale;
    if (nearClip <= 0) nearClip = d * 0.1f;
  }
  float farClip;
  if (vp.viewMode & 0x4) {
    farClip = vp.backClip * ktbState.scale + d;
  } else {
    vec3 lo, hi;
    modelGetExtents(m, &lo, &hi);
    float ex = hi.x - lo.x, ey = hi.y - lo.y, ez = hi.z - lo.z;
    farClip = d + std::sqrt(ex * ex + ey * ey + ez * ez);
  }
  if (farClip <= nearClip) farClip = nearClip * 1.1f;
  viewSetClip(&camera, nearClip, farClip);
  modelSetView(m, &camera);
}
