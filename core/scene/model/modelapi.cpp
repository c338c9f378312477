/*
 * Edits and queries a model through its tables and entity rings. Adding goes through
 * modelNewEntity, which puts an entity in a block or at the top level, after which its geometry is
 * attached or the entity is deleted again. Queries about placed geometry share walk, which
 * descends through instances while composing matrices and passing down the layer in effect,
 * starting from the current layer. Changes to a block's instances go through forEachInstanceOf,
 * which looks at each ring once and not at each placement. The recursion in walk and countFaces
 * ends because modelAddInstance refuses blocks that would contain themselves.
 */
#include "modelapi.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "attrtable.h"
#include "blockcontents.h"
#include "blocknest.h"
#include "blocktable.h"
#include "entity.h"
#include "entity_ring.h"
#include "geommat.h"
#include "geomtri.h"
#include "instance.h"
#include "lampsocket.h"
#include "lamptable.h"
#include "layertable.h"
#include "model.h"
#include "polygon.h"
#include "table_walk.h"

namespace {

// Visits every entity reached from the top level with its layer in effect
// and composed matrix; a walk that tests `layerBit` skips an entity whose
// layer in effect lacks it, with everything below.
template <typename Visit>
void walk(entity *ring, const mat4 &matrix, layer *inherited, uint16_t layerBit, Visit &visit) {
  // The layer found for an instance becomes the inherited layer of its block's contents, and its
  // matrix is composed with the one above. A block placed twice is therefore visited twice, with
  // different matrices. A layerBit of 0 turns the layer test off, and an instance without a block
  // is visited but not entered.
  for (entity *e : entityRingOf(ring)) {
    layer *l = entityLayerInEffect(e, inherited);
    if (layerBit && (!l || !(l->flags & layerBit))) continue;
    visit(e, matrix, l);
    if ((e->flags & ENTITY_INSTANCE) && e->geometry.instance->block) {
      mat4 composed;
      instanceComposedMatrix(e->geometry.instance, &matrix, &composed);
      walk(e->geometry.instance->block->entities, composed, l, layerBit, visit);
    }
  }
}

// The vertices are transformed before measuring, so scaling in the instances counts towards the
// area. The array has room for four: a polygon has three vertices or is treated as a quad.
float transformedArea(polygon *p, const mat4 &matrix) {
  vec3 v[4];
  int n = polygonVertexCount(p);
  for (int i = 0; i < n; ++i) geomPointTransformV(&v[i], &polygonVertices(p)[i], &matrix);
  if (n == 3) return geomTriArea(&v[0], &v[1], &v[2]);
  return geomQuadArea(&v[0], &v[1], &v[2], &v[3], nullptr);
}

template <typename Visit>
void forEachInstanceOf(model *m, block *b, Visit visit) {
  // The matches are gathered first and visited afterwards, so the visitor may delete them without
  // disturbing the rings being searched. Both the top-level ring and the ring of each block are
  // searched.
  std::vector<entity *> found;
  auto collect = [&](entity *ring) {
    for (entity *e : entityRingOf(ring))
      if ((e->flags & ENTITY_INSTANCE) && e->geometry.instance->block == b) found.push_back(e);
  };
  collect(m->entities);
  tableForEach<block>(m->blocks.core, [&](block *other) { collect(other->entities); });
  for (entity *e : found) visit(e);
}

}  // namespace

attr *modelFindAttr(model *m, const char *name) { return attrTableFind(&m->attrs, name); }
layer *modelFindLayer(model *m, const char *name) { return layerTableFind(&m->layers, name); }
block *modelFindBlock(model *m, const char *name) { return blockTableFind(&m->blocks, name); }
lamp *modelFindLamp(model *m, const char *name) { return lampTableFind(&m->lamps, name); }
attr *modelAddAttr(model *m, const char *name) { return attrTableAdd(&m->attrs, name); }

layer *modelAddLayer(model *m, const char *name) {
  layer *l = layerTableAdd(&m->layers, name);
  // Whatever layer the table hands back gets the default attribute, replacing the one it had.
  if (l) l->attr = attrTableAdd(&m->attrs, ".Default Attr");
  return l;
}

block *modelAddBlock(model *m, const char *name) { return blockTableAdd(&m->blocks, name); }
lamp *modelAddLamp(model *m, const char *name, int kind) {
  return lampTableAdd(&m->lamps, name, kind);
}

