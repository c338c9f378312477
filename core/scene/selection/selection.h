// Model selection: where it is held and the walks that apply an edit once
// to what it covers. An entity is selected (0x0020), or an instance is
// partly selected (0x0040) when entities of its block are; the model's
// selection list names the top-level entities the walks start from.
// Every walk resolves the layer in effect and skips entities on layers
// without LAYER_VISIBLE.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// A link of the model's selection ring; new links go in front of the head.
struct selectionLink {
  entity *listed;
  selectionLink *next, *prev;
};

// Edits handed to the walks, with the caller's context.
typedef void (*entityFunc)(entity *e, void *context);
typedef void (*modelFunc)(model *m, void *context);

// While on, the region selections deselect what they match; returns the previous value.
QV_API int modelSetDeselectMode(int on);
QV_API int modelGetDeselectMode(void);

// ---- The list ----

// Lists the entity once (flag 0x0400); 0 when a link cannot be allocated.
QV_API int modelListAdd(model *m, entity *e);
// Deselects and unlists an entity that holds no selection; 0 for null, a
// selected entity, an instance with a selection below it, or one not listed.
QV_API int modelListRemove(model *m, entity *e);
// Lists every top-level entity and, with recurse, every entity reached
// through instances; 0 when a link cannot be allocated.
QV_API int modelListAll(model *m, int recurse);
// Deselects every listed entity through all levels and empties the list.
QV_API void modelClearSelection(model *m);
// With a list: empties it and deselects every top-level entity through all levels.
QV_API void modelClearSelectionAll(model *m);
// Clears 0x0020, 0x0040 and 0x0400; an instance's block and contents are deselected too.
QV_API void modelDeselectEntity(entity *e);
// modelDeselectEntity on the entity at the hierarchy path.
QV_API void modelDeselectAtPath(model *m);
// Number of links.
QV_API int modelListCount(model *m);

// ---- Walks (each clears the visited marks first) ----

// f on every listed entity, in list order.
QV_API void modelForEachListed(model *m, entityFunc f, void *context);
// f once on every polygon entity under the selection (polygons of wholly
// selected instances included), each left with the visited mark.
QV_API void modelApplyToPolygons(model *m, entityFunc f, void *context);
// f once on every selected entity, at top level or inside partly selected instances.
QV_API void modelApplyToSelected(model *m, entityFunc f, void *context);
// f once per selected entity with the hierarchy path set to it.
QV_API void modelApplyAtPath(model *m, modelFunc f, void *context);
// Sets the hierarchy path to the selected entity of the last listed entity that has one.
QV_API void modelPathToListedSelection(model *m);
// Clears the visited mark (0x8000) of every entity, through all blocks.
QV_API void modelClearVisited(model *m);

// ---- Queries and upkeep ----

// 1 when a selected entity has a layer in effect without LAYER_VISIBLE.
QV_API int modelSelectionOnLockedLayer(model *m);
// Deselects what lies on hidden layers and unlists entities left without a selection.
QV_API void modelPruneSelection(model *m);
// 1 when a selected polygon's record is also held by the block or a block inside it.
QV_API int modelSelectionInBlock(model *m, block *b);
// The bounds of the selection; (1, 1, 1)..(-1, -1, -1) when there is none.
QV_API box3 *modelSelectionBounds(model *m, box3 *box);

QV_EXTERN_C_END
