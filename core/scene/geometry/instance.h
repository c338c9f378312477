// Instances: a block placed with a matrix, with the lamp instances that give
// lamps to the sockets of the block and of the blocks inside it. A block
// point p maps into the parent as (p - base point) x M.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Instance flags handed to the lights made from its sockets.
enum {
  INSTANCE_LIGHT_FLAG1 = 0x0010,
  INSTANCE_LIGHT_FLAG2 = 0x0040,  // clear: light flag 0x200
  INSTANCE_LIGHT_FLAG4 = 0x0400,  // clear: light flag 0x400
  INSTANCE_LIGHT_FLAGS = 0x0450,
};

struct instance {
  uint16_t flags;
  mat4 matrix;
  struct block *block;                  // counted reference
  char *blockName;               // pending name between a text read and its resolution
  lampInstance *lampInstances;   // newest first
};

// A new instance of the block (counted) with a copy of the matrix (identity
// for null); raises the model's count. Null when memory runs out.
QV_API instance *instanceCreate(model *m, block *b, const mat4 *matrix);
QV_API void instanceFree(model *m, instance *i);
// Attaches an instance to an entity; 0 when the entity is null or has geometry.
QV_API int instanceSetEntity(entity *e, instance *i);
// Gives the socket of `b` inside this instance a lamp (null removes it).
QV_API lampInstance *instanceSetLamp(model *m, instance *i, lamp *l, block *b);
QV_API void instanceScale(instance *i, float sx, float sy, float sz);
QV_API void instanceTranslate(instance *i, const vec3 *v);
// Axis 0, 1, 2; rotates about the axis through the instance's origin.
QV_API void instanceRotateAxis(instance *i, float angle, int axis);
QV_API void instanceRotateLocalZ(instance *i, float angle);
// Flips the block's contents once per pass.
QV_API void instanceFlip(instance *i);
// Orients the block's contents once per pass; 1 when something flipped.
QV_API int instanceOrient(instance *i, const vec3 *point, int away, int force);
// Opens and closes a flip or orient pass around many calls.
QV_API void instanceFlipPassBegin(void);
QV_API void instanceFlipPassEnd(void);
QV_API void instanceOrientPassBegin(void);
QV_API void instanceOrientPassEnd(void);
QV_API void instanceNearestVertex(instance *i, const mat4 *matrix, const vec3 *point,
                                  float *distance, vec3 *vertex);
// Extends the model's extents by the block's contents as the instance places
// them. Within an extents pass each block's own box is measured once and
// placed by its corners where the placement keeps the axes.
QV_API void instanceExtendExtents(instance *i, model *m, const mat4 *matrix, layer *inherited);
// Opens and closes an extents pass around many calls; the model must not
// change while one is open.
QV_API void instanceExtentsPassBegin(void);
QV_API void instanceExtentsPassEnd(void);
// Switches the socket points' part of the extents (on except while entityCentre measures).
QV_API int instanceSetSocketExtents(int on);
// The composed matrix T(-base) x M x parent.
QV_API void instanceComposedMatrix(const instance *i, const mat4 *parent, mat4 *out);
QV_API instance *instanceSetLightFlag1(instance *i, int on);
QV_API instance *instanceSetLightFlag2(instance *i, int on);
QV_API instance *instanceSetLightFlag4(instance *i, int on);
QV_API void instanceWriteAscii(FILE *f, instance *i, const char *indent);
// Reads the text form (after "Instance:"); the block is resolved later by name.
QV_API int instanceReadAscii(FILE *f, model *m, entity *e);

QV_EXTERN_C_END
