/*
 * Operations on a scene entity, whose flag bits tell whether its geometry is a polygon or an
 * instance of a block. Functions that depend on the kind ask polygonOf and instanceOf and hand the
 * work to the polygon or instance code; an entity of neither kind is left alone or gives 0. A
 * block holds its entities in a circular ring, and the searches and edits that reach inside an
 * instance recurse through that ring, nested blocks included.
 */
#include "entity.h"

#include <cfloat>
#include <cstring>

#include "blocktable.h"
#include "entity_read.h"
#include "geommat.h"
#include "instance.h"
#include "modelrecord.h"
#include "polygon.h"
#include "polygontexture.h"

namespace {

// The flag is tested before the pointer is read, since the geometry may be of the other kind. A
// null entity gives null, so callers such as entityFlip need no test of their own.
polygon *polygonOf(entity *e) {
  return (e && (e->flags & ENTITY_POLYGON)) ? e->geometry.polygon : nullptr;
}
instance *instanceOf(entity *e) {
  return (e && (e->flags & ENTITY_INSTANCE)) ? e->geometry.instance : nullptr;
}

// A ring has no null end: the walk stops when it is back at its start, or at the first entity for
// which visit is true.
template <typename Visit>
bool anyInRing(entity *ring, Visit visit) {
  if (!ring) return false;
  entity *e = ring;
  do {
    if (visit(e)) return true;
    e = e->next;
  } while (e != ring);
  return false;
}

}  // namespace

// An entity on layer "0", or on none, takes the layer handed in by its surroundings.
layer *entityLayerInEffect(const entity *e, layer *inherited) {
  if (e->layer && std::strcmp(e->layer->base.name, "0") != 0) return e->layer;
  return inherited;
}

// The entity's own attr wins even with ENTITY_BYLAYER set; the layer's attr comes next, for
// by-layer entities, and the inherited one last.
attr *entityAttrInEffect(const entity *e, layer *layerInEffect, attr *inherited) {
  if (e->attr) return e->attr;
  if ((e->flags & ENTITY_BYLAYER) && layerInEffect && layerInEffect->attr) return layerInEffect->attr;
  return inherited;
}

entity *entityAllocate(model *m) {
  auto *e = static_cast<entity *>(poolAlloc(&m->entityPool));
  if (e) std::memset(e, 0, sizeof *e);
  return e;
}

entity *entityCreate(model *m) {
  entity *e = entityAllocate(m);
  if (!e) return nullptr;
  e->layer = layerTableFind(&m->layers, "0");
  e->attr = attrTableFind(&m->attrs, ".Default Attr");
  return e;
}

// Pointer and kind flags are cleared together, so that polygonOf and instanceOf no longer find the
// freed geometry. The entity itself stays allocated.
void entityFreeGeometry(model *m, entity *e) {
  if (!e) return;
  if (polygon *p = polygonOf(e)) polygonFree(m, p);
  else if (instance *i = instanceOf(e)) instanceFree(m, i);
  e->geometry.any = nullptr;
  e->flags &= ~(ENTITY_POLYGON | ENTITY_INSTANCE);
}

// Clearing ENTITY_BYLAYER matters for a null attr: the entity then takes the inherited attr, not
// its layer's.
entity *entitySetAttr(entity *e, attr *a) {
  if (!e) return e;
  e->attr = a;
  e->flags &= ~ENTITY_BYLAYER;
  return e;
}

void entityFlip(entity *e) {
  if (polygon *p = polygonOf(e)) polygonFlip(p);
  else if (instance *i = instanceOf(e)) instanceFlip(i);
}

int entityOrient(entity *e, const vec3 *point, int away, int force) {
  if (polygon *p = polygonOf(e)) return polygonOrientToPoint(p, point, away);
  if (instance *i = instanceOf(e)) return instanceOrient(i, point, away, force);
  return 0;
}

