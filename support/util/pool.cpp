/*
 * Hands out fixed-size elements cut from larger blocks, so that most requests need no heap call. A
 * single element comes from the free list, then the current block, then a spare block, and only
 * then from a new one; arrays get a block of their own. Resetting moves the blocks to the spare
 * list for reuse, while poolFreeAll gives them back to the heap. The block source, the shortage
 * handler and the shortage count are shared by all pools of the process.
 */
#include "pool.h"

#include <atomic>
#include <cstdlib>

#include "qvmessage.h"

struct poolBlock {
  poolBlock *next;
  uint32_t count;  // element slots of this block
};

namespace {

// Slots start after the header at a pointer-aligned offset.
constexpr std::size_t kHeaderSize = (sizeof(poolBlock) + 15) & ~std::size_t(15);

char *firstSlot(poolBlock *block) { return reinterpret_cast<char *>(block) + kHeaderSize; }

std::atomic<poolBlockSource> blockSource{nullptr};
std::atomic<poolShortageHandler> shortageHandler{nullptr};
std::atomic<unsigned long> shortages{0};

// poolFreeAll releases blocks with std::free, so an installed source must return memory that
// std::free accepts. The pointer is read once, so the test and the call use the same function.
void *takeBytes(std::size_t bytes) {
  const poolBlockSource source = blockSource;
  return source ? source(bytes) : std::malloc(bytes);
}

poolBlock *newBlock(const pool *p, uint32_t count) {
  std::size_t bytes = kHeaderSize + std::size_t(count) * p->elementSize;
  auto *block = static_cast<poolBlock *>(takeBytes(bytes));
  if (!block) {
    const poolShortageHandler handler = shortageHandler;
    // A non-zero answer from the handler earns one more try. A request that fails twice still
    // counts as one shortage.
    if (handler && handler()) block = static_cast<poolBlock *>(takeBytes(bytes));
  }
  if (!block) {
    shortages.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  block->count = count;
  return block;
}

}  // namespace

pool *poolInit(pool *p, unsigned elementSize, int elementsPerBlock) {
  const unsigned align = sizeof(void *);
  // A free slot holds the link to the next one, so it needs room for a pointer. With 8-byte
  // pointers a size of 3 becomes 8, and 20 becomes 24.
  if (elementSize < align) elementSize = align;
  p->elementSize = (elementSize + align - 1) / align * align;
  p->elementsPerBlock = elementsPerBlock > 0 ? elementsPerBlock : 1;
  poolClear(p);
  return p;
}

// Forgets the blocks without freeing them; a pool that still holds some needs poolFreeAll instead.
void poolClear(pool *p) {
  p->blocks = nullptr;
  p->spare = nullptr;
  p->freeList = nullptr;
  p->nextFree = nullptr;
  p->slotsHeld = 0;
  p->blocksHeld = 0;
}

void poolFreeAll(pool *p) {
  for (poolBlock *list : {p->blocks, p->spare}) {
    while (list) {
      poolBlock *next = list->next;
      std::free(list);
      list = next;
    }
  }
  poolClear(p);
}

void poolSetBlockCount(pool *p, int n) { p->elementsPerBlock = n > 0 ? n : 1; }

void *poolAlloc(pool *p) {
  if (p->freeList) {
    void *element = p->freeList;
    p->freeList = *static_cast<void **>(element);
    return element;
  }
  if (p->nextFree && p->blocks) {
    // The current block is the newest one poolAlloc took; arrays never serve here.
    char *end = firstSlot(p->blocks) + std::size_t(p->blocks->count) * p->elementSize;
    if (p->nextFree < end) {
      void *element = p->nextFree;
      p->nextFree += p->elementSize;
      return element;
    }
  }
  poolBlock *block = p->spare;
  if (block) {
    p->spare = block->next;
  } else {
    block = newBlock(p, static_cast<uint32_t>(p->elementsPerBlock));
    if (!block) return nullptr;
    // Spare blocks were counted when first obtained, so only a new block adds to the totals.
    p->slotsHeld += block->count;
    p->blocksHeld += 1;
  }
  block->next = p->blocks;
  p->blocks = block;
  p->nextFree = firstSlot(block) + p->elementSize;
  return firstSlot(block);
}

void *poolAllocArray(pool *p, int n) {
  if (n < 1) return nullptr;
  poolBlock *block = newBlock(p, static_cast<uint32_t>(n));
  if (!block) {
    messageSetLastError("qvmsg", 4912, static_cast<int>(std::size_t(n) * p->elementSize));
    return nullptr;
  }
  // The block's own count is kept because a reset may later turn it into a block for single
  // elements, whatever elementsPerBlock says then.
  p->slotsHeld += block->count;
  p->blocksHeld += 1;
  // Keep the current block at the head so single elements go on being cut from it.
  if (p->nextFree && p->blocks) {
    block->next = p->blocks->next;
    p->blocks->next = block;
  } else {
    block->next = p->blocks;
    p->blocks = block;
  }
  return firstSlot(block);
}

// The link overwrites the start of the element, so its contents are gone after this call. Exactly
// one slot is returned, even for a pointer to an array.
void poolFree(pool *p, void *element) {
  if (!element) return;
  *static_cast<void **>(element) = p->freeList;
  p->freeList = element;
}

// Every element handed out becomes invalid, but the memory stays with the pool and the totals do
// not change.
void poolReset(pool *p) {
  // Oldest blocks first on the spare list, so reuse begins with the oldest.
  poolBlock *reversed = nullptr;
  while (p->blocks) {
    poolBlock *next = p->blocks->next;
    p->blocks->next = reversed;
    reversed = p->blocks;
    p->blocks = next;
  }
  poolBlock **tail = &reversed;
  while (*tail) tail = &(*tail)->next;
  *tail = p->spare;
  p->spare = reversed;
  p->freeList = nullptr;
  p->nextFree = nullptr;
}

// Counts all memory held, spare blocks and free slots included, not just the elements in use.
unsigned poolMemSize(const pool *p) {
  return p->slotsHeld * p->elementSize + p->blocksHeld * kHeaderSize + sizeof(pool);
}

void poolSetBlockSource(poolBlockSource source) { blockSource = source; }

poolBlockSource poolGetBlockSource(void) { return blockSource; }

void poolSetShortageHandler(poolShortageHandler handler) { shortageHandler = handler; }

unsigned long poolShortageCount(void) { return shortages.load(std::memory_order_relaxed); }
