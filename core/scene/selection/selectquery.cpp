// Questions about the selection, its bounds, and its upkeep after layers change.
#include <cfloat>
#include <unordered_set>

#include "geommat.h"
#include "lampsocket.h"
#include "modelrecord.h"
#include "modelpath.h"
#include "selection.h"
#include "selection_private.h"

namespace {

// A selected entity is judged by its own layer in effect and not opened further. Only partly
// selected instances are searched, each handing its layer in effect down as the inherited one.
bool selectedOnHidden(entity *e, layer *inherited, int depth) {
  layer *l = entityLayerInEffect(e, inherited);
  if (e->flags & ENTITY_SELECTED) return !layerShown(l);
  block *b = blockOfInstance(e);
  if (!b || !(e->flags & ENTITY_PARTLY_SELECTED) || depth >= MODEL_PATH_DEPTH) return false;
  for (entity *c : entityRingOf(b->entities))
    if (selectedOnHidden(c, l, depth + 1)) return true;
  return false;
}

// Deselects what lies on hidden layers below e; true when something was.
bool prune(entity *e, layer *inherited, bool hiddenAbove, int depth) {
  layer *l = entityLayerInEffect(e, inherited);
  // Once an instance on the way is hidden, everything below counts as hidden, even an entity whose
  // own layer is shown.
  bool hidden = hiddenAbove || !layerShown(l);
  if (e->flags & ENTITY_SELECTED) {
    if (!hidden) return false;
    // modelDeselectEntity also clears ENTITY_LISTED, but the link is still in the ring here. The
    // flag is put back so that flag and link agree until modelListRemove takes both away.
    uint16_t listed = e->flags & ENTITY_LISTED;
    modelDeselectEntity(e);
    e->flags |= listed;
    return true;
  }
  block *b = blockOfInstance(e);
  if (!b || !(e->flags & ENTITY_PARTLY_SELECTED) || depth >= MODEL_PATH_DEPTH) return false;
  bool touched = false;
  // The call stands before the || so that every sibling is pruned; the other way round, the first
  // hit would stop the rest.
  for (entity *c : entityRingOf(b->entities)) touched = prune(c, l, hidden, depth + 1) || touched;
  // Entities on shown layers may still be selected in the block, so the partly selected mark goes
  // only when none is left.
  if (touched && !blockHoldsSelection(b)) e->flags &= static_cast<uint16_t>(~ENTITY_PARTLY_SELECTED);
  return touched;
}

void collectPolygons(block *b, std::unordered_set<const polygon *> &records,
                     std::unordered_set<const block *> &seen) {
  // The insert fails for a block already seen, which skips shared blocks and ends the recursion.
  if (!b || !seen.insert(b).second) return;
  for (entity *e : entityRingOf(b->entities)) {
    if (e->flags & ENTITY_POLYGON) records.insert(e->geometry.polygon);
    collectPolygons(blockOfInstance(e), records, seen);
  }
}

// Grows the model's own extents, which serve as the accumulator here; modelSelectionBounds saves
// them before and restores them after.
void extendBy(model *m, const vec3 &p, const mat4 &matrix) {
  vec3 q;
  geomPointTransformV(&q, &p, &matrix);
  if (q.x < m->minExtents.x) m->minExtents.x = q.x;
  if (q.y < m->minExtents.y) m->minExtents.y = q.y;
  if (q.z < m->minExtents.z) m->minExtents.z = q.z;
  if (q.x > m->maxExtents.x) m->maxExtents.x = q.x;
  if (q.y > m->maxExtents.y) m->maxExtents.y = q.y;
  if (q.z > m->maxExtents.z) m->maxExtents.z = q.z;
}

void socketBounds(model *m, const lampSocket *s, const mat4 &matrix) {
  if (s->kind == SOCKET_POINT) {
    // A point socket also counts the tip of its aiming axis.
    const float *f = s->frame.m;
    // Adds the third column of the frame to the location: with f[2] = 0, f[5] = 0 and f[8] = 1, a
    // socket at (1, 2, 3) has its tip at (1, 2, 4).
    vec3 tip = {s->location.x + f[2], s->location.y + f[5], s->location.z + f[8]};
    extendBy(m, s->location, matrix);
    extendBy(m, tip, matrix);
    return;
  }
  vec3 points[4];
  int n = lampSocketPoints(s, points);
  for (int i = 0; i < n; ++i) extendBy(m, points[i], matrix);
}

void partlyBounds(model *m, entity *e, const mat4 &parent, layer *inherited, int depth) {
  block *b = blockOfInstance(e);
  if (!b || depth >= MODEL_PATH_DEPTH) return;
  mat4 composed;
  instanceComposedMatrix(e->geometry.instance, &parent, &composed);
  // A block with this flag counts with all its shown entities, selected or not.
  bool whole = b->flags & BLOCK_WELD_WHOLE;
  for (entity *c : entityRingOf(b->entities)) {
    layer *l = entityLayerInEffect(c, inherited);
    if (!layerShown(l)) continue;
    if (whole || (c->flags & ENTITY_SELECTED)) entityExtendExtents(c, m, &composed, inherited);
    else if (c->flags & ENTITY_PARTLY_SELECTED) partlyBounds(m, c, composed, l, depth + 1);
  }
  // The socket hangs on the block and has no selection flag of its own, so it counts whichever
  // entities are selected.
  if (b->socket) socketBounds(m, b->socket, composed);
}

}  // namespace

