// Solution set-up from a model: the model's tables handed to the solution,
// every polygon flattened into world space through nested block instances,
// the lamp sockets of instanced blocks turned into lights, warped
// quadrilaterals split, the polygons grouped by layer, attr, surface kind,
// texture mapping and plane, each plane group meshed into solution surfaces
// by the mesh builder (meshbuild.h), and the solution prepared. One set-up
// runs at a time; its working records live only during the call.
#pragma once

#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Builds the solution from the model (solInit first). The distance
// tolerance (model units) decides planarity and coplanarity; the smoothing
// angle (degrees) has no effect. Progress, when given, runs from 0.0 to at
// most 0.95 in about `steps` reports and ends with 1.0. 1 when the solution
// was built; 0, with the solution unchanged, when the model has no polygon
// or memory for the group heads ran out; 0 after messageSetLastError when
// memory ran out while meshing (the solution then holds part of the model). The solution then uses the
// model's view copy and its attribute, texture, layer and lamp tables in
// place (keep them alive), and the layer table has lost its layers that
// are off (layer "0" excepted).
QV_API int meshBuildFromModel(model *m, float distanceTolerance, float smoothingAngle,
                              progressFunc progress, int steps);
// The quad-merge threshold of the mesh builder, limited to 0..1 (0 for not
// a number); 1 switches quad merging off. 0.6 until set.
QV_API void meshSetQuadThreshold(float threshold);
QV_API float meshGetQuadThreshold(void);

QV_EXTERN_C_END
