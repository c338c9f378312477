/*
 * Copies, explodes or moves the entity that the model's path and path level point at. The copying
 * functions compose the matrices along the path and build new top-level entities from the result:
 * polygons are rebuilt vertex by vertex, while instances are added again with a matrix adjusted
 * for their block's base point. Moving works the other way, bringing the target point into the
 * parent's frame and changing only the instance's own matrix. The path level is shared state that
 * is changed briefly to get a parent's matrix, then restored.
 */
#include "modelpathedit.h"

#include <cstring>

#include "blocktable.h"
#include "entity.h"
#include "entity_ring.h"
#include "geommat.h"
#include "geomvec.h"
#include "instance.h"
#include "layertable.h"
#include "model.h"
#include "modelapi.h"
#include "modelpath.h"
#include "polygon.h"
#include "polygontexture.h"

namespace {

entity *entityAtPath(model *m) {
  int level = m->pathLevel;
  return level >= 0 && level < MODEL_PATH_DEPTH ? m->path[level] : nullptr;
}

// The path matrix of a level other than the current one.
bool pathMatrixAt(model *m, int level, mat4 *matrix) {
  // modelPathMatrix takes its level from the model, so the level is swapped in for the call and
  // put back even when the call fails.
  int saved = m->pathLevel;
  m->pathLevel = level;
  bool ok = modelPathMatrix(m, matrix) != 0;
  m->pathLevel = saved;
  return ok;
}

// A part without a layer inherits just like one on layer "0".
bool isLayerZero(const layer *l) { return !l || std::strcmp(l->base.name, "0") == 0; }

// The matrix that places a block in model coordinates as `blockToModel`
// does, for an instance (whose block's base point is subtracted first).
void placementOf(const block *b, const mat4 &blockToModel, mat4 *placement) {
  mat4 base;
  geomMat4Identity(&base);
  // The base point is added first, so the instance's later subtraction cancels it. With base point
  // (1,0,0) and a block-to-model shift of (9,-2,5), the placement shifts by (10,-2,5).
  geomMat4Translate(&base, b->basePoint.x, b->basePoint.y, b->basePoint.z);
  geomMat4Mul(placement, &base, &blockToModel);
}

}  // namespace

entity *modelAddTransformedPolygon(entity *e, model *m, const mat4 *matrix, attr *a, layer *l) {
  if (!e || !(e->flags & ENTITY_POLYGON) || !matrix) return nullptr;
  polygon *p = e->geometry.polygon;
  bool mirrored = geomMat4Det(matrix) < 0;
  bool normals = p->flags & POLYGON_NORMALS, uvs = p->flags & POLYGON_UVS;
  mat4 inverse;
  // Inverting before the polygon is added means a singular matrix leaves nothing to undo.
  if (!geomMat4Invert(&inverse, matrix)) return nullptr;
  int count = polygonVertexCount(p);
  entity *copy = modelAddPolygon(m, nullptr, count, normals, uvs, p->subdivision, a, l);
  if (!copy) return nullptr;
  for (int i = 0; i < count; ++i) {
    const vec3 &v = polygonVertices(p)[i];
    vec3 moved;
    geomPointTransformV(&moved, &v, matrix);
    vec3 n = {0, 0, 1};
    if (normals) {
      const vec3 &source = polygonNormals(p)[i];
      // The normal travels as the plane through its vertex, because planes transform by the
      // transposed inverse; under uneven scaling the plain matrix would tilt it off the surface.
      vec4 plane = {source.x, source.y, source.z, -(v.x * source.x + v.y * source.y + v.z * source.z)};
      vec4 turned;
      geomVec4TransformT(&turned, &plane, &inverse);
      n = {turned.x, turned.y, turned.z};
      geomVec3Normalize(&n);
      // The flip below turns the normals too; they must end as transformed.
      if (mirrored) n = {-n.x, -n.y, -n.z};
    }
    modelSetPolygonVertex(copy, i, &moved, normals ? &n : nullptr, uvs ? &polygonUVs(p)[3 * i] : nullptr);
  }
  if (!modelFinishPolygon(copy, 0, 0)) {
    modelDeleteEntity(m, copy);
    return nullptr;
  }
  polygon *q = copy->geometry.polygon;
  q->flags = static_cast<uint16_t>((q->flags & ~POLYGON_CARRIED) | (p->flags & POLYGON_CARRIED));
  // Orientations are stored per polygon, so the copy counts as mapped only once its own entry is
  // set below.
  q->flags &= static_cast<uint16_t>(~POLYGON_TEXTURE_MAPPED);
  // Mirroring reverses the winding, and the flip restores the facing.
  if (mirrored) polygonFlip(q);
  if (p->flags & POLYGON_TEXTURE_MAPPED) {
    if (textureOrientation *o = texOrientHashFind(&m->orientations, p)) {
      uint16_t flags;
      vec3 points[3];
      texOrientGet(o, &flags, &points[0], &points[1], &points[2]);
      for (vec3 &point : points) geomPointTransformV(&point, &point, matrix);
      textureOrientation mapping{};
      texOrientSetForPolygon(&mapping, q, flags, &points[0], &points[1], &points[2]);
      texOrientHashSet(&m->orientations, q, &mapping);
      q->flags |= POLYGON_TEXTURE_MAPPED;
    }
  }
  copy->flags |= e->flags & ENTITY_BYLAYER;
  return copy;
}

