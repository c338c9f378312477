// The model's entities and polygons: polygon emission with optional vertex
// normals, entity creation with layer and colour attribute, instances, and
// the weld that smooths polylines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "attrtable.h"
#include "blocknest.h"
#include "cmap.h"
#include "entity.h"
#include "geomvec.h"
#include "instance.h"
#include "ktbblocks.h"
#include "ktbentities.h"
#include "ktbreader.h"
#include "model.h"
#include "modelapi.h"
#include "modelfiles.h"
#include "modelmerge.h"
#include "polygon.h"
#include "qvcolor.h"
#include "weld.h"

namespace {

int pendingNormals = 0;
vec3 vertexNormals[4];
int smoothingActive = 0;

// The colour text's attribute: null for by layer ("" or a line feed) and by
// block ("0"); else the map's attribute or one named by the colour index.
attr *colourAttr(const char *colour, bool *byLayer) {
  *byLayer = !colour[0] || colour[0] == '\n';
  if (*byLayer || std::strcmp(colour, "0") == 0) return nullptr;
  int index = std::abs(std::atoi(colour));
  model *m = ktbGetModel();
  cmap *map = ktbGetCmap();
  if (attr *mapped = cmapGetAttr(index, map)) return modelCopyAttr(m, mapped, 0);
  char name[16];
  std::snprintf(name, sizeof name, "%d", index);
  if (attr *a = modelFindAttr(m, name)) return a;
  attr *a = modelAddAttr(m, name);
  if (!a) return nullptr;
  color display, diffuse;
  cmapGetColor(index, map, &display);
  colorSetRgb(&diffuse, &display.r);
  attrSetMaterial(a, &diffuse, 0, 0, 1.0f, 1.0f, 1.0f);
  return a;
}

}  // namespace

void ktbResetEmission() {
  pendingNormals = 0;
  if (smoothingActive) modelWeldEnd(0);
  smoothingActive = 0;
}

void ktbSetVertexNormals(const vec3 *n1, const vec3 *n2, const vec3 *n3, const vec3 *n4) {
  const vec3 *given[4] = {n1, n2, n3, n4};
  for (int i = 0; i < 4; ++i)
    if (given[i]) vertexNormals[i] = *given[i];
  pendingNormals = n1 && n2 && n3;
}

void ktbEmitPolygon(const vec3 *p1, const vec3 *p2, const vec3 *p3, const vec3 *p4,
                    const char *layerName, const char *colour, int blockMode) {
  model *m = ktbGetModel();
  int withNormals = pendingNormals;
  pendingNormals = 0;
  polygon *p = polygonAlloc(m, p4 ? 4 : 3, withNormals, 0);
  if (!p) return;
  const vec3 *points[4] = {p1, p2, p3, p4};
  int order[4] = {0, 1, 2, 3};
  if (ktbGetReverseOrder()) {
    if (p4) {
      order[0] = 3, order[1] = 2, order[2] = 1, order[3] = 0;
    } else {
      order[0] = 2, order[2] = 0;
    }
  }
  for (int i = 0; i < (p4 ? 4 : 3); ++i)
    polygonSetVertex(p, i, points[order[i]], withNormals ? &vertexNormals[order[i]] : nullptr,
                     nullptr);
  if (!polygonFinish(&p, 0, 0) || polygonArea(p) < ktbState.minPolygonArea) {
    polygonFree(m, p);
    return;
  }
  // No plane can be written for such a face, nor read back by zrrad.
  if (!polygonPlaneFinite(p)) {
    if (!ktbState.farFaces++) ktbState.firstFarFaceLine = ktbState.lineNumber;
    polygonFree(m, p);
    return;
  }
  entity *e = ktbCreateEntity(layerName, colour, blockMode);
  if (!e || !polygonSetGeometry(e, p)) {
    polygonFree(m, p);
    return;
  }
  if (smoothingActive) modelWeldEntity(m, e);
}

entity *ktbCreateEntity(const char *layerName, const char *colour, int blockMode) {
  if (ktbCurrentContext().flags & KTB_SPACE_BLOCK) return nullptr;
  // Entities without a layer belong to the drawing's layer "0".
  if (!layerName[0]) layerName = "0";
  char blockName[136];
  bool opened = false;
  if (blockMode == 2) {
    std::snprintf(blockName, sizeof blockName, "COLOR%s", colour);
    opened = ktbBeginNamedBlock(blockName) != 0;
  } else if (blockMode == 3) {
    ktbCopyText(blockName, 129, layerName);
    opened = ktbBeginNamedBlock(blockName) != 0;
  }
  model *m = ktbGetModel();
  const vec3 origin = {0, 0, 0};
  entity *e = modelNewEntity(m, ktbCurrentBlock());
  if (!e) {
    if (opened) ktbEndBlock(layerName, blockName, &origin);
    return nullptr;
  }
  if (block *b = ktbCurrentBlock()) ktbVerbose("entity assigned to block %s\n", b->base.name);
  layer *l = modelFindLayer(m, layerName);
  if (!l) l = ktbCreateLayer(layerName, 7);
  if (l) e->layer = l;
  bool byLayer;
  attr *a = colourAttr(colour, &byLayer);
  if (a) entitySetAttr(e, a);
  if (byLayer)
    e->flags |= ENTITY_BYLAYER;
  else if (!a)
    e->flags &= ~ENTITY_BYLAYER;
  if (!a) e->attr = nullptr;
  if (opened) ktbEndBlock(layerName, blockName, &origin);
  return e;
}

void ktbCreateInstanceEntity(block *b, const mat4 *matrix, const char *layerName,
                             const char *colour, int blockMode, int line) {
  entity *e = ktbCreateEntity(layerName, colour, blockMode);
  if (!e) return;
  model *m = ktbGetModel();
  // A drawing whose block inserts itself, directly or through others, would
  // have no end: that insert is left out.
  if (e->owner && blockReaches(b, e->owner)) {
    modelDeleteEntity(m, e);
    return;
  }
  instance *placed = instanceCreate(m, b, matrix);
  if (placed && instanceSetEntity(e, placed)) {
    ktbState.instanceLines[placed] = line;
    return;
  }
  if (placed) instanceFree(m, placed);
  modelDeleteEntity(m, e);
}

void ktbSmoothBegin(float creaseAngle) {
  modelWeldBegin(geomGetDistanceTol(), creaseAngle);
  smoothingActive = 1;
}

void ktbSmoothEnd() {
  modelWeldEnd(0);
  smoothingActive = 0;
}
