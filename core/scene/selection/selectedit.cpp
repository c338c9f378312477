// Edits over the selection.
#include "selectedit.h"

#include "attrtable.h"
#include "geommat.h"
#include "modelrecord.h"
#include "modelpath.h"
#include "polygon.h"
#include "selection.h"
#include "selection_private.h"

namespace {

// The lambda handed on captures nothing, so it converts to a plain function pointer, and the
// edit's address travels as the context. The edit lives on this stack frame, so the address must
// not be kept after the call.
template <typename Edit>
void eachPolygon(model *m, Edit edit) {
  modelApplyToPolygons(m, [](entity *e, void *context) { (*static_cast<Edit *>(context))(e); }, &edit);
}

template <typename Edit>
void eachSelected(model *m, Edit edit) {
  modelApplyToSelected(m, [](entity *e, void *context) { (*static_cast<Edit *>(context))(e); }, &edit);
}

template <typename Edit>
void eachAtPath(model *m, Edit edit) {
  modelApplyAtPath(m, [](model *mm, void *context) { (*static_cast<Edit *>(context))(mm); }, &edit);
}

void setOnPolygons(model *m, void (*setter)(polygon *, int), int value) {
  eachPolygon(m, [&](entity *e) { setter(e->geometry.polygon, value); });
}

// Goes down through partly selected instances until it meets a selected entity, which is oriented
// as a whole and not entered. The point is turned into each block's coordinates on the way.
void orientBelow(entity *e, const vec3 &point, layer *inherited, int away, int force, int depth) {
  layer *l = entityLayerInEffect(e, inherited);
  if (!layerShown(l)) return;
  if (e->flags & ENTITY_SELECTED) {
    // Two partly selected instances of one block lead to the same entities. The mark lets the
    // first arrival decide and keeps a second one from turning the entity again.
    if (e->flags & ENTITY_VISITED) return;
    entityOrient(e, &point, away, force);
    e->flags |= ENTITY_VISITED;
    return;
  }
  block *b = blockOfInstance(e);
  if (!b || !(e->flags & ENTITY_PARTLY_SELECTED) || depth + 1 >= MODEL_PATH_DEPTH) return;
  mat4 inverse;
  if (!geomMat4Invert(&inverse, &e->geometry.instance->matrix)) return;
  vec3 local;
  geomPointTransformV(&local, &point, &inverse);
  // Placing an instance subtracts the base point before its matrix acts, so the way back adds it
  // last. With a shift of (10, 0, 0) and base point (1, 0, 0), the point (12, 0, 0) becomes (2, 0,
  // 0) and then (3, 0, 0).
  local = {local.x + b->basePoint.x, local.y + b->basePoint.y, local.z + b->basePoint.z};
  for (entity *c : entityRingOf(b->entities)) orientBelow(c, local, l, away, force, depth + 1);
}

// The matrix from the frame of the entity at the path (for an instance,
// before its block's base point is subtracted) to model coordinates.
bool entityFrame(model *m, mat4 *frame) {
  // The path must be at a valid level with an entity there, as both are used without a test.
  int level = m->pathLevel;
  entity *e = m->path[level];
  // modelPathMatrix then covers only the instances above. The level is restored before the result
  // is looked at, so the path is unchanged on failure too.
  m->pathLevel = level - 1;
  mat4 above;
  bool ok = modelPathMatrix(m, &above) != 0;
  m->pathLevel = level;
  if (!ok) return false;
  if (e->flags & ENTITY_INSTANCE) geomMat4Mul(frame, &e->geometry.instance->matrix, &above);
  else *frame = above;
  return true;
}

// Tells whether inside is outer itself or is nested in it at some depth. The depth limit ends the
// search even if blocks should contain each other.
bool reaches(block *outer, block *inside, int depth) {
  if (!outer || depth > MODEL_PATH_DEPTH * 4) return false;
  if (outer == inside) return true;
  for (entity *e : entityRingOf(outer->entities))
    if (reaches(blockOfInstance(e), inside, depth + 1)) return true;
  return false;
}

}  // namespace

void modelFlipSelection(model *m) {
  instanceFlipPassBegin();
  eachSelected(m, [](entity *e) { entityFlip(e); });
  instanceFlipPassEnd();
}

void modelOrientSelection(model *m, const vec3 *point, int away, int force) {
  // orientBelow skips visited entities, so marks left by an earlier pass have to go first. They
  // are cleared even when there is nothing to orient.
  modelClearVisited(m);
  if (!m->selection || !point) return;
  instanceOrientPassBegin();
  for (entity *e : selectionListed(m)) orientBelow(e, *point, m->currentLayer, away, force, 0);
  instanceOrientPassEnd();
}

void modelSelectionSetNoShadow(model *m, int value) { setOnPolygons(m, polygonSetNoShadow, value); }
void modelSelectionClearMark(model *m, int value) { setOnPolygons(m, polygonClearMark, value); }
void modelSelectionSetNoShoot(model *m, int value) { setOnPolygons(m, polygonSetNoShoot, value); }
void modelSelectionSetExcluded(model *m, int value) { setOnPolygons(m, polygonSetExcluded, value); }
void modelSelectionSetTwoSided(model *m, int value) { setOnPolygons(m, polygonSetTwoSided, value); }
void modelSelectionSetWindow2(model *m, int value) { setOnPolygons(m, polygonSetWindow2, value); }
void modelSelectionSetLitTexture(model *m, int value) {
  setOnPolygons(m, polygonSetLitTexture, value);
}

