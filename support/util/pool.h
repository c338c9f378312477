// Element pools: fixed-size records taken from blocks of many, returned to a
// free list, and released all at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvapi.h"

QV_EXTERN_C_BEGIN

struct poolBlock;

// A pool; usually a module's static record. Fields are the allocator's own.
typedef struct pool {
  uint32_t elementSize;      // bytes per element, rounded up to hold a pointer
  int32_t elementsPerBlock;  // size of blocks taken later
  struct poolBlock *blocks;  // blocks in use, newest first
  struct poolBlock *spare;   // blocks kept for reuse after poolReset
  void *freeList;            // elements given back, most recent first
  char *nextFree;            // next unused slot of the current block, or null
  uint32_t slotsHeld;        // elements in all blocks of both lists
  uint32_t blocksHeld;       // blocks of both lists
} pool;

// Sets both sizes and empties every list and count; returns the pool.
QV_API pool *poolInit(pool *p, unsigned elementSize, int elementsPerBlock);
// Forgets every block without freeing it.
QV_API void poolClear(pool *p);
// Frees every block; the sizes stay.
QV_API void poolFreeAll(pool *p);
// Elements per block for blocks taken later.
QV_API void poolSetBlockCount(pool *p, int n);
// One element, not cleared; null when the heap is exhausted.
QV_API void *poolAlloc(pool *p);
// n contiguous elements in a block of their own; null when n < 1, or after
// message 4912 when the heap is exhausted.
QV_API void *poolAllocArray(pool *p, int n);
// Returns an element to the pool it came from; null is ignored.
QV_API void poolFree(pool *p, void *element);
// Keeps every block for reuse and forgets the elements handed out.
QV_API void poolReset(pool *p);
// Bytes held: slots times element size, the block headers and the pool record.
QV_API unsigned poolMemSize(const pool *p);

// Where every pool's blocks come from: malloc unless a source is set (null
// restores it); blocks go back with free. A test sets one that fails.
typedef void *(*poolBlockSource)(size_t bytes);
QV_API void poolSetBlockSource(poolBlockSource source);
// The source set, or null for malloc.
QV_API poolBlockSource poolGetBlockSource(void);
// Called, on the thread that wanted it, when a block cannot be had; when it
// answers nonzero (it freed memory) the block is asked for once more. Null:
// none.
typedef int (*poolShortageHandler)(void);
QV_API void poolSetShortageHandler(poolShortageHandler handler);
// Blocks that could not be had, on any thread, since the process started: a
// caller whose records may be left out quietly compares it before and after.
QV_API unsigned long poolShortageCount(void);

QV_EXTERN_C_END