// Refuses a null attribute, the default one, which modelAddLayer gives to layers, and one still in
// use. The path attribute is cleared before the deletion so that it does not point to a removed
// record.
int modelRemoveAttr(model *m, attr *a) {
  if (!a || std::strcmp(a->base.name, ".Default Attr") == 0 || modelUsesAttr(m, a)) return 0;
  if (m->pathAttr == a) m->pathAttr = nullptr;
  return attrTableDelete(&m->attrs, a);
}

int modelRemoveLayer(model *m, layer *l) {
  if (!l || modelUsesLayer(m, l)) return 0;
  if (!layerTableDelete(&m->layers, l)) return 0;
  // After the deletion l is only compared, never read. The current layer is settled first because
  // the path layer takes over its value: if both were the removed layer, both end up on "0".
  if (m->currentLayer == l) m->currentLayer = layerTableFind(&m->layers, "0");
  if (m->pathLayer == l) m->pathLayer = m->currentLayer;
  return 1;
}

int modelRemoveLamp(model *m, lamp *l) { return lampTableDelete(&m->lamps, l); }
int modelRenameAttr(model *m, attr *a, const char *name) { return attrRename(&m->attrs, a, name); }
int modelRenameLayer(model *m, layer *l, const char *name) {
  return layerRename(&m->layers, l, name);
}

int modelRenameBlock(model *m, block *b, const char *name) {
  if (!blockRename(&m->blocks, b, name)) return 0;
  // A block with a default lamp keeps that lamp's name in step with its own, through its first
  // lamp instance. The result tells only whether the block was renamed.
  if ((b->flags & BLOCK_DEFAULT_LAMP) && b->lampInstances && b->lampInstances->lamp)
    modelRenameLamp(m, b->lampInstances->lamp, name);
  return 1;
}

int modelRenameLamp(model *m, lamp *l, const char *name) { return lampRename(&m->lamps, l, name); }
void modelSortAttrs(model *m) { attrTableSort(&m->attrs); }
void modelSortLayers(model *m) { layerTableSort(&m->layers); }
void modelSortBlocks(model *m) { blockTableSort(&m->blocks); }
void modelSortLamps(model *m) { lampTableSort(&m->lamps); }
int32_t modelAttrCount(model *m) { return attrTableCount(&m->attrs); }
int32_t modelLayerCount(model *m) { return layerTableCount(&m->layers); }
int32_t modelBlockCount(model *m) { return blockTableCount(&m->blocks); }
int32_t modelLampCount(model *m) { return lampTableCount(&m->lamps); }
attr *modelGetAttr(model *m, int i) { return attrTableGet(&m->attrs, i); }
layer *modelGetLayer(model *m, int i) { return layerTableGet(&m->layers, i); }
block *modelGetBlock(model *m, int i) { return blockTableGet(&m->blocks, i); }
lamp *modelGetLamp(model *m, int i) { return lampTableGet(&m->lamps, i); }
int32_t modelAttrIndex(model *m, attr *a) { return attrGetIndex(&m->attrs, a); }
int32_t modelLampIndex(model *m, lamp *l) { return lampGetIndex(&m->lamps, l); }
int32_t modelLayerIndex(model *m, layer *l) { return layerGetIndex(&m->layers, l); }

// The entity comes back without geometry, so the caller must attach some or delete it. With a
// block it joins the block's contents, otherwise the top-level ring.
entity *modelNewEntity(model *m, block *b) {
  entity *e = entityCreate(m);
  if (!e) return nullptr;
  if (b) {
    blockAddEntity(b, e);
    return e;
  }
  entityRingAppend(&m->entities, e);
  m->entities = e;  // the newest entity heads the ring
  return e;
}

// Adds a polygon whose vertices are still to be filled in with modelSetPolygonVertex and then
// completed by modelFinishPolygon. Without an attribute the entity is marked to take the one of
// its layer. If the polygon cannot be allocated, the new entity is removed again and null is
// returned.
entity *modelAddPolygon(model *m, block *b, int vertexCount, int normals, int uvs,
                        float subdivision, attr *a, layer *l) {
  entity *e = modelNewEntity(m, b);
  if (!e) return nullptr;
  polygon *p = polygonAlloc(m, vertexCount, normals, uvs);
  if (!p) {
    modelDeleteEntity(m, e);
    return nullptr;
  }
  polygonSetGeometry(e, p);
  e->attr = a;
  e->layer = l;
  if (!a) e->flags |= ENTITY_BYLAYER;
  p->subdivision = subdivision;
  return e;
}

