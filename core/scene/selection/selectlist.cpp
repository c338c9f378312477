// The selection list and deselection.
#include <vector>

#include "modelrecord.h"
#include "modelpath.h"
#include "pool.h"
#include "selection.h"
#include "selection_private.h"

namespace {

// One setting for the whole process, not one per model; the region selections read it once at the
// start of each call.
int deselectMode = 0;

// Linear search by entity pointer from the head; null for an empty list or an entity without a
// link.
selectionLink *findLink(model *m, entity *e) {
  selectionLink *head = m->selection;
  if (!head) return nullptr;
  selectionLink *link = head;
  do {
    if (link->listed == e) return link;
    link = link->next;
  } while (link != head);
  return nullptr;
}

// Gives back all links at once without touching the entities. ENTITY_LISTED must be cleared
// separately, because modelListAdd trusts that flag and would report a flagged entity as listed
// although it has no link.
void emptyList(model *m) {
  m->selection = nullptr;
  poolFreeAll(&m->selectionLinkPool);
}

// Lists the entities of the block and of the blocks inside it, each block once.
int listBlock(model *m, block *b, std::vector<block *> &seen) {
  // A block met before counts as success, since its entities were listed through the first
  // instance.
  for (block *done : seen)
    if (done == b) return 1;
  // Recorded before the descent, so a block reached again from inside itself ends the recursion.
  seen.push_back(b);
  for (entity *e : entityRingOf(b->entities)) {
    if (!modelListAdd(m, e)) return 0;
    if (block *inner = blockOfInstance(e))
      if (!listBlock(m, inner, seen)) return 0;
  }
  return 1;
}

// Deselects a ring and every block below it, each block once, whatever the
// flags of the instances on the way say.
void deselectThrough(entity *ring, std::vector<block *> &seen) {
  // modelDeselectEntity goes below an instance only when the instance carries a selection flag.
  // This walk descends in any case, so flags left under an unflagged instance are cleared too.
  for (entity *e : entityRingOf(ring)) {
    modelDeselectEntity(e);
    block *b = blockOfInstance(e);
    if (!b) continue;
    bool done = false;
    for (block *s : seen) done = done || s == b;
    if (done) continue;
    seen.push_back(b);
    b->flags &= static_cast<uint16_t>(~BLOCK_WELD_WHOLE);
    deselectThrough(b->entities, seen);
  }
}

}  // namespace

// Only ENTITY_SELECTED counts; a partly selected mark inside the block proves nothing by itself,
// so the search goes on below it. The depth limit ends the recursion, and beyond it the answer is
// false.
bool blockHoldsSelection(block *b, int depth) {
  if (!b || depth >= MODEL_PATH_DEPTH * 4) return false;
  for (entity *e : entityRingOf(b->entities)) {
    if (e->flags & ENTITY_SELECTED) return true;
    if (blockHoldsSelection(blockOfInstance(e), depth + 1)) return true;
  }
  return false;
}

int modelSetDeselectMode(int on) {
  int before = deselectMode;
  deselectMode = on ? 1 : 0;
  return before;
}

int modelGetDeselectMode(void) { return deselectMode; }

// The new link goes between the tail (head->prev) and the old head, then becomes the head: adding
// C to the ring A, B gives C, A, B, with B linked on to C. The flag is set only once the link
// exists, so a failed allocation leaves the entity unlisted.
int modelListAdd(model *m, entity *e) {
  if (!e) return 0;
  if (e->flags & ENTITY_LISTED) return 1;
  auto *link = static_cast<selectionLink *>(poolAlloc(&m->selectionLinkPool));
  if (!link) return 0;
  link->listed = e;
  if (selectionLink *head = m->selection) {
    link->next = head;
    link->prev = head->prev;
    head->prev->next = link;
    head->prev = link;
  } else {
    link->next = link->prev = link;
  }
  m->selection = link;
  e->flags |= ENTITY_LISTED;
  return 1;
}

int modelListRemove(model *m, entity *e) {
  if (!e || (e->flags & ENTITY_SELECTED)) return 0;
  // A partly selected mark alone does not refuse the removal. When nothing in the block is
  // selected any more, the mark is stale and is cleared below.
  if ((e->flags & ENTITY_PARTLY_SELECTED) && blockHoldsSelection(blockOfInstance(e))) return 0;
  // Runs before the link is looked up, so the flags are cleared even when the entity turns out to
  // have no link and 0 is returned.
  modelDeselectEntity(e);
  selectionLink *link = findLink(m, e);
  if (!link) return 0;
  if (link->next == link) {
    m->selection = nullptr;
  } else {
    link->prev->next = link->next;
    link->next->prev = link->prev;
    // The head must move on before its link goes back to the pool.
    if (m->selection == link) m->selection = link->next;
  }
  poolFree(&m->selectionLinkPool, link);
  return 1;
}

// The blocks seen are shared by all top-level instances, so two instances of one block list its
// entities once. On failure the entities listed so far stay listed.
int modelListAll(model *m, int recurse) {
  std::vector<block *> seen;
  for (entity *e : entityRingOf(m->entities)) {
    if (!modelListAdd(m, e)) return 0;
    if (!recurse) continue;
    if (block *b = blockOfInstance(e))
      if (!listBlock(m, b, seen)) return 0;
  }
  return 1;
}

int modelListCount(model *m) {
  int count = 0;
  if (selectionLink *head = m->selection) {
    selectionLink *link = head;
    do {
      ++count;
      link = link->next;
    } while (link != head);
  }
  return count;
}

// Works on flags only: a link to the entity stays in the ring, and the caller has to drop it. The
// flags are cleared before the descent, and an instance without either selection flag is not
// opened, only unmarked as listed.
void modelDeselectEntity(entity *e) {
  if (!e) return;
  if (e->flags & (ENTITY_SELECTED | ENTITY_PARTLY_SELECTED)) {
    e->flags &= static_cast<uint16_t>(~(ENTITY_SELECTED | ENTITY_PARTLY_SELECTED));
    if (block *b = blockOfInstance(e)) {
      b->flags &= static_cast<uint16_t>(~BLOCK_WELD_WHOLE);
      for (entity *c : entityRingOf(b->entities)) modelDeselectEntity(c);
    }
  }
  e->flags &= static_cast<uint16_t>(~ENTITY_LISTED);
}

void modelDeselectAtPath(model *m) {
  if (m->pathLevel >= 0 && m->pathLevel < MODEL_PATH_DEPTH) modelDeselectEntity(m->path[m->pathLevel]);
}

void modelClearSelection(model *m) {
  if (selectionLink *head = m->selection) {
    selectionLink *link = head;
    do {
      // Must come before emptyList, as the links that lead to the entities are gone after it.
      modelDeselectEntity(link->listed);
      link = link->next;
    } while (link != head);
  }
  emptyList(m);
}

// Does not depend on what the list names: the walk starts from the top-level ring and clears the
// flags of every entity it reaches, ENTITY_LISTED included.
void modelClearSelectionAll(model *m) {
  if (!m->selection) return;
  emptyList(m);
  std::vector<block *> seen;
  deselectThrough(m->entities, seen);
}