void entityScale(entity *e, float sx, float sy, float sz) {
  if (polygon *p = polygonOf(e)) polygonScale(p, sx, sy, sz);
  else if (instance *i = instanceOf(e)) instanceScale(i, sx, sy, sz);
}

void entityTranslate(entity *e, const vec3 *v, int absolute) {
  if (polygon *p = polygonOf(e)) {
    polygonTranslate(p, v, absolute);
  } else if (instance *i = instanceOf(e)) {
    instanceTranslate(i, v);  // the move acts ahead of the matrix, absolute or not
  }
}

// Only the first letter of axis counts, in either case; a polygon is left as it is.
void entityRotateAxis(entity *e, float angle, const char *axis) {
  instance *i = instanceOf(e);
  if (!i || !axis) return;
  switch (axis[0]) {
    case 'X': case 'x': instanceRotateAxis(i, angle, 0); break;
    case 'Y': case 'y': instanceRotateAxis(i, angle, 1); break;
    case 'Z': case 'z': instanceRotateAxis(i, angle, 2); break;
    default: break;
  }
}

void entityRotateLocalZ(entity *e, float angle) {
  if (instance *i = instanceOf(e)) instanceRotateLocalZ(i, angle);
}

void entitySetSubdivision(entity *e, float factor, int absolute) {
  if (polygon *p = polygonOf(e)) polygonSetSubdivision(p, factor, absolute);
}

// Null out pointers are skipped. For an entity that is no polygon nothing is written, so callers
// must check for 0 before using the values.
int entityGetPolygonInfo2(entity *e, int *noShadow, int *excluded, int *noShoot, int *mark,
                          float *subdivision, int *window, int *window2, int *litTexture) {
  polygon *p = polygonOf(e);
  if (!p) return 0;
  auto has = [p](uint16_t bit) { return (p->flags & bit) ? 1 : 0; };
  if (noShadow) *noShadow = has(POLYGON_NO_SHADOW);
  if (excluded) *excluded = has(POLYGON_EXCLUDED);
  if (noShoot) *noShoot = has(POLYGON_NO_SHOOT);
  if (mark) *mark = has(POLYGON_MARK);
  if (subdivision) *subdivision = p->subdivision;
  if (window) *window = has(POLYGON_WINDOW);
  if (window2) *window2 = has(POLYGON_WINDOW2);
  if (litTexture) *litTexture = has(POLYGON_LIT_TEXTURE);
  return 1;
}

int entityGetPolygonInfo(entity *e, int *noShadow, int *excluded, int *noShoot, int *mark,
                         float *subdivision, int *window, int *window2) {
  return entityGetPolygonInfo2(e, noShadow, excluded, noShoot, mark, subdivision, window, window2,
                               nullptr);
}

int entityIsTextureMapped(entity *e) {
  polygon *p = polygonOf(e);
  return p && (p->flags & POLYGON_TEXTURE_MAPPED) ? 1 : 0;
}

int entityIsTwoSided(entity *e) {
  polygon *p = polygonOf(e);
  return p && (p->flags & POLYGON_TWO_SIDED) ? 1 : 0;
}

void entityNearestVertex(entity *e, const mat4 *matrix, const vec3 *point, float *distance,
                         vec3 *vertex) {
  if (polygon *p = polygonOf(e)) polygonNearestVertex(p, matrix, point, distance, vertex);
  else if (instance *i = instanceOf(e)) instanceNearestVertex(i, matrix, point, distance, vertex);
}

int entitySetTextureOrientation(entity *e, texOrientHash *hash, const vec3 *a, const vec3 *b,
                                const vec3 *c, uint16_t flags) {
  polygon *p = polygonOf(e);
  if (!p) return 0;
  textureOrientation o{};
  texOrientSetForPolygon(&o, p, flags, a, b, c);
  texOrientHashSet(hash, p, &o);
  p->flags |= POLYGON_TEXTURE_MAPPED;
  return 1;
}