void modelSetPolygonVertex(entity *e, int i, const vec3 *position, const vec3 *normal,
                           const float *uvw) {
  if (!e || !(e->flags & ENTITY_POLYGON)) return;
  polygonSetVertex(e->geometry.polygon, i, position, normal, uvw);
}

int modelFinishPolygon(entity *e, int normalsFromPlane, int uvwFromPositions) {
  if (!e || !(e->flags & ENTITY_POLYGON)) return 0;
  polygon *p = e->geometry.polygon;
  // polygonFinish takes the address of the pointer and may change it, so the entity must be given
  // the pointer that comes back.
  if (!polygonFinish(&p, normalsFromPlane, uvwFromPositions)) return 0;
  e->geometry.polygon = p;
  return 1;
}

entity *modelAddInstance(model *m, block *b, block *placed, const mat4 *matrix,
                         const lampInstance *lamps, attr *a, layer *l) {
  // A block may not contain itself, directly or through other blocks.
  if (b && placed && blockReaches(placed, b)) return nullptr;
  // The cycle check above comes before anything is created, so a refusal leaves the model as it
  // was. If block A already contains B, placing A inside B is refused.
  entity *e = modelNewEntity(m, b);
  if (!e) return nullptr;
  instance *i = instanceCreate(m, placed, matrix);
  if (!i || !instanceSetEntity(e, i)) {
    // Here the instance does not belong to the entity yet, so it is freed on its own. In the later
    // failure, when the lamps cannot be copied, the entity already holds the instance and deleting
    // the entity is enough.
    if (i) instanceFree(m, i);
    modelDeleteEntity(m, e);
    return nullptr;
  }
  if (lamps && !lampInstancesCopy(m, &i->lampInstances, lamps)) {
    modelDeleteEntity(m, e);
    return nullptr;
  }
  e->attr = a;
  e->layer = l;
  if (!a) e->flags |= ENTITY_BYLAYER;
  return e;
}

// Stops at the first entity that cannot be deleted and returns 0; those before it are already
// gone. A null keep spares nothing.
int modelDeleteRing(model *m, entity *ring, entity *keep) {
  for (entity *e : entityRingOf(ring))
    if (e != keep && !modelDeleteEntity(m, e)) return 0;
  return 1;
}

static int deleteSelected(model *m, layer *l) {
  for (entity *e : entityRingOf(m->entities))
    if ((e->flags & ENTITY_SELECTED) && !modelDeleteEntity(m, e)) return 0;
  int count = blockTableCount(&m->blocks);
  // The block pointers are copied out by index before the contents of a block change. Purging
  // comes last, so that blocks emptied by the deletions above go too, along with their instances.
  std::vector<block *> blocks;
  for (int i = 0; i < count; ++i) blocks.push_back(blockTableGet(&m->blocks, i));
  for (block *b : blocks) {
    if (!blockDeleteMarkedEntities(m, b)) return 0;
    if (l && !blockDeleteEntitiesOfLayer(m, b, l)) return 0;
  }
  modelPurgeBlocks(m);
  return 1;
}

int modelDeleteSelected(model *m) { return deleteSelected(m, nullptr); }
int modelDeleteSelectedAndLayer(model *m, layer *l) { return deleteSelected(m, l); }

void modelDeleteInstancesOf(model *m, block *b) {
  forEachInstanceOf(m, b, [m](entity *e) { modelDeleteEntity(m, e); });
}

void modelPurgeBlocks(model *m) {
  tableForEach<block>(m->blocks.core, [m](block *b) {
    // A block without entities still counts as filled if it has a lamp socket or lamp instances.
    if (b->entities || b->socket || b->lampInstances) return;
    // The instances go first, since they point to the block and would be left with a dangling
    // pointer.
    modelDeleteInstancesOf(m, b);
    blockDelete(m, b);
  });
}

// Keeps one bit equal in the block and in its instances, wherever they are placed. Blocks without
// a default lamp are left alone. The same bit value is used in both flag words, and the cast
// brings the inverted int back to 16 bits.
static void setBlockLightFlag(model *m, block *b, uint16_t bit, int set) {
  if (!b || !(b->flags & BLOCK_DEFAULT_LAMP)) return;
  if (set) b->flags |= bit;
  else b->flags &= static_cast<uint16_t>(~bit);
  forEachInstanceOf(m, b, [&](entity *e) {
    instance *i = e->geometry.instance;
    if (set) i->flags |= bit;
    else i->flags &= static_cast<uint16_t>(~bit);
  });
}