int modelSelectionSetWindow(model *m, int value, int *allTransmit) {
  // The answer starts at 1 and one attribute without ATTR_TRANSMITS turns it to 0. An empty
  // selection, or polygons with no attribute, therefore give 1.
  int all = 1;
  eachPolygon(m, [&](entity *e) {
    polygonSetWindow(e->geometry.polygon, value);
    attr *a = e->attr;
    // A by-layer polygon takes the attribute of its own layer if there is one; what it would
    // inherit from instances above is not looked at.
    if ((e->flags & ENTITY_BYLAYER) && e->layer && e->layer->attr) a = e->layer->attr;
    if (a && !(a->flags & ATTR_TRANSMITS)) all = 0;
  });
  if (allTransmit) *allTransmit = all;
  return all;
}

void modelMarkSelectionPolygons(model *m) {
  // The edit is empty on purpose: any effect comes from the walk of modelApplyToPolygons itself.
  eachPolygon(m, [](entity *) {});
}

void modelMoveSelection(model *m, const vec3 *v, int absolute) {
  if (!v) return;
  eachAtPath(m, [&](model *mm) {
    mat4 frame, inverse;
    // A singular placement has no way back from model coordinates, so that entity stays where it
    // is.
    if (!entityFrame(mm, &frame) || !geomMat4Invert(&inverse, &frame)) return;
    vec3 moved;
    geomPointTransformV(&moved, v, &inverse);
    if (!absolute) {
      vec3 origin;
      geomPointTransform(&origin, 0, 0, 0, &inverse);
      // A displacement must not pick up the frame's own shift. With a frame shifted by (10, 0, 0)
      // and v = (1, 0, 0), the point maps to -9 and the origin to -10 in x, which leaves the
      // wanted 1. An absolute target keeps the -9.
      moved = {moved.x - origin.x, moved.y - origin.y, moved.z - origin.z};
    }
    entityTranslate(mm->path[mm->pathLevel], &moved, absolute);
  });
}

void modelSelectionSetTextureOrientation(model *m, texOrientHash *hash, const vec3 *a,
                                         const vec3 *b, const vec3 *c, uint16_t flags) {
  if (!a || !b || !c) return;
  eachAtPath(m, [&](model *mm) {
    entity *e = mm->path[mm->pathLevel];
    if (!(e->flags & ENTITY_POLYGON)) return;
    mat4 frame, inverse;
    if (!entityFrame(mm, &frame) || !geomMat4Invert(&inverse, &frame)) return;
    vec3 la, lb, lc;
    // The three points are given in model coordinates, so each polygon gets them in its own frame,
    // even when several share the same mapping.
    geomPointTransformV(&la, a, &inverse);
    geomPointTransformV(&lb, b, &inverse);
    geomPointTransformV(&lc, c, &inverse);
    entitySetTextureOrientation(e, hash, &la, &lb, &lc, flags);
  });
}

void modelScaleSelection(model *m, const vec3 *s) {
  if (!s) return;
  eachSelected(m, [&](entity *e) { entityScale(e, s->x, s->y, s->z); });
}

void modelSetSelectionLayer(model *m, layer *l) {
  eachSelected(m, [&](entity *e) { e->layer = l; });
}

void modelReplaceSelectionByInstances(model *m, block *b, int aim) {
  if (!b) return;
  eachSelected(m, [&](entity *e) {
    if (!(e->flags & ENTITY_POLYGON)) return;
    // A block may not come to hold an instance of itself.
    if (e->owner && reaches(b, e->owner, 0)) return;
    polygon *p = e->geometry.polygon;
    int n = polygonVertexCount(p);
    vec3 centroid = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
      const vec3 &v = polygonVertices(p)[i];
      // Each vertex is divided by n as it is added: (0, 0, 0), (3, 0, 0) and (0, 3, 0) give (1, 1,
      // 0).
      centroid = {centroid.x + v.x / n, centroid.y + v.y / n, centroid.z + v.z / n};
    }
    mat4 matrix;
    geomMat4Identity(&matrix);
    geomMat4TranslateV(&matrix, &centroid);
    if (aim) {
      // The block's -Z axis is to follow the polygon's normal, so the frame is built from the
      // opposite direction.
      vec3 away = {-p->plane[0], -p->plane[1], -p->plane[2]};
      mat4 frame;
      geomMat4FromNormal(&frame, &away);
      // The turn stands on the left and acts before the shift, so the block turns about its base
      // point and still lands on the centroid.
      geomMat4Mul(&matrix, &frame, &matrix);
    }
    // The instance is made before the polygon is freed, so a failure leaves the entity as it was.
    instance *i = instanceCreate(m, b, &matrix);
    if (!i) return;
    polygonFree(m, p);
    // The freed pointer and the polygon kind are both removed before instanceSetEntity gives the
    // entity its new contents.
    e->geometry.any = nullptr;
    e->flags &= static_cast<uint16_t>(~ENTITY_POLYGON);
    instanceSetEntity(e, i);
  });
}

void modelDropSelectionNormals(model *m) {
  // The list holds top-level entities, so an instance is passed on even when only something inside
  // it is selected.
  for (entity *e : selectionListed(m)) entityDropNormals(m, e, 1);
}