// A hidden layer stops the entity and, for an instance, its whole contents. The instance is handed
// the layer in effect, not the one inherited here.
void entityExtendExtents(entity *e, model *m, const mat4 *matrix, layer *inherited) {
  if (!e) return;
  layer *l = entityLayerInEffect(e, inherited);
  if (l && !(l->flags & LAYER_VISIBLE)) return;
  if (polygon *p = polygonOf(e)) polygonExtendExtents(p, m, matrix);
  else if (instance *i = instanceOf(e)) instanceExtendExtents(i, m, matrix, l);
}

vec3 *entityCentre(entity *e, model *m, vec3 *centre) {
  // entityExtendExtents grows the model's own extents, so these are borrowed and put back.
  // Reversed limits let the first point set both: x from 2 to 6 gives 4. If nothing is visible
  // they stay reversed and cancel to a centre of 0 0 0.
  vec3 savedMin = m->minExtents, savedMax = m->maxExtents;
  int savedSwitch = instanceSetSocketExtents(0);
  m->minExtents = {FLT_MAX, FLT_MAX, FLT_MAX};
  m->maxExtents = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  mat4 identity;
  geomMat4Identity(&identity);
  entityExtendExtents(e, m, &identity, nullptr);
  *centre = {(m->minExtents.x + m->maxExtents.x) / 2, (m->minExtents.y + m->maxExtents.y) / 2,
             (m->minExtents.z + m->maxExtents.z) / 2};
  m->minExtents = savedMin;
  m->maxExtents = savedMax;
  instanceSetSocketExtents(savedSwitch);
  return centre;
}

// A block is entered only when the instance's own attr is not from. The change is made to the
// block's entities themselves, so it reaches other instances of that block too.
void entityReplaceAttr(entity *e, attr *from, attr *to) {
  if (!e) return;
  if (e->attr == from) {
    e->attr = to;
    e->flags &= ~ENTITY_BYLAYER;
  } else if (instance *i = instanceOf(e)) {
    if (!i->block || !i->block->entities) return;
    entity *ring = i->block->entities, *c = ring;
    do {
      entityReplaceAttr(c, from, to);
      c = c->next;
    } while (c != ring);
  }
}

int entityUsesAttr(entity *e, attr *a) {
  if (!e) return 0;
  if (e->attr == a) return 1;
  instance *i = instanceOf(e);
  if (!i || !i->block) return 0;
  return anyInRing(i->block->entities, [a](entity *c) { return entityUsesAttr(c, a) != 0; });
}

// The entity's own layer is compared, not the one in effect, so contents on layer "0" do not count
// as using the instance's layer.
int entityUsesLayer(entity *e, layer *l) {
  if (!e) return 0;
  if (e->layer == l) return 1;
  instance *i = instanceOf(e);
  if (!i || !i->block) return 0;
  return anyInRing(i->block->entities, [l](entity *c) { return entityUsesLayer(c, l) != 0; });
}

void entityDropNormals(model *m, entity *e, int selectedOnly) {
  if (!e) return;
  if (selectedOnly && !(e->flags & (ENTITY_SELECTED | ENTITY_PARTLY_SELECTED))) return;
  if (polygon *p = polygonOf(e)) {
    // The call takes the pointer's address and may change it, so the result is stored back in the
    // entity.
    polygonRemoveNormals(m, &p);
    e->geometry.polygon = p;
  } else if (instance *i = instanceOf(e)) {
    if (!i->block || !i->block->entities) return;
    // A wholly selected instance passes 0, so that its whole block loses its normals; a partly
    // selected one keeps the filter, which is then applied to each entity inside.
    int inner = (e->flags & ENTITY_SELECTED) ? 0 : selectedOnly;
    entity *ring = i->block->entities, *c = ring;
    do {
      entityDropNormals(m, c, inner);
      c = c->next;
    } while (c != ring);
  }
}