void modelSetBlockLightFlag1(model *m, block *b, int on) {
  setBlockLightFlag(m, b, INSTANCE_LIGHT_FLAG1, on);
}
void modelSetBlockLightFlag2(model *m, block *b, int on) {
  // The second flag is stored the other way round: switching it on clears the bit, and switching
  // it off sets it.
  setBlockLightFlag(m, b, INSTANCE_LIGHT_FLAG2, !on);
}

void modelSetLayerOfInstances(model *m, block *b, layer *l) {
  forEachInstanceOf(m, b, [l](entity *e) { e->layer = l; });
}

// The block's own entities are changed, so its instances all show the new size while their
// matrices stay as they are.
void modelScaleBlock(model *, block *b, float sx, float sy, float sz) {
  blockTransformEntities(b, sx, sy, sz);
}

// Layers are updated as well as entities, because an entity marked ENTITY_BYLAYER gets its
// attribute from its layer.
void modelReplaceAttr(model *m, attr *from, attr *to) {
  for (entity *e : entityRingOf(m->entities)) entityReplaceAttr(e, from, to);
  layerTableReplaceAttr(&m->layers, from, to);
}

int modelUsesAttr(model *m, attr *a) {
  for (entity *e : entityRingOf(m->entities))
    if (entityUsesAttr(e, a)) return 1;
  bool used = false;
  // An attribute held by a layer counts as used even when no entity names it. The table walk
  // cannot be left early, so a match is carried through to the end.
  tableForEach<layer>(m->layers.core, [&](layer *l) { used = used || l->attr == a; });
  return used ? 1 : 0;
}

int modelUsesLayer(model *m, layer *l) {
  for (entity *e : entityRingOf(m->entities))
    if (entityUsesLayer(e, l)) return 1;
  return 0;
}

namespace {

// Faces and instances of a ring, counted up to INT_MAX.
struct FaceCounts {
  long long faces = 0, instances = 0;

  void add(long long moreFaces, long long moreInstances) {
    // Both terms are at most INT_MAX, so their sum fits in long long before it is cut back. Two
    // full counts add up to 4294967294 and are stored as 2147483647, which modelCountFaces can
    // cast to int without loss.
    faces = std::min<long long>(faces + moreFaces, INT_MAX);
    instances = std::min<long long>(instances + moreInstances, INT_MAX);
  }
};

using FaceCountsMemo = std::map<std::pair<const block *, const layer *>, FaceCounts>;

// The counts do not depend on where a block is placed, only on the layer in
// effect it inherits: each block is counted once per such layer.
FaceCounts countFaces(entity *ring, layer *inherited, FaceCountsMemo &memo) {
  // An entity on a layer that is off is skipped with everything below it. Take a two-sided polygon
  // and two instances, on one layer, of a block with three one-sided faces: the result is 2 + 3 +
  // 3 = 8 faces and 2 instances, with the block walked only once.
  FaceCounts counts;
  for (entity *e : entityRingOf(ring)) {
    layer *l = entityLayerInEffect(e, inherited);
    if (!l || !(l->flags & LAYER_ON)) continue;
    if (e->flags & ENTITY_POLYGON) {
      counts.add((e->geometry.polygon->flags & POLYGON_TWO_SIDED) ? 2 : 1, 0);
    } else if (e->flags & ENTITY_INSTANCE) {
      // The instance itself is counted before its block is looked at, so one without a block still
      // adds 1.
      counts.add(0, 1);
      block *b = e->geometry.instance->block;
      if (!b) continue;
      auto key = std::make_pair(static_cast<const block *>(b), static_cast<const layer *>(l));
      auto known = memo.find(key);
      // The block is counted in full before its entry is stored, and the recursion fills in
      // entries for the blocks nested in it on the way.
      if (known == memo.end()) known = memo.emplace(key, countFaces(b->entities, l, memo)).first;
      counts.add(known->second.faces, known->second.instances);
    }
  }
  return counts;
}

}  // namespace

// Returns the number of instances, not of faces. Either output may be null, and the last argument
// is ignored.
int modelCountFaces(model *m, int *faces, int *instances, int) {
  FaceCountsMemo memo;
  FaceCounts counts = countFaces(m->entities, m->currentLayer, memo);
  if (faces) *faces = static_cast<int>(counts.faces);
  if (instances) *instances = static_cast<int>(counts.instances);
  return static_cast<int>(counts.instances);
}

