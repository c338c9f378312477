/*
 * Sets up, empties, releases and measures one model record. modelInit must come first: it fills
 * the tables, creates the pools and path lists, and leaves the contents empty through
 * resetContents. modelClear returns to that empty state but keeps the lasting tables, while
 * modelFree takes those down too and nulls the pointers into them. The extents kept in the model
 * are shared state: modelMeasureExtents writes them, modelFitView builds the camera from them, and
 * modelMeasureBox borrows them and puts them back.
 */
#include "model.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "blockcontents.h"
#include "entity.h"
#include "geommat.h"
#include "geomvec.h"
#include "instance.h"
#include "lampsocket.h"
#include "modelapi.h"
#include "polygon.h"
#include "table_walk.h"

namespace {

constexpr unsigned kSelectionLinkSize = 3 * sizeof(void *);

// Forgets the contents without freeing them, so the owner must release the entities and pools
// itself. The saved path is copied after modelPathReset so that it starts equal to the fresh path
// and holds no entity from before. The box from -1 to 1 is the same fallback that
// modelMeasureExtents uses for an empty model.
void resetContents(model *m) {
  m->minExtents = {-1, -1, -1};
  m->maxExtents = {1, 1, 1};
  m->entities = nullptr;
  modelPathReset(m);
  std::memcpy(m->savedPath, m->path, sizeof m->path);
  m->savedPathLevel = m->pathLevel;
  m->selection = nullptr;
  m->polygonCount = 0;
  m->instanceCount = 0;
}

void initPools(model *m) {
  poolInit(&m->entityPool, sizeof(entity), 64);
  poolInit(&m->instancePool, sizeof(instance), 64);
  poolInit(&m->lampSocketPool, sizeof(lampSocket), 16);
  poolInit(&m->lampInstancePool, sizeof(lampInstance), 16);
  poolInit(&m->selectionLinkPool, kSelectionLinkSize, 32);
  // Polygon records differ in size by layout, so each layout has a pool of its own, indexed by the
  // layout number that polygonLayoutSize takes.
  for (int i = 0; i < POLYGON_LAYOUTS; ++i) poolInit(&m->polygonPools[i], polygonLayoutSize(i), 64);
}

void freePools(model *m) {
  poolFreeAll(&m->entityPool);
  poolFreeAll(&m->instancePool);
  poolFreeAll(&m->lampInstancePool);
  poolFreeAll(&m->lampSocketPool);
  poolFreeAll(&m->selectionLinkPool);
  for (pool &p : m->polygonPools) poolFreeAll(&p);
}

// Takes back one use for each lamp instance in the list. Entries without a lamp are skipped, and a
// count already at 0 stays there instead of going negative.
void releaseLampUses(lampInstance *list) {
  for (lampInstance *li = list; li; li = li->next)
    if (li->lamp && li->lamp->referenceCount > 0) --li->lamp->referenceCount;
}

// The ring is circular and has no null end, so the loop stops on coming back to its start; an
// empty ring is null and must be caught before the do loop reads it.
void releaseRingLampUses(entity *ring) {
  if (!ring) return;
  entity *e = ring;
  do {
    if (e->flags & ENTITY_INSTANCE) releaseLampUses(e->geometry.instance->lampInstances);
    e = e->next;
  } while (e != ring);
}

// The lamp table outlives modelClear, so the uses of the lamp instances that
// the pools take with them are given back first.
void releaseAllLampUses(model *m) {
  // Uses are held in three places: by instances at the top level, by the blocks themselves, and by
  // instances inside blocks. Each block's ring is visited once, however often the block is placed,
  // because the lamp instances belong to the records and not to the placements.
  releaseRingLampUses(m->entities);
  tableForEach<block>(m->blocks.core, [](block *b) {
    releaseLampUses(b->lampInstances);
    releaseRingLampUses(b->entities);
  });
}

void popAllSelectionSets(model *m) {
  while (modelPopSelectionSet(m)) {
  }
}

}  // namespace

