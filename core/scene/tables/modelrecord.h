// The model record: a scene's tables, its top-level entities, camera and
// extents, the pools its entities, polygons, instances, lamp sockets and
// lamp instances come from, the hierarchy path and selection, and its search
// lists. What sets it up, frees and assembles it is model.h's; the concerns
// below the model read and fill its members.
#pragma once

#include <cstdint>

#include "attrtable.h"
#include "blocktable.h"
#include "geomtypes.h"
#include "lamptable.h"
#include "layertable.h"
#include "pathlist.h"
#include "pool.h"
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

QV_EXTERN_C_END
