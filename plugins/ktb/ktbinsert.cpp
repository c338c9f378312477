// INSERT entities and arrays of them, the blocks a material map puts in
// place of coloured entities, and focus points.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "blocktable.h"
#include "cmap.h"
#include "geommat.h"
#include "ktbblocks.h"
#include "ktbentities.h"
#include "ktbkeywords.h"
#include "ktbreader.h"
#include "layertable.h"
#include "model.h"
#include "modelapi.h"
#include "modelfiles.h"
#include "modelmerge.h"
#include "qvmessage.h"

namespace {

// Holds one insert as read, before any matrix is applied. The reader and the mapped-block path
// both fill the single static instance below, and ktbInsertBlock takes its input from there rather
// than from arguments.
struct InsertState {
  char blockName[40];
  char linetype[32];
  char layer[128];
  char colour[16];
  vec3 point;
  float elevation;
  float thickness;
  vec3 scale;
  float rotation;  // degrees
  float columnSpacing;
  float rowSpacing;
  int16_t columns;
  int16_t rows;
  int16_t attributesFollow;
  vec3 extrusion;
  bool paperSpace;  // group code 67 nonzero
  int line;         // of the INSERT word, for messages
};

InsertState insert;

// Zeroing alone would leave a scale of 0 and an extrusion without direction, so groups a file may
// leave out get working defaults here. It has to run before an insert is filled in, or fields of
// the previous one would carry over.
void resetInsert() {
  insert = InsertState{};
  insert.scale = {1, 1, 1};
  insert.columns = insert.rows = 1;
  insert.extrusion = {0, 0, 1};
}

// Ties a keyword code to the float it fills, which spares the read loop a branch per numeric
// group.
struct FloatField {
  int16_t code;
  float *field;
};

}  // namespace

