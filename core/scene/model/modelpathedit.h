// Edits of the entity at the hierarchy path that carry it through the
// instance transforms above it: copying it to the top level, exploding an
// instance into its parts, and moving an instance to a point.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// A top-level copy of a polygon entity's polygon transformed by the matrix
// (normals through its inverse, the texture mapping's points through it, the
// facing kept under a mirroring matrix); null on failure.
QV_API entity *modelAddTransformedPolygon(entity *e, model *m, const mat4 *matrix, attr *a,
                                          layer *l);
// A top-level copy of the entity at the path, placed where it appears; null on failure.
QV_API entity *modelCopyPathEntityToTop(model *m);
// Copies the parts of the instance at the path to the top level where they
// appear, with the layer and attribute in effect; 1, or 0 when a copy
// failed. The instance stays for the caller to delete.
QV_API int modelExplodePathInstance(model *m);
// Moves the instance at the path so its block's base point lands on the
// point (model coordinates); 0 without an instance or for a singular frame.
QV_API int modelMovePathInstanceTo(model *m, const vec3 *point);

QV_EXTERN_C_END
