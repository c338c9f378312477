// The pass after the last entity: geometry carried through the axis matrix,
// then polygons turned toward the focus points of their layers and blocks.
#include <cmath>
#include <cstdio>

#include "blockcontents.h"
#include "blocktable.h"
#include "entity.h"
#include "geommat.h"
#include "geomvec.h"
#include "ktbreader.h"
#include "layertable.h"
#include "model.h"
#include "modelapi.h"
#include "polygon.h"

namespace {

// The zero w keeps translation out of a direction. The transposed inverse keeps normals
// perpendicular under uneven scaling: with x doubled, (1, 1, 0) becomes (0.5, 1, 0) before
// normalising. A result that cannot be normalised leaves the old normal in place.
void transformNormal(vec3 *n) {
  vec4 v = {n->x, n->y, n->z, 0.0f};
  geomVec4TransformT(&v, &v, &ktbState.inverseAxisMatrix);
  vec3 out = {v.x, v.y, v.z};
  if (geomVec3Normalize(&out)) *n = out;
}

void transformPolygon(polygon *p) {
  int count = (p->flags & POLYGON_TRIANGLE) ? 3 : 4;
  vec3 *vertices = polygonVertices(p);
  for (int i = 0; i < count; ++i) {
    vec3 in = vertices[i];
    geomPointTransformV(&vertices[i], &in, &ktbState.axisMatrix);
  }
  if (p->flags & POLYGON_NORMALS) {
    vec3 *normals = polygonNormals(p);
    for (int i = 0; i < count; ++i) transformNormal(&normals[i]);
  }
  vec3 plane = {p->plane[0], p->plane[1], p->plane[2]};
  transformNormal(&plane);
  p->plane[0] = plane.x;
  p->plane[1] = plane.y;
  p->plane[2] = plane.z;
  float ax = std::fabs(plane.x), ay = std::fabs(plane.y), az = std::fabs(plane.z);
  // Picks the largest component of the plane normal, ties going to x before y before z: (0, 0.7,
  // 0.7) gives 1. The value is or'ed in unshifted, so POLYGON_AXIS has to cover the lowest bits.
  int axis = (ax >= ay && ax >= az) ? 0 : (ay > ax && ay >= az) ? 1 : 2;
  p->flags = static_cast<uint16_t>((p->flags & ~POLYGON_AXIS) | axis);
  // A negative determinant means the matrix mirrors, which turns the winding of the vertices
  // round.
  if (geomMat4Det(&ktbState.axisMatrix) < 0) polygonReverse(p);
  p->plane[3] *= std::fabs(ktbState.scale);
}

template <typename Visit>
void forEachInRing(entity *head, Visit visit) {
  if (!head) return;
  entity *e = head;
  do {
    entity *next = e->next;
    visit(e);
    e = next;
  } while (e && e != head);
}

bool isPolygonEntity(const entity *e) {
  return !(e->flags & ENTITY_INSTANCE) && (e->flags & ENTITY_POLYGON) && e->geometry.polygon;
}

void transformBlock(block *b) {
  if (b->flags & BLOCK_COPIED_IN) return;
  vec3 in = b->basePoint;
  geomPointTransformV(&b->basePoint, &in, &ktbState.axisMatrix);
  in = b->focusPoint;
  geomPointTransformV(&b->focusPoint, &in, &ktbState.axisMatrix);
  forEachInRing(b->entities, [](entity *e) {
    if (isPolygonEntity(e)) transformPolygon(e->geometry.polygon);
  });
}

}  // namespace

// Call this once per read and before ktbOrientToFocus: a second call would apply the matrix again,
// and orienting needs polygons and focus points in the same transformed space.
void ktbApplyAxisTransform() {
  model *m = ktbState.scene;
  modelSortLayers(m);
  for (int i = 0, n = modelLayerCount(m); i < n; ++i) {
    layer *l = modelGetLayer(m, i);
    vec3 point;
    int away;
    if (!layerGetFocusPoint(l, &point, &away)) continue;
    vec3 moved;
    geomPointTransformV(&moved, &point, &ktbState.axisMatrix);
    layerSetFocusPoint(l, &moved, away);
    if (ktbState.verbose) {
      std::printf("layer %s focus point adjusted %s ", l->base.name,
                  away ? "away from" : "towards");
      geomVec3Print(stdout, &moved);
      std::printf("\n");
    }
  }
  forEachInRing(m->entities, [](entity *e) {
    if (isPolygonEntity(e)) transformPolygon(e->geometry.polygon);
  });
  modelSortBlocks(m);
  // A block's polygons are moved once here, however many instances place it.
  for (int i = 0, n = modelBlockCount(m); i < n; ++i) transformBlock(modelGetBlock(m, i));
}

void ktbOrientToFocus() {
  model *m = ktbState.scene;
  forEachInRing(m->entities, [m](entity *e) {
    if (!isPolygonEntity(e)) return;
    // An entity without a layer of its own is oriented by the model's current layer.
    layer *l = e->layer ? e->layer : m->currentLayer;
    layerOrientToFocus(e->geometry.polygon, l);
  });
  modelSortBlocks(m);
  for (int i = 0, n = modelBlockCount(m); i < n; ++i) {
    block *b = modelGetBlock(m, i);
    if (!(b->flags & BLOCK_COPIED_IN)) blockOrientByLayers(b);
  }
}
