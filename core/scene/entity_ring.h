// The entities of a ring (a block's or the model's top level) in ring
// order, copied first so that a visitor may unlink or add entities.
#pragma once

#include <vector>

#include "entity.h"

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
