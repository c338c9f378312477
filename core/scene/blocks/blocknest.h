// How blocks nest: containment through instances and the depth of the
// chains of blocks that instances form. Every walk here visits a block once,
// so a model of many blocks placing each other many times is measured in
// time linear in its instances, and no walk recurses.
#pragma once

#include <vector>

#include "qvapi.h"
#include "scenetypes.h"

// The most blocks a chain of instances may pass through (a block placing a
// block placing ...). Walks over a model descend one level per block, so the
// readers refuse files that nest deeper.
enum { BLOCK_NESTING_LIMIT = 64 };

// The most placements a model may expand to: an instance counts once for
// every way the top level reaches it, so blocks that place each other twice
// per level double the count with each level. Readers refuse a model beyond
// it before anything walks its placements.
enum { BLOCK_PLACEMENT_LIMIT = 1048576 };

QV_EXTERN_C_BEGIN

// 1 when `inside` is `outer` or is reached from it through instances; 0 for
// a null `outer`.
QV_API int blockReaches(block *outer, block *inside);

QV_EXTERN_C_END

// What one walk over the model's blocks found.
struct blockNesting {
  int depth = 0;              // blocks on the deepest chain (up to the limit + 1)
  block *owner = nullptr;     // where a chain first passes the limit: the block
  entity *instance = nullptr; // and its instance entity that goes one level too deep
};

// Walks every block of the model once, following instances depth first in
// table and ring order. An instance entity that leads back to a block on the
// current chain (a block that would hold itself) is added to `cycles` when
// given and not followed. Stops as soon as a chain passes the limit.
QV_API blockNesting blockNestingScan(model *m, std::vector<entity *> *cycles);

// What counting the placements of the top level found.
struct blockPlacements {
  long long count = 0;        // placements, counted up to the limit + 1
  entity *instance = nullptr; // the instance entity whose placements pass the limit
};

// Counts the placements the model's top-level ring expands to, measuring
// each block once. Instances that close a cycle count once and are not
// followed. Stops at the first instance that passes the limit: the deepest
// one, in a block or at the top level.
QV_API blockPlacements blockPlacementsCount(model *m);