// Reads code and value pairs up to the next group code 0, which is consumed, so the caller
// continues with the entity word. Returns 0 if the file ends inside the entity and 1 otherwise,
// also when the insert is skipped or refused.
int ktbReadInsert(FILE *f, int16_t code, int blockMode, int ordinal) {
  resetInsert();
  // The entity loop has read the word and the first group code.
  insert.line = ktbState.lineNumber - 1;
  // These are codes from the keyword table, not group numbers: group 10 arrives as KTB_G10, which
  // is 48.
  const FloatField floats[] = {
      {KTB_G10, &insert.point.x},     {KTB_G20, &insert.point.y},     {KTB_G30, &insert.point.z},
      {KTB_G39, &insert.thickness},   {KTB_G41, &insert.scale.x},     {KTB_G42, &insert.scale.y},
      {KTB_G43, &insert.scale.z},     {KTB_G50, &insert.rotation},    {KTB_G44, &insert.columnSpacing},
      {KTB_G45, &insert.rowSpacing},  {KTB_G210, &insert.extrusion.x}, {KTB_G220, &insert.extrusion.y},
      {KTB_G230, &insert.extrusion.z},
  };
  while (code != KTB_G0) {
    if (code == KTB_NO_LINE) return 0;
    const FloatField *field = nullptr;
    for (const FloatField &ff : floats)
      if (ff.code == code) field = &ff;
    if (field) {
      *field->field = static_cast<float>(ktbReadFloat(f));
    } else if (code == KTB_G38) {
      insert.elevation = static_cast<float>(ktbReadFloat(f));
      // The elevation and group 30 write the same z, so whichever comes later in the file wins.
      insert.point.z = insert.elevation;
    } else if (code == KTB_G2 || code == KTB_G3) {
      ktbReadString(f, insert.blockName, sizeof insert.blockName);
      // Decoding works in place and does not lengthen the text, so the name still fits its array.
      ktbDecodeName(insert.blockName);
    } else if (code == KTB_G8) {
      ktbReadString(f, insert.layer, sizeof insert.layer);
      ktbDecodeName(insert.layer);
    } else if (code == KTB_G6) {
      ktbReadString(f, insert.linetype, sizeof insert.linetype);
    } else if (code == KTB_G62) {
      ktbReadString(f, insert.colour, sizeof insert.colour);
    } else if (code == KTB_G70) {
      insert.columns = static_cast<int16_t>(ktbReadInt(f));
    } else if (code == KTB_G71) {
      insert.rows = static_cast<int16_t>(ktbReadInt(f));
    } else if (code == KTB_G66) {
      insert.attributesFollow = static_cast<int16_t>(ktbReadInt(f));
    } else if (code == KTB_G67) {
      insert.paperSpace = ktbReadInt(f) != 0;
    } else if (!ktbReadString(f, nullptr, 0)) {
      // The value of an unused group is read and dropped to keep codes and values in step; this
      // return is reached when that value line is missing.
      return 0;
    }
    code = ktbNextCode(f);
  }
  // Tested after the whole entity is consumed, so the file stands at the next entity even when
  // nothing is placed.
  if (insert.paperSpace || (ktbCurrentContext().flags & KTB_DISCARD)) return 1;
  ktbTellLayer(insert.layer);
  if (insert.rows == 0 && insert.columns == 0) {
    ktbVerbose("INSERT block:%s  insert pt: %g %g %g  ", insert.blockName, insert.point.x,
               insert.point.y, insert.point.z);
    ktbVerbose("scale: %g %g %g  rotation: %g\n", insert.scale.x, insert.scale.y, insert.scale.z,
               insert.rotation);
  } else {
    ktbVerbose("MINSERT block:%s  insert pt: %g %g %g  ", insert.blockName, insert.point.x,
               insert.point.y, insert.point.z);
    ktbVerbose("scale: %g %g %g  rotation: %g\n rows, columns %d %d", insert.scale.x,
               insert.scale.y, insert.scale.z, insert.rotation, insert.rows, insert.columns);
    if (insert.rows > 1) ktbVerbose(" row spacing: %g", insert.rowSpacing);
    if (insert.columns > 1) ktbVerbose(" column spacing: %g", insert.columnSpacing);
    ktbVerbose("\n");
    // Anonymous blocks the drawing defined keep their name; any other
    // leading '*' is read as '_'.
    if (insert.blockName[0] == '*' && !ktbFindBlock(insert.blockName)) insert.blockName[0] = '_';
  }
  ktbInsertBlock(blockMode, ordinal);
  ktbTellLineType(insert.linetype);
  ktbTellColor(insert.colour);
  ktbTellElevation(insert.elevation);
  ktbTellThickness(insert.thickness);
  return 1;
}

// Places the insert held in the shared state, as one instance or as a grid. A refusal records a
// message and sets ktbState.refused, since the function itself returns nothing.
void ktbInsertBlock(int blockMode, int ordinal) {
  mat4 entityMatrix;
  if (!ktbEntityMatrix(&entityMatrix, &insert.extrusion)) return;
  // Such names place no geometry. Their point is taken through the entity matrix first, because
  // the focus code receives no extrusion.
  if (ktbIsNeverBlock(insert.blockName)) {
    vec3 point;
    geomPointTransformV(&point, &insert.point, &entityMatrix);
    ktbFocusInsert(insert.blockName, insert.layer, &point);
    return;
  }
  // Zero and negative counts are taken as 1, so 0 rows by 3 columns places three instances.
  int rows = insert.rows < 1 ? 1 : insert.rows;
  int columns = insert.columns < 1 ? 1 : insert.columns;
  // Counts come from the file: an array is refused before anything is made.
  long count = static_cast<long>(rows) * columns;
  // Both counts come from 16-bit fields, so the product is at most 32767 * 32767 = 1073676289 and
  // fits a long.
  if (count > KTB_INSERT_LIMIT) {
    messageSetLastError("qvmsg", 4922, insert.line, rows, columns,
                        static_cast<int>(KTB_INSERT_LIMIT));
    ktbState.refused = true;
    return;
  }
  // The running total covers the whole drawing, so many small arrays are stopped as well as one
  // large array.
  if (ktbState.instancesPlaced + count > KTB_DRAWING_INSTANCE_LIMIT) {
    messageSetLastError("qvmsg", 4923, insert.line, static_cast<int>(KTB_DRAWING_INSTANCE_LIMIT));
    ktbState.refused = true;
    return;
  }
  ktbState.instancesPlaced += count;
  block *b = ktbFindOrCreateBlock(insert.blockName, 0);
  if (!b) return;
  // Opened after the last early return, so that it is matched by the end call below.
  if (blockMode == 4) ktbBeginEntityBlock("INSERT", ordinal);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      mat4 m = entityMatrix;
      geomMat4TranslateV(&m, &insert.point);
      geomMat4RotZ(&m, insert.rotation * 0.0174533f);
      // The offset goes between rotation and scale: the grid turns with the insert, but its
      // spacing is not scaled. Column 2 of row 1 with spacings 5 and 3 gives (10, 3, 0).
      vec3 offset = {static_cast<float>(c) * insert.columnSpacing,
                     static_cast<float>(r) * insert.rowSpacing, 0};
      geomMat4TranslateV(&m, &offset);
      geomMat4ScaleVec(&m, &insert.scale);
      // Block contents and top-level geometry go through the axis matrix
      // after the read, so the instance works in drawing coordinates.
      mat4 left, placed;
      geomMat4Mul(&left, &ktbState.inverseAxisMatrix, &m);
      geomMat4Mul(&placed, &left, &ktbState.axisMatrix);
      ktbCreateInstanceEntity(b, &placed, insert.layer, insert.colour, blockMode, insert.line);
    }
  }
  if (blockMode == 4) ktbEndEntityBlock();
}