// The tables come first because the default attribute and layer "0" are added to them, and the
// attribute must exist before the layer can point to it. The path starts on this same pair.
// resetContents runs last, once the pools and selection fields are set.
void modelInit(model *m) {
  texOrientHashInit(&m->orientations);
  textureTableInit(&m->textures);
  attrTableInit(&m->attrs, "Local Attr DB");
  layerTableInit(&m->layers);
  lampTableInit(&m->lamps, "Local Source DB");
  blockTableInit(&m->blocks);
  m->pathAttr = attrTableAdd(&m->attrs, ".Default Attr");
  m->currentLayer = layerTableAdd(&m->layers, "0");
  initPools(m);
  textureTableCount(&m->textures);
  attrTableCount(&m->attrs);
  layerTableCount(&m->layers);
  lampTableCount(&m->lamps);
  if (m->currentLayer) m->currentLayer->attr = m->pathAttr;
  m->pathLayer = m->currentLayer;
  m->lidPaths = pathListCreate(nullptr);
  m->texturePaths = pathListCreate(nullptr);
  viewInit(&m->view, 0, 1.0f);
  m->selectionSets = nullptr;
  m->selectionSetTop = -1;
  resetContents(m);
}

// The lamp uses are given back first, since finding them means reading entities and instances that
// live in the pools. Once freePools has run those records are gone, so resetContents must then
// drop the pointers to them. The current layer and path attribute stay valid because their tables
// are kept.
void modelClear(model *m) {
  releaseAllLampUses(m);
  blockTableFreeBulk(m);
  blockTableInit(&m->blocks);
  texOrientHashFree(&m->orientations);
  freePools(m);
  resetContents(m);
  popAllSelectionSets(m);
}

void modelFree(model *m) {
  // Entities and polygons go with their pools below; only instances hold
  // allocations of their own, so a model without any is not walked.
  for (entity *e = m->instanceCount > 0 ? m->entities : nullptr; e;) {
    // The successor is read before the geometry is freed, and the ring is cut into a plain list by
    // turning the step back to the head into null. With A, B and C in the ring, C's next is A, so
    // the walk ends after C.
    entity *next = e->next == m->entities ? nullptr : e->next;
    if (e->flags & ENTITY_INSTANCE) entityFreeGeometry(m, e);
    e = next;
  }
  m->entities = nullptr;
  m->selection = nullptr;
  // The lists are destroyed and nulled here, so modelLidPaths and modelTexturePaths return null
  // until modelInit creates new ones.
  pathListDestroy(m->lidPaths);
  pathListDestroy(m->texturePaths);
  m->lidPaths = nullptr;
  m->texturePaths = nullptr;
  blockTableFree(m);
  lampTableFree(&m->lamps);
  layerTableFree(&m->layers);
  attrTableFree(&m->attrs);
  textureTableFree(&m->textures);
  texOrientHashFree(&m->orientations);
  freePools(m);
  popAllSelectionSets(m);
  m->currentLayer = nullptr;
  m->pathLayer = nullptr;
  m->pathAttr = nullptr;
  // The path holds pointers to entities whose pool is now gone. Level -1 marks it as empty, which
  // modelGetPathPolygonInfo checks before it indexes the path.
  for (entity *&e : m->path) e = nullptr;
  m->pathLevel = -1;
  m->polygonCount = 0;
  m->instanceCount = 0;
}

int32_t modelMemSize(model *m) {
  unsigned bytes = sizeof(model);
  bytes += attrTableMemSize(&m->attrs);
  bytes += textureTableMemoryUsed(&m->textures);
  bytes += texOrientHashMemoryUsed(&m->orientations);
  bytes += layerTableMemSize(&m->layers);
  bytes += lampTableMemSize(&m->lamps);
  bytes += blockTableMemSize(&m->blocks);
  bytes += poolMemSize(&m->entityPool);
  for (const pool &p : m->polygonPools) bytes += poolMemSize(&p);
  bytes += poolMemSize(&m->instancePool);
  bytes += poolMemSize(&m->lampInstancePool);
  bytes += poolMemSize(&m->lampSocketPool);
  bytes += poolMemSize(&m->selectionLinkPool);
  return static_cast<int32_t>(bytes);
}

model *modelSetView(model *m, const view *v) {
  m->view = *v;
  return m;
}

view *modelGetView(model *m) { return &m->view; }