float modelTotalArea(model *m) {
  float total = 0;
  mat4 identity;
  geomMat4Identity(&identity);
  auto visit = [&](entity *e, const mat4 &matrix, layer *) {
    if (!(e->flags & ENTITY_POLYGON)) return;
    polygon *p = e->geometry.polygon;
    // Polygons that are excluded or do not shoot add nothing. A two-sided 2 by 3 quad in an
    // instance scaled by 2 measures 4 by 6, so it adds 2 * 24 = 48.
    if (p->flags & (POLYGON_EXCLUDED | POLYGON_NO_SHOOT)) return;
    float area = transformedArea(p, matrix);
    total += (p->flags & POLYGON_TWO_SIDED) ? 2 * area : area;
  };
  walk(m->entities, identity, m->currentLayer, LAYER_ON, visit);
  return total;
}

int modelHasWindows(model *m, int onLayersOnly) {
  bool found = false;
  mat4 identity;
  geomMat4Identity(&identity);
  auto visit = [&](entity *e, const mat4 &, layer *) {
    // Only POLYGON_WINDOW counts here, while modelForEachWindow also passes on polygons with
    // POLYGON_WINDOW2. The walk runs to its end even after a match.
    if ((e->flags & ENTITY_POLYGON) && (e->geometry.polygon->flags & POLYGON_WINDOW)) found = true;
  };
  walk(m->entities, identity, m->currentLayer, onLayersOnly ? LAYER_ON : 0, visit);
  return found ? 1 : 0;
}

void modelForEachWindow(model *m, modelWindowFn visitWindow, void *context) {
  mat4 identity;
  geomMat4Identity(&identity);
  auto visit = [&](entity *e, const mat4 &matrix, layer *) {
    if (!(e->flags & ENTITY_POLYGON)) return;
    polygon *p = e->geometry.polygon;
    // The matrix belongs to the running walk and is valid only during the call; a callback that
    // needs it later must copy it.
    if (p->flags & (POLYGON_WINDOW | POLYGON_WINDOW2)) visitWindow(p, &matrix, context);
  };
  walk(m->entities, identity, m->currentLayer, LAYER_ON, visit);
}

namespace {
// One source serves the whole process and not a single model. It stays null until it is set, and
// modelEstimateElements then has no size to fall back on.
modelElementSizeFn largestElementSize = nullptr;
}  // namespace

void modelSetElementSizeSource(modelElementSizeFn source) { largestElementSize = source; }

int32_t modelEstimateElements(model *m, float size) {
  // Written as a negated test so that NaN is turned away along with zero and negative sizes, which
  // would spoil the division below. If the source gives no positive size either, the estimate is
  // 0.
  if (!(size > 0) && largestElementSize) size = largestElementSize();
  if (!(size > 0)) return 0;
  double sum = 0;
  mat4 identity;
  geomMat4Identity(&identity);
  auto visit = [&](entity *e, const mat4 &matrix, layer *) {
    if (!(e->flags & ENTITY_POLYGON)) return;
    polygon *p = e->geometry.polygon;
    // Each polygon is rounded up on its own, so a small one still counts as an element. An area of
    // 10 with subdivision 1 and size 2 gives 10 / 4 = 2.5, hence 3 elements, or 6 when two-sided.
    double count = std::ceil(transformedArea(p, matrix) * p->subdivision / (size * size));
    sum += (p->flags & POLYGON_TWO_SIDED) ? 2 * count : count;
  };
  walk(m->entities, identity, m->currentLayer, LAYER_ON, visit);
  // The sum is kept as a double and capped before the cast, because casting a value beyond the
  // range of int32_t is undefined.
  return sum >= 1879048191.0 ? 1879048191 : static_cast<int32_t>(sum);
}

int modelGetPathPolygonInfo(model *m, int *noShadow, int *excluded, int *noShoot, int *mark,
                            float *subdivision, int *window, int *window2) {
  // The path level is checked against both ends before it is used as an index. An empty path
  // returns 0 and leaves the outputs alone.
  if (m->pathLevel < 0 || m->pathLevel >= MODEL_PATH_DEPTH) return 0;
  return entityGetPolygonInfo(m->path[m->pathLevel], noShadow, excluded, noShoot, mark,
                              subdivision, window, window2);
}

void modelSnapToPathVertex(model *m, vec3 *point) {
  mat4 matrix;
  if (!modelPathMatrix(m, &matrix) || m->pathLevel < 0) return;
  // The search starts with the largest float, so a first vertex at a smaller distance wins. The
  // nearest point starts as the caller's own, so the point stays where it was if no vertex is
  // found.
  float distance = FLT_MAX;
  vec3 nearest = *point;
  entityNearestVertex(m->path[m->pathLevel], &matrix, point, &distance, &nearest);
  *point = nearest;
}
