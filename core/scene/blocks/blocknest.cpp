/*
 * Treats the blocks as a graph in which each instance leads from the block that holds it to the
 * block it places, and answers questions about containment, nesting depth and the number of
 * placements. The walks keep their own stacks, so deep nesting does not use up the call stack.
 * They follow resolved block pointers, so the names must be resolved first. Nothing in the model
 * is changed: instances that close a cycle are handed back for the caller to delete.
 */
#include "blocknest.h"

#include <unordered_map>
#include <unordered_set>

#include "blocktable.h"
#include "entity.h"
#include "entity_ring.h"
#include "instance.h"
#include "modelrecord.h"
#include "table_walk.h"

namespace {

// Null covers both other kinds of entity and instances whose block is not resolved, so the walks
// pass over either.
block *placedBlock(entity *e) {
  if (!(e->flags & ENTITY_INSTANCE) || !e->geometry.instance) return nullptr;
  return e->geometry.instance->block;
}

// The instance entities of a block's ring, in ring order.
std::vector<entity *> instancesOf(block *b) {
  std::vector<entity *> found;
  if (entity *head = b->entities) {
    entity *e = head;
    do {
      if (placedBlock(e)) found.push_back(e);
      e = e->next;
    } while (e && e != head);
  }
  return found;
}

}  // namespace

// A block counts as reaching itself. The set of seen blocks lets each one be expanded once, which
// also ends the search when the blocks form a cycle.
int blockReaches(block *outer, block *inside) {
  if (!outer) return 0;
  std::vector<block *> pending{outer};
  std::unordered_set<block *> seen{outer};
  while (!pending.empty()) {
    block *b = pending.back();
    pending.pop_back();
    if (b == inside) return 1;
    for (entity *e : instancesOf(b)) {
      block *next = placedBlock(e);
      if (seen.insert(next).second) pending.push_back(next);
    }
  }
  return 0;
}

// A block without instances has depth 1, and any other has one more than the deepest block it
// places. If A places B and B places C, then C is 1, B is 2 and A is 3. Blocks are entered one at
// a time, and a finished depth is reused wherever that block turns up again.
blockNesting blockNestingScan(model *m, std::vector<entity *> *cycles) {
  // A block is unseen, on the current chain, or done with its depth known.
  struct State {
    bool onChain;
    int depth;
  };
  struct Frame {
    block *b;
    entity *via;  // the instance entity of the block below that led here
    std::vector<entity *> instances;
    std::size_t next;
    int depth;
  };
  std::unordered_map<block *, State> states;
  std::vector<Frame> chain;
  blockNesting found;
  auto tooDeep = [&](block *owner, entity *via) {
    found.depth = BLOCK_NESTING_LIMIT + 1;
    found.owner = owner;
    found.instance = via;
  };
  auto enter = [&](block *b, entity *via) {
    states[b] = {true, 0};
    chain.push_back({b, via, instancesOf(b), 0, 1});
  };
  std::vector<block *> roots;
  tableForEach<block>(m->blocks.core, [&](block *b) { roots.push_back(b); });
  for (block *root : roots) {
    if (states.count(root)) continue;
    enter(root, nullptr);
    while (!chain.empty()) {
      Frame &top = chain.back();
      if (top.next < top.instances.size()) {
        entity *e = top.instances[top.next++];
        block *below = placedBlock(e);
        auto seen = states.find(below);
        if (seen == states.end()) {
          // The chain already holds as many blocks as the limit allows, so entering one more would
          // pass it.
          if (chain.size() >= BLOCK_NESTING_LIMIT) {
            tooDeep(top.b, e);
            return found;
          }
          // Entering pushes onto the chain and may move its storage, so the reference to the top
          // frame must not be used after this.
          enter(below, e);
        } else if (seen->second.onChain) {
          // The block is one of those now being measured. The instance is recorded but not
          // followed, so it adds nothing to the depth.
          if (cycles) cycles->push_back(e);
        } else if (seen->second.depth + 1 > top.depth) {
          top.depth = seen->second.depth + 1;
          if (top.depth > BLOCK_NESTING_LIMIT) {
            tooDeep(top.b, e);
            return found;
          }
        }
        continue;
      }
      // The frame is moved out before it is popped, because its depth and the instance that led to
      // it are still needed for the block below.
      Frame done = std::move(chain.back());
      chain.pop_back();
      states[done.b] = {false, done.depth};
      if (done.depth > found.depth) found.depth = done.depth;
      if (!chain.empty() && done.depth + 1 > chain.back().depth) {
        chain.back().depth = done.depth + 1;
        if (chain.back().depth > BLOCK_NESTING_LIMIT) {
          tooDeep(chain.back().b, done.via);
          return found;
        }
      }
    }
  }
  return found;
}

// Counts each top-level instance plus everything it places. If a block holds three instances of a
// plain block, three placements lie inside it, and two top-level instances of it make 2 * (1 + 3)
// = 8.
blockPlacements blockPlacementsCount(model *m) {
  // Sums stop at this value, so shared blocks that multiply the count at each level cannot
  // overflow it.
  const long long over = static_cast<long long>(BLOCK_PLACEMENT_LIMIT) + 1;
  blockPlacements found;
  // Adds an instance and what it places to a running sum, which stops just
  // past the limit; true when it got there.
  auto add = [&](long long &sum, entity *e, long long beneath) {
    sum += 1 + beneath;
    if (sum <= BLOCK_PLACEMENT_LIMIT) return false;
    sum = over;
    found.instance = e;
    return true;
  };
  // Placements inside each block measured so far, and the blocks of the
  // chain being measured (an instance of one of them closes a cycle).
  std::unordered_map<block *, long long> inside;
  std::unordered_set<block *> onChain;
  struct Frame {
    block *b;
    std::vector<entity *> instances;
    std::size_t next;
    long long sum;
  };
  // Depth first without recursion: a block is summed once its blocks are.
  auto measure = [&](block *root) -> long long {
    // Sums are kept between top-level instances, so a block placed many times is walked once.
    if (auto known = inside.find(root); known != inside.end()) return known->second;
    std::vector<Frame> chain;
    chain.push_back({root, instancesOf(root), 0, 0});
    onChain.insert(root);
    while (!chain.empty()) {
      Frame &top = chain.back();
      if (top.next < top.instances.size()) {
        entity *e = top.instances[top.next];
        block *below = placedBlock(e);
        auto known = inside.find(below);
        if (known == inside.end() && !onChain.count(below)) {
          onChain.insert(below);
          chain.push_back({below, instancesOf(below), 0, 0});
          // The index has not moved, so this same instance is looked at again once the block it
          // places has its sum.
          continue;
        }
        ++top.next;
        // An instance that closes a cycle has no known sum and counts as one with nothing beneath.
        // Passing the limit ends the whole count, so the unfinished chain is not tidied up.
        if (add(top.sum, e, known == inside.end() ? 0 : known->second)) return over;
        continue;
      }
      onChain.erase(top.b);
      inside[top.b] = top.sum;
      chain.pop_back();
    }
    return inside[root];
  };
  for (entity *e : entityRingOf(m->entities)) {
    block *placed = placedBlock(e);
    if (!placed) continue;
    long long beneath = measure(placed);
    // When measuring already hit the limit inside a block, the test stops there and keeps that
    // inner instance instead of replacing it with the top-level one.
    if (found.instance || add(found.count, e, beneath)) {
      found.count = over;
      return found;
    }
  }
  return found;
}
