// The model API: how importers, programs and the rest of the library build
// and edit a model without touching its members. Table functions forward to
// the model's own tables; entity functions keep the rings, pools and counts right.
#pragma once

#include <cstdint>

#include "blockcontents.h"
#include "geomtypes.h"
#include "modelpath.h"
#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// ---- Tables ----

QV_API attr *modelFindAttr(model *m, const char *name);
QV_API layer *modelFindLayer(model *m, const char *name);
QV_API block *modelFindBlock(model *m, const char *name);
QV_API lamp *modelFindLamp(model *m, const char *name);
QV_API attr *modelAddAttr(model *m, const char *name);
// Finds or adds the layer and sets its attr to ".Default Attr" (also for an existing one).
QV_API layer *modelAddLayer(model *m, const char *name);
QV_API block *modelAddBlock(model *m, const char *name);
QV_API lamp *modelAddLamp(model *m, const char *name, int kind);
// 0 for ".Default Attr" or an attr the model still uses; else removed.
QV_API int modelRemoveAttr(model *m, attr *a);
// 0 for layer "0" or a layer the model still uses; else removed.
QV_API int modelRemoveLayer(model *m, layer *l);
// 0 while lamp instances refer to the lamp.
QV_API int modelRemoveLamp(model *m, lamp *l);
QV_API int modelRenameAttr(model *m, attr *a, const char *name);
QV_API int modelRenameLayer(model *m, layer *l, const char *name);
// Renames a block and, for a socket block, the lamp of its first lamp instance.
QV_API int modelRenameBlock(model *m, block *b, const char *name);
QV_API int modelRenameLamp(model *m, lamp *l, const char *name);
QV_API void modelSortAttrs(model *m);
QV_API void modelSortLayers(model *m);
QV_API void modelSortBlocks(model *m);
QV_API void modelSortLamps(model *m);
QV_API int32_t modelAttrCount(model *m);
QV_API int32_t modelLayerCount(model *m);
QV_API int32_t modelBlockCount(model *m);
QV_API int32_t modelLampCount(model *m);
QV_API attr *modelGetAttr(model *m, int i);
QV_API layer *modelGetLayer(model *m, int i);
QV_API block *modelGetBlock(model *m, int i);
QV_API lamp *modelGetLamp(model *m, int i);
QV_API int32_t modelAttrIndex(model *m, attr *a);
QV_API int32_t modelLampIndex(model *m, lamp *l);
QV_API int32_t modelLayerIndex(model *m, layer *l);

// ---- Entities ----

// A new entity in the block (front of its ring) or at the top level (the new head).
QV_API entity *modelNewEntity(model *m, block *b);
// A polygon entity; a null attr makes it BYLAYER. Null on failure, leaving nothing behind.
QV_API entity *modelAddPolygon(model *m, block *b, int vertexCount, int normals, int uvs,
                               float subdivision, attr *a, layer *l);
QV_API void modelSetPolygonVertex(entity *e, int i, const vec3 *position, const vec3 *normal,
                                  const float *uvw);
// polygonFinish, storing the record it leaves; 0 for a degenerate polygon or no polygon.
QV_API int modelFinishPolygon(entity *e, int normalsFromPlane, int uvwFromPositions);
// An instance entity of `placed` in the block (or top level) with copies of
// the lamp instances; null on failure, and for a placement that would make
// a block contain itself.
QV_API entity *modelAddInstance(model *m, block *b, block *placed, const mat4 *matrix,
                                const lampInstance *lamps, attr *a, layer *l);
// Deletes every entity of a ring but `keep`; 0 at the first failure.
QV_API int modelDeleteRing(model *m, entity *ring, entity *keep);
QV_API int modelDeleteSelected(model *m);
QV_API int modelDeleteSelectedAndLayer(model *m, layer *l);
// Deletes every instance of the block, at top level and inside blocks.
QV_API void modelDeleteInstancesOf(model *m, block *b);
// Removes blocks with no entities, socket or lamp instances, and their instances.
QV_API void modelPurgeBlocks(model *m);
QV_API void modelSetBlockLightFlag1(model *m, block *b, int on);
QV_API void modelSetBlockLightFlag2(model *m, block *b, int on);
QV_API void modelSetLayerOfInstances(model *m, block *b, layer *l);
QV_API void modelScaleBlock(model *m, block *b, float sx, float sy, float sz);
QV_API void modelReplaceAttr(model *m, attr *from, attr *to);

// ---- Queries ----

QV_API int modelUsesAttr(model *m, attr *a);
QV_API int modelUsesLayer(model *m, layer *l);
// Faces on layers that are on (two-sided twice) and instances, each counted
// up to INT_MAX, each block once per layer in effect; returns the instances.
QV_API int modelCountFaces(model *m, int *faces, int *instances, int ignored);
QV_API float modelTotalArea(model *m);
QV_API int modelHasWindows(model *m, int onLayersOnly);
// Calls `visit` with every window polygon (flag 0x2000 or 0x4000) reached
// on a layer that is on, at top level or through instances, with the
// matrix that places it in the model and the caller's context.
typedef void (*modelWindowFn)(polygon *window, const mat4 *placement, void *context);
QV_API void modelForEachWindow(model *m, modelWindowFn visit, void *context);
// Estimated mesh elements of the given size (the receiver's largest size when 0 or less).
QV_API int32_t modelEstimateElements(model *m, float elementSize);
// Installs where that largest size comes from: the receiver settings belong
// to the engine, a floor above (the library installs them when it loads).
// Without a source (null), a size of 0 or less estimates 0 elements.
typedef float (*modelElementSizeFn)(void);
QV_API void modelSetElementSizeSource(modelElementSizeFn source);
// entityGetPolygonInfo for the entity at the hierarchy path's current level.
QV_API int modelGetPathPolygonInfo(model *m, int *noShadow, int *excluded, int *noShoot,
                                   int *mark, float *subdivision, int *window, int *window2);
// Moves the point onto the nearest vertex of the entity at the path.
QV_API void modelSnapToPathVertex(model *m, vec3 *point);

QV_EXTERN_C_END
