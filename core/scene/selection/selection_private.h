// Helpers shared by the selection modules.
#pragma once

#include <cstdint>
#include <vector>

#include "blocktable.h"
#include "entity.h"
#include "entity_ring.h"
#include "instance.h"
#include "layertable.h"

// Selection walks pass over entities whose layer in effect is hidden.
inline bool layerShown(const layer *l) { return l && (l->flags & LAYER_VISIBLE); }

inline block *blockOfInstance(const entity *e) {
  return (e->flags & ENTITY_INSTANCE) && e->geometry.instance ? e->geometry.instance->block : nullptr;
}

inline void entitySelect(entity *e) {
  e->flags = static_cast<uint16_t>((e->flags | ENTITY_SELECTED) & ~ENTITY_PARTLY_SELECTED);
}

inline void entitySelectPartly(entity *e) {
  e->flags = static_cast<uint16_t>((e->flags | ENTITY_PARTLY_SELECTED) & ~ENTITY_SELECTED);
}

// True when some entity of the block, or of a block inside it, is selected.
bool blockHoldsSelection(block *b, int depth = 0);

// The listed entities in list order, copied so that edits may change the list.
std::vector<entity *> selectionListed(model *m);