int modelSelectionOnLockedLayer(model *m) {
  for (entity *e : selectionListed(m))
    if (selectedOnHidden(e, m->currentLayer, 0)) return 1;
  return 0;
}

void modelPruneSelection(model *m) {
  // Walks a copy of the list, because modelListRemove takes links out of the ring. It also refuses
  // an entity that still holds a selection, so a partly pruned instance stays listed.
  for (entity *e : selectionListed(m))
    if (prune(e, m->currentLayer, false, 0)) modelListRemove(m, e);
}

// Compares polygon records by pointer, so different entities holding the same record match. The
// walk hands over a wholly selected instance as one entity, and only polygons that are selected
// themselves are compared.
int modelSelectionInBlock(model *m, block *b) {
  std::unordered_set<const polygon *> records;
  std::unordered_set<const block *> seen;
  collectPolygons(b, records, seen);
  struct Search {
    std::unordered_set<const polygon *> *records;
    bool found;
  } search = {&records, false};
  modelApplyToSelected(
      m,
      [](entity *e, void *context) {
        auto *s = static_cast<Search *>(context);
        if ((e->flags & ENTITY_POLYGON) && s->records->count(e->geometry.polygon)) s->found = true;
      },
      &search);
  return search.found ? 1 : 0;
}

box3 *modelSelectionBounds(model *m, box3 *box) {
  const box3 empty = {{1, 1, 1}, {-1, -1, -1}};
  if (!m->selection) {
    *box = empty;
    return box;
  }
  vec3 savedMin = m->minExtents, savedMax = m->maxExtents;
  // Starts inverted, so the first point replaces both corners.
  m->minExtents = {FLT_MAX, FLT_MAX, FLT_MAX};
  m->maxExtents = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  mat4 identity;
  geomMat4Identity(&identity);
  for (entity *e : selectionListed(m)) {
    layer *l = entityLayerInEffect(e, m->currentLayer);
    if (!layerShown(l)) continue;
    if (e->flags & ENTITY_SELECTED) entityExtendExtents(e, m, &identity, m->currentLayer);
    else if (e->flags & ENTITY_PARTLY_SELECTED) partlyBounds(m, e, identity, l, 0);
  }
  // The x axis is enough to tell: with nothing measured, the maximum is still -FLT_MAX and the
  // minimum FLT_MAX.
  if (m->maxExtents.x >= m->minExtents.x) *box = {m->minExtents, m->maxExtents};
  else *box = empty;
  // The real extents go back on this path whether or not anything was measured.
  m->minExtents = savedMin;
  m->maxExtents = savedMax;
  return box;
}
