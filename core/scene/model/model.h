// The scene database: one `model` record (modelrecord.h) holds a scene's
// tables, its top-level entities, its camera and extents, the pools of its
// records, the hierarchy path and selection, and its search-path lists. The
// caller owns the record; modelInit sets it up and modelFree releases what
// it holds.
#pragma once

#include <cstdint>

#include "geomtypes.h"
#include "modelrecord.h"
#include "pathlist.h"
#include "prepstate.h"
#include "qvapi.h"
#include "scenetypes.h"
#include "selectsets.h"
#include "view.h"

QV_EXTERN_C_BEGIN

// Initialises every member; earlier contents are not freed.
QV_API void modelInit(model *m);
// Drops entities, blocks, texture orientations and pooled records; keeps the
// attribute, texture, layer and lamp tables, the path lists and the view.
QV_API void modelClear(model *m);
// Frees everything the model holds; modelInit makes it usable again.
QV_API void modelFree(model *m);
// Bytes held by the model, its tables and pools.
QV_API int32_t modelMemSize(model *m);

QV_API model *modelSetView(model *m, const view *v);
QV_API view *modelGetView(model *m);
// Measures the extents and sets a perspective view from -y that shows them.
QV_API void modelFitView(model *m);
// Recomputes the extents over the entities on visible layers (the top
// selection set only, when one is pushed).
QV_API void modelMeasureExtents(model *m);
// The box modelMeasureExtents finds, the model's own extents left as they
// were: 1, or 0 for a model without entities.
QV_API int modelMeasureBox(model *m, box3 *box);
QV_API void modelGetExtents(model *m, vec3 *min, vec3 *max);
QV_API void modelSetExtents(model *m, const vec3 *min, const vec3 *max);

QV_API attrTable *modelGetAttrTable(model *m);
QV_API layerTable *modelGetLayerTable(model *m);
QV_API blockTable *modelGetBlockTable(model *m);
QV_API lampTable *modelGetLampTable(model *m);

// The model's search lists (null after modelFree).
QV_API pathList *modelLidPaths(model *m);
QV_API pathList *modelTexturePaths(model *m);
// Copies the list into the model's own.
QV_API void modelSetLidPaths(model *m, const pathList *list);
QV_API void modelSetTexturePaths(model *m, const pathList *list);
// Merges the other model's lists into this model's; 1.
QV_API int modelMergePaths(model *m, model *other);

QV_EXTERN_C_END
