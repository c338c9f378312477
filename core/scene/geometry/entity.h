// Entities: the elements of the model's top-level ring and of every block's
// ring, each a polygon or an instance of a block, with the layer and
// attribute it is drawn and meshed with (resolved through the hierarchy).
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Entity flags.
enum {
  ENTITY_INSTANCE = 0x0001,
  ENTITY_POLYGON = 0x0004,
  ENTITY_BYLAYER = 0x0010,    // no own attr: the layer's attr in effect
  ENTITY_SELECTED = 0x0020,
  ENTITY_PARTLY_SELECTED = 0x0040,
  ENTITY_LISTED = 0x0400,     // held in the model's selection list
  ENTITY_VISITED = 0x8000,
  ENTITY_FILE_FLAGS = 0xfb1f, // what the text form keeps
};

struct entity {
  uint16_t flags;
  struct layer *layer;       // own layer; null or "0": the inherited layer
  struct attr *attr;         // own attribute; null: BYLAYER or BYBLOCK
  block *owner;       // the block whose ring holds the entity; null at top level
  union {
    polygon *polygon;
    instance *instance;
    void *any;
  } geometry;         // by ENTITY_POLYGON / ENTITY_INSTANCE; null until attached
  entity *next, *prev;
};

// Layer in effect: the own layer unless null or "0", else the inherited one.
QV_API layer *entityLayerInEffect(const entity *e, layer *inherited);
// Attribute in effect: own; else BYLAYER the layer's when it has one; else the inherited one.
QV_API attr *entityAttrInEffect(const entity *e, layer *layerInEffect, attr *inherited);

// A new unlinked entity on layer "0" with ".Default Attr"; null when memory runs out.
QV_API entity *entityCreate(model *m);
// Frees the polygon or the instance.
QV_API void entityFreeGeometry(model *m, entity *e);
// Own attr := a, BYLAYER cleared; returns the entity.
QV_API entity *entitySetAttr(entity *e, attr *a);
QV_API void entityFlip(entity *e);
// 1 when something flipped.
QV_API int entityOrient(entity *e, const vec3 *point, int away, int force);
QV_API void entityScale(entity *e, float sx, float sy, float sz);
QV_API void entityTranslate(entity *e, const vec3 *v, int absolute);
// Instances only; axis letter x, y or z (either case), angle in radians.
QV_API void entityRotateAxis(entity *e, float angle, const char *axis);
QV_API void entityRotateLocalZ(entity *e, float angle);
QV_API void entitySetSubdivision(entity *e, float factor, int absolute);
// Polygon properties: no shadow, excluded, no shoot, mark, subdivision,
// window, window 2 (and lit texture); 0 for an instance.
QV_API int entityGetPolygonInfo(entity *e, int *noShadow, int *excluded, int *noShoot, int *mark,
                                float *subdivision, int *window, int *window2);
QV_API int entityGetPolygonInfo2(entity *e, int *noShadow, int *excluded, int *noShoot,
                                 int *mark, float *subdivision, int *window, int *window2,
                                 int *litTexture);
QV_API int entityIsTextureMapped(entity *e);
QV_API int entityIsTwoSided(entity *e);
QV_API void entityNearestVertex(entity *e, const mat4 *matrix, const vec3 *point,
                                float *distance, vec3 *vertex);
// Stores a texture orientation for a polygon entity; 0 for null or an instance.
QV_API int entitySetTextureOrientation(entity *e, texOrientHash *hash, const vec3 *a,
                                       const vec3 *b, const vec3 *c, uint16_t flags);
// Widens the model's extents by the entity seen through the matrix, when
// its layer in effect is visible.
QV_API void entityExtendExtents(entity *e, model *m, const mat4 *matrix, layer *inherited);
// Centre of the entity's box, into *centre, which it returns.
QV_API vec3 *entityCentre(entity *e, model *m, vec3 *centre);
QV_API void entityReplaceAttr(entity *e, attr *from, attr *to);
QV_API int entityUsesAttr(entity *e, attr *a);
QV_API int entityUsesLayer(entity *e, layer *l);
QV_API void entityWriteAscii(FILE *f, entity *e, texOrientHash *hash, const char *indent);
// Reads one entity (after "Entity:") and appends it to the ring; 0 after parseError.
QV_API int entityReadAscii(FILE *f, model *m, entity **ring);
// Writes the ring in order; after each entity tick(108) for an instance, tick(52) for a polygon.
QV_API void entityWriteListAscii(FILE *f, entity *ring, texOrientHash *hash, const char *indent,
                                 void (*tick)(int amount));
QV_API void entityDropNormals(model *m, entity *e, int selectedOnly);

QV_EXTERN_C_END
