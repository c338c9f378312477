// The entities of a ring (a block's or the model's top level) in ring
// order, copied first so that a visitor may unlink or add entities.
#pragma once

#include <vector>

#include "entity.h"

// Links e in front of the head, that is at the end of a walk from the head;
// an empty ring gets e as its head.
inline void entityRingAppend(entity **ring, entity *e) {
  if (!*ring) {
    e->next = e->prev = e;
    *ring = e;
    return;
  }
  entity *head = *ring;
  e->next = head;
  e->prev = head->prev;
  head->prev->next = e;
  head->prev = e;
}

inline std::vector<entity *> entityRingOf(entity *ring) {
  std::vector<entity *> entities;
  if (ring) {
    entity *e = ring;
    do {
      entities.push_back(e);
      e = e->next;
    } while (e != ring);
  }
  return entities;
}