entity *modelCopyPathEntityToTop(model *m) {
  entity *e = entityAtPath(m);
  mat4 toModel;
  if (!e || !modelPathMatrix(m, &toModel)) return nullptr;
  if (e->flags & ENTITY_POLYGON) return modelAddTransformedPolygon(e, m, &toModel, e->attr, e->layer);
  if (!(e->flags & ENTITY_INSTANCE) || !e->geometry.instance->block) return nullptr;
  instance *i = e->geometry.instance;
  mat4 placement;
  placementOf(i->block, toModel, &placement);
  return modelAddInstance(m, nullptr, i->block, &placement, i->lampInstances, e->attr, e->layer);
}

int modelExplodePathInstance(model *m) {
  entity *e = entityAtPath(m);
  if (!e || !(e->flags & ENTITY_INSTANCE) || !e->geometry.instance->block) return 0;
  mat4 above;
  if (!pathMatrixAt(m, m->pathLevel - 1, &above)) return 0;
  instance *i = e->geometry.instance;
  // Parts on layer "0" take the instance's layer, or the current layer when the instance is on "0"
  // too.
  layer *l = isLayerZero(e->layer) ? m->currentLayer : e->layer;
  attr *a = e->attr ? e->attr : ((e->flags & ENTITY_BYLAYER) && l ? l->attr : nullptr);
  mat4 blockToModel;
  instanceComposedMatrix(i, &above, &blockToModel);
  int ok = 1;
  for (entity *c : entityRingOf(i->block->entities)) {
    layer *cl = isLayerZero(c->layer) ? l : c->layer;
    attr *ca = c->attr;
    // A part's own attribute wins, then its effective layer's if it is by-layer, then the
    // instance's.
    if (!ca) ca = (c->flags & ENTITY_BYLAYER) && cl && cl->attr ? cl->attr : a;
    if (c->flags & ENTITY_POLYGON) {
      // A failed part does not stop the loop, so a result of 0 can still leave other parts copied.
      if (!modelAddTransformedPolygon(c, m, &blockToModel, ca, cl)) ok = 0;
    } else if (block *inner = (c->flags & ENTITY_INSTANCE) ? c->geometry.instance->block : nullptr) {
      // Lamp fixtures (a socket and no entities) come along too.
      if (!inner->entities && !inner->socket) continue;
      mat4 placement;
      // Unlike placementOf, no base point is added: the part's own matrix already expects the new
      // instance to subtract it.
      geomMat4Mul(&placement, &c->geometry.instance->matrix, &blockToModel);
      if (!modelAddInstance(m, nullptr, inner, &placement, c->geometry.instance->lampInstances, ca, cl))
        ok = 0;
    }
  }
  return ok;
}

int modelMovePathInstanceTo(model *m, const vec3 *point) {
  entity *e = entityAtPath(m);
  if (!e || !(e->flags & ENTITY_INSTANCE) || !point) return 0;
  vec3 p = *point;
  if (m->pathLevel >= 1) {
    mat4 above, inverse;
    if (!pathMatrixAt(m, m->pathLevel - 1, &above) || !geomMat4Invert(&inverse, &above)) return 0;
    geomPointTransformV(&p, point, &inverse);
  }
  instance *i = e->geometry.instance;
  vec3 base = i->block ? i->block->basePoint : vec3{0, 0, 0};
  vec3 q;
  geomPointTransformV(&q, &base, &i->matrix);
  // The shift is measured in the parent's frame. A base point (0,2,0) under a translation of
  // (0,0,5) sits at (0,2,5), so reaching (7,7,7) takes (7,5,2).
  vec3 shift = {p.x - q.x, p.y - q.y, p.z - q.z};
  geomMat4PostTranslateV(&i->matrix, &shift);
  return 1;
}