// The colour is text; anything that does not start with a number is looked up as index 0.
int ktbColorIsMappedBlock(const char *colour) {
  return cmapGetBlock(std::atoi(colour), ktbGetCmap()) != nullptr;
}

// Reuses the shared insert state for a single unrotated copy at scale 1, overwriting whatever
// insert was held there. A colour without a block does nothing.
void ktbInsertMappedBlock(const char *colour, const vec3 *point) {
  cmap *map = ktbGetCmap();
  block *mapped = cmapGetBlock(std::atoi(colour), map);
  if (!mapped) return;
  resetInsert();
  insert.point = *point;
  ktbCopyText(insert.blockName, sizeof insert.blockName, mapped->base.name);
  ktbCopyText(insert.colour, sizeof insert.colour, colour);
  std::strcpy(insert.layer, "0");
  insert.line = ktbState.lineNumber;
  // The block belongs to the map's own model, so it is copied into the scene before ktbInsertBlock
  // asks for it by name.
  modelCopyBlockMarked(ktbGetModel(), cmapGetModel(map), mapped, 0x4f);
  // Mode 0 opens no entity block, which avoids nesting one inside the block a polyline builder may
  // already have open.
  ktbInsertBlock(0, 0);
}

void ktbFocusInsert(const char *blockName, const char *layerName, const vec3 *point) {
  if (strncasecmp(blockName, "FOC_", 4) == 0) ktbSetFocus(blockName, layerName, point);
}

// Inside a block definition the point is kept in the block context; outside, it goes straight to
// the layer. Names other than the two tested are ignored.
void ktbSetFocus(const char *blockName, const char *layerName, const vec3 *point) {
  int away;
  if (ktbSameBlockName(blockName, "FOC_IN"))
    away = 0;
  else if (ktbSameBlockName(blockName, "FOC_OUT"))
    away = 1;
  else
    return;
  if (ktbCurrentBlock()) {
    // The last focus insert of a block wins; ktbEndBlock stores it.
    ktbBlockContext &c = ktbCurrentContext();
    // The away bit is written in both cases, because an earlier focus insert in the same block may
    // have set it.
    c.flags |= KTB_FOCUS_SET;
    if (away)
      c.flags |= KTB_FOCUS_AWAY;
    else
      c.flags &= ~KTB_FOCUS_AWAY;
    c.focusPoint = *point;
    return;
  }
  model *m = ktbGetModel();
  layer *l = modelFindLayer(m, layerName);
  if (!l) l = ktbCreateLayer(layerName, 7);
  // A layer that already has a focus keeps it, so here the first insert wins, unlike inside a
  // block.
  if (!l || (l->flags & LAYER_FOCUS)) return;
  layerSetFocusPoint(l, point, away);
}
