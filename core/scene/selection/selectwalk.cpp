// Walks that apply an edit once to everything the selection covers.
#include <cstring>

#include "modelrecord.h"
#include "modelpath.h"
#include "selection.h"
#include "selection_private.h"
#include "table_walk.h"

namespace {

void clearRing(entity *ring) {
  for (entity *e : entityRingOf(ring)) e->flags &= static_cast<uint16_t>(~ENTITY_VISITED);
}

// Below a wholly selected instance the polygons need no flag of their own, which wholeAbove
// carries down. The layer check comes first, so a hidden instance cuts off everything under it.
void polygonsBelow(entity *e, layer *inherited, bool wholeAbove, entityFunc f, void *context) {
  layer *l = entityLayerInEffect(e, inherited);
  if (!layerShown(l)) return;
  bool selected = e->flags & ENTITY_SELECTED;
  if (!selected && !(e->flags & ENTITY_PARTLY_SELECTED) && !wholeAbove) return;
  if (e->flags & ENTITY_POLYGON) {
    // Several instances can share a block, so the same polygon may be reached again; the mark
    // keeps the edit to one call.
    if (e->flags & ENTITY_VISITED) return;
    f(e, context);
    e->flags |= ENTITY_VISITED;
  } else if (block *b = blockOfInstance(e)) {
    for (entity *c : entityRingOf(b->entities)) polygonsBelow(c, l, wholeAbove || selected, f, context);
  }
}

// Stops at the first selected entity on the way down: a wholly selected instance is handed to f
// itself and its contents are not visited.
void selectedBelow(entity *e, layer *inherited, entityFunc f, void *context) {
  layer *l = entityLayerInEffect(e, inherited);
  if (!layerShown(l)) return;
  if (e->flags & ENTITY_SELECTED) {
    if (e->flags & ENTITY_VISITED) return;
    f(e, context);
    e->flags |= ENTITY_VISITED;
  } else if (e->flags & ENTITY_PARTLY_SELECTED) {
    if (block *b = blockOfInstance(e))
      for (entity *c : entityRingOf(b->entities)) selectedBelow(c, l, f, context);
  }
}

// Builds the path down to each selected entity below e (at depth k) and
// calls f there; returns whether one was found.
bool pathsBelow(model *m, entity *e, int k, layer *inherited, modelFunc f, void *context) {
  layer *l = entityLayerInEffect(e, inherited);
  if (!layerShown(l) || k >= MODEL_PATH_DEPTH) return false;
  if (e->flags & ENTITY_SELECTED) {
    if (e->flags & ENTITY_VISITED) return false;
    m->path[k] = e;
    // Ends the path after the selected entity, so no entry of a longer earlier path follows it.
    if (k + 1 < MODEL_PATH_DEPTH) m->path[k + 1] = nullptr;
    // Marked before f runs, so the entity already counts as visited during the call.
    e->flags |= ENTITY_VISITED;
    modelPathToSelected(m);
    if (f) f(m, context);
    return true;
  }
  bool found = false;
  block *b = blockOfInstance(e);
  // The deepest level holds no instance to descend through.
  if (b && (e->flags & ENTITY_PARTLY_SELECTED) && k + 1 < MODEL_PATH_DEPTH) {
    entity *kept[MODEL_PATH_DEPTH];
    for (entity *c : entityRingOf(b->entities)) {
      // Saved for each child, because a search without a result may have written deeper entries.
      // Restoring then leaves the path of the last entity found.
      std::memcpy(kept, m->path, sizeof kept);
      m->path[k] = e;
      if (pathsBelow(m, c, k + 1, l, f, context)) found = true;
      else std::memcpy(m->path, kept, sizeof kept);
    }
  }
  return found;
}

}  // namespace

// The order is that of the ring from its head, so the entity listed last comes first.
std::vector<entity *> selectionListed(model *m) {
  std::vector<entity *> listed;
  if (selectionLink *head = m->selection) {
    selectionLink *link = head;
    do {
      listed.push_back(link->listed);
      link = link->next;
    } while (link != head);
  }
  return listed;
}

// The block table covers nested blocks, so no descent through instances is needed. The walks rely
// on this, as a mark left by an earlier walk would make them skip the entity.
void modelClearVisited(model *m) {
  clearRing(m->entities);
  tableForEach<block>(m->blocks.core, [](block *b) { clearRing(b->entities); });
}

void modelForEachListed(model *m, entityFunc f, void *context) {
  // Works on a copy, so f may list or unlist entities. Neither layers nor visited marks are looked
  // at here.
  for (entity *e : selectionListed(m)) f(e, context);
}

void modelApplyToPolygons(model *m, entityFunc f, void *context) {
  modelClearVisited(m);
  // Marks are cleared once for the whole walk, not per listed entity, so a block reached from two
  // listed instances is still edited once.
  for (entity *e : selectionListed(m)) polygonsBelow(e, m->currentLayer, false, f, context);
}

void modelApplyToSelected(model *m, entityFunc f, void *context) {
  modelClearVisited(m);
  for (entity *e : selectionListed(m)) selectedBelow(e, m->currentLayer, f, context);
}

void modelApplyAtPath(model *m, modelFunc f, void *context) {
  modelClearVisited(m);
  for (entity *e : selectionListed(m)) pathsBelow(m, e, 0, m->currentLayer, f, context);
}

// Runs the path walk without an edit; each listed entity with a result overwrites the path, so the
// last one stands. An entity already visited through an earlier one counts as no result.
void modelPathToListedSelection(model *m) {
  modelClearVisited(m);
  entity *kept[MODEL_PATH_DEPTH];
  for (entity *e : selectionListed(m)) {
    std::memcpy(kept, m->path, sizeof kept);
    // A listed entity without a selection below leaves the path it found.
    if (!pathsBelow(m, e, 0, m->currentLayer, nullptr, nullptr)) std::memcpy(m->path, kept, sizeof kept);
  }
  // Run again on the path finally kept, since a restore puts back only the path entries.
  modelPathToSelected(m);
}