void modelMeasureExtents(model *m) {
  if (!m->entities) {
    m->minExtents = {-1, -1, -1};
    m->maxExtents = {1, 1, 1};
    return;
  }
  // The box starts inside out, so the first point measured sets both of its ends.
  m->minExtents = {FLT_MAX, FLT_MAX, FLT_MAX};
  m->maxExtents = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  mat4 identity;
  geomMat4Identity(&identity);
  // One pass: a block placed many times is measured once.
  instanceExtentsPassBegin();
  // A pushed selection set is an array of entities ended by a null pointer. Only its members are
  // measured then, though the model must still have entities to get this far.
  if (entity **set = modelTopSelectionSet(m)) {
    for (; *set; ++set) entityExtendExtents(*set, m, &identity, m->currentLayer);
  } else {
    entity *e = m->entities;
    do {
      entityExtendExtents(e, m, &identity, m->currentLayer);
      e = e->next;
    } while (e != m->entities);
  }
  instanceExtentsPassEnd();
  // Still inside out means that nothing was measured, for example with an empty selection set or
  // with the layers switched off, so the fallback box is used.
  if (m->maxExtents.x < m->minExtents.x) {
    m->minExtents = {-1, -1, -1};
    m->maxExtents = {1, 1, 1};
  }
}

// modelMeasureExtents can only write into the model, so the old extents are saved around the call.
// For a model without entities the box is left untouched.
int modelMeasureBox(model *m, box3 *box) {
  if (!m->entities) return 0;
  const vec3 lo = m->minExtents, hi = m->maxExtents;
  modelMeasureExtents(m);
  *box = {m->minExtents, m->maxExtents};
  m->minExtents = lo;
  m->maxExtents = hi;
  return 1;
}

void modelFitView(model *m) {
  modelMeasureExtents(m);
  vec3 d = {m->maxExtents.x - m->minExtents.x, m->maxExtents.y - m->minExtents.y,
            m->maxExtents.z - m->minExtents.z};
  float size = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // A box whose diagonal is within the distance tolerance gives no usable viewing distance, so a
  // cube from 0 to 10 stands in for it and stays as the model's extents.
  if (size <= geomGetDistanceTol()) {
    m->minExtents = {0, 0, 0};
    m->maxExtents = {10, 10, 10};
  }
  vec3 c = {(m->minExtents.x + m->maxExtents.x) / 2, (m->minExtents.y + m->maxExtents.y) / 2,
            (m->minExtents.z + m->maxExtents.z) / 2};
  viewInit(&m->view, 0, size);
  float hx = c.x - m->minExtents.x, hz = c.z - m->minExtents.z;
  // The eye stands in front of the box's near y face, at a distance that grows with the larger
  // half-extent; a height that exceeds the width is scaled by the aspect first. For a box from
  // (0,0,0) to (4,2,3), hx is 2 and hz is 1.5, so r is 2 and the eye's y is -2.1 times the zoom.
  float r = hx >= hz ? hx : hz * m->view.aspect;
  vec3 eye = {c.x, m->minExtents.y - 1.05f * m->view.zoom * r, c.z};
  viewLookAt(&m->view, &eye, &c);
}

void modelGetExtents(model *m, vec3 *min, vec3 *max) {
  *min = m->minExtents;
  *max = m->maxExtents;
}

void modelSetExtents(model *m, const vec3 *min, const vec3 *max) {
  m->minExtents = *min;
  m->maxExtents = *max;
}

attrTable *modelGetAttrTable(model *m) { return &m->attrs; }
layerTable *modelGetLayerTable(model *m) { return &m->layers; }
blockTable *modelGetBlockTable(model *m) { return &m->blocks; }
lampTable *modelGetLampTable(model *m) { return &m->lamps; }
pathList *modelLidPaths(model *m) { return m->lidPaths; }
pathList *modelTexturePaths(model *m) { return m->texturePaths; }
void modelSetLidPaths(model *m, const pathList *list) { pathListCopy(m->lidPaths, list); }
void modelSetTexturePaths(model *m, const pathList *list) { pathListCopy(m->texturePaths, list); }

int modelMergePaths(model *m, model *other) {
  pathListMerge(m->lidPaths, other->lidPaths);
  pathListMerge(m->texturePaths, other->texturePaths);
  return 1;
}
