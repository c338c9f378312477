/*
 * Keeps a stack of snapshots of the selected top-level entities, held in the model. A push copies
 * the entity pointers, so later changes to the selection leave the set alone, while an entity that
 * goes away has to be taken out of every set. The top index is -1 while the stack is empty.
 */
#include "selectsets.h"

#include <cstdlib>

#include "entity.h"
#include "modelrecord.h"

int modelPushSelectionSet(model *m) {
  if (!m->entities) return 1;
  int count = 0;
  entity *e = m->entities;
  do {
    if (e->flags & (ENTITY_SELECTED | ENTITY_PARTLY_SELECTED)) ++count;
    e = e->next;
  } while (e != m->entities);
  if (count == 0) return 0;
  // The stack holds top + 1 sets and needs one more: from -1 that is one slot.
  auto **stack = static_cast<entity ***>(
      std::realloc(m->selectionSets, sizeof(entity **) * (m->selectionSetTop + 2)));
  if (!stack) return 0;
  // Stored at once, as the old array may have moved even if the next allocation fails.
  m->selectionSets = stack;
  auto **set = static_cast<entity **>(std::calloc(count + 1, sizeof(entity *)));
  if (!set) return 0;
  int n = 0;
  e = m->entities;
  do {
    if (e->flags & (ENTITY_SELECTED | ENTITY_PARTLY_SELECTED)) set[n++] = e;
    e = e->next;
  } while (e != m->entities);
  m->selectionSets[++m->selectionSetTop] = set;
  return 1;
}

int modelPopSelectionSet(model *m) {
  if (m->selectionSetTop < 0) return 0;
  std::free(m->selectionSets[m->selectionSetTop--]);
  if (m->selectionSetTop < 0) {
    std::free(m->selectionSets);
    m->selectionSets = nullptr;
  }
  return 1;
}

int32_t modelSelectionSetDepth(model *m) { return m->selectionSetTop + 1; }

void modelRemoveFromSelectionSets(model *m, entity *e) {
  for (int s = 0; s <= m->selectionSetTop; ++s) {
    entity **set = m->selectionSets[s];
    for (int i = 0; set[i]; ++i) {
      if (set[i] != e) continue;
      // The shift also moves the terminating null down.
      for (int k = i; set[k]; ++k) set[k] = set[k + 1];
      break;
    }
  }
}

entity **modelTopSelectionSet(model *m) {
  return m->selectionSetTop >= 0 ? m->selectionSets[m->selectionSetTop] : nullptr;
}
