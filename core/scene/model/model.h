// The scene database: one `model` record holds a scene's tables, its
// top-level entities, its camera and extents, the pools of its records, the
// hierarchy path and selection, and its search-path lists. The caller owns
// the record; modelInit sets it up and modelFree releases what it holds.
#pragma once

#include <cstdint>

#include "attrtable.h"
#include "blocktable.h"
#include "geomtypes.h"
#include "lamptable.h"
#include "layertable.h"
#include "pathlist.h"
#include "pool.h"
#include "prepstate.h"
#include "qvapi.h"
#include "scenetypes.h"
#include "texorientstore.h"
#include "texture.h"
#include "texturetable.h"
#include "view.h"

QV_EXTERN_C_BEGIN

enum { MODEL_PATH_DEPTH = 32, POLYGON_LAYOUTS = 8 };

struct model {
  layer *currentLayer;          // layer "0" after init and after a read
  attr *pathAttr;               // attribute in effect at the hierarchy path
  layer *pathLayer;             // layer in effect at the hierarchy path
  attrTable attrs;              // "Local Attr DB"
  textureTable textures;
  texOrientHash orientations;   // texture mapping of every texture-mapped polygon
  layerTable layers;
  lampTable lamps;              // "Local Source DB"
  blockTable blocks;
  struct view view;
  vec3 minExtents, maxExtents;  // (-1, -1, -1)..(1, 1, 1) when nothing was measured
  entity *entities;             // head of the top-level ring, newest first; null when empty
  entity *path[MODEL_PATH_DEPTH];
  int32_t pathLevel;            // -1 when the path is empty
  entity *savedPath[MODEL_PATH_DEPTH];
  int32_t savedPathLevel;
  selectionLink *selection;     // head of the ring of selection links
  pool entityPool;
  pool polygonPools[POLYGON_LAYOUTS];
  pool instancePool;
  pool lampInstancePool;
  pool lampSocketPool;
  pool selectionLinkPool;
  int32_t polygonCount;         // live polygon records
  int32_t instanceCount;        // live instance records
  pathList *lidPaths;           // photometric search paths; null after modelFree
  pathList *texturePaths;       // texture search paths; null after modelFree
  entity ***selectionSets;      // stack of null-terminated sets of top-level entities
  int32_t selectionSetTop;      // -1 when empty
};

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

// Pushes the selected top-level entities as a set: 1 (also with no
// entities), 0 when nothing is selected or memory runs out.
QV_API int modelPushSelectionSet(model *m);
// Drops the top set; 0 when the stack is empty.
QV_API int modelPopSelectionSet(model *m);
QV_API int32_t modelSelectionSetDepth(model *m);
// Removes an entity from every set.
QV_API void modelRemoveFromSelectionSets(model *m, entity *e);
// The entities a walk considers: the top selection set (null-terminated)
// when one is pushed, else null (walk the ring).
QV_API entity **modelTopSelectionSet(model *m);

QV_EXTERN_C_END
