/*
 * Hands out and takes back the contour library's four kinds of record from pools shared by the
 * whole process. Each allocator makes sure the pools exist first. geomContourRelease frees all
 * four and clears the flag, so the next allocation sets them up again.
 */
#include "contourpools.h"

#include "pool.h"

namespace {

struct ContourPools {
  bool exist = false;
  pool vertices, loops, contours, iterators;
};

ContourPools pools;

}  // namespace

namespace qvgeom {

void contourPoolsEnsure() {
  if (pools.exist) return;
  poolInit(&pools.vertices, sizeof(contourVertex), 64);
  poolInit(&pools.loops, sizeof(contourLoop), 16);
  poolInit(&pools.contours, sizeof(contour), 16);
  poolInit(&pools.iterators, sizeof(contourIter), 4);
  // Set after all four pools are ready, so one flag can stand for them together.
  pools.exist = true;
}

contourVertex *contourVertexAlloc() {
  contourPoolsEnsure();
  return static_cast<contourVertex *>(poolAlloc(&pools.vertices));
}
void contourVertexFree(contourVertex *v) {
  // The flag tells only that pools exist, not that v came from them, so a record from before a
  // release must not be freed once they are set up again.
  if (pools.exist) poolFree(&pools.vertices, v);
}

contourLoop *contourLoopAlloc() {
  contourPoolsEnsure();
  return static_cast<contourLoop *>(poolAlloc(&pools.loops));
}
void contourLoopFree(contourLoop *loop) {
  if (pools.exist) poolFree(&pools.loops, loop);
}

contour *contourRecordAlloc() {
  contourPoolsEnsure();
  return static_cast<contour *>(poolAlloc(&pools.contours));
}
void contourRecordFree(contour *c) {
  if (pools.exist) poolFree(&pools.contours, c);
}

contourIter *contourIterAlloc() {
  contourPoolsEnsure();
  return static_cast<contourIter *>(poolAlloc(&pools.iterators));
}
void contourIterFree(contourIter *it) {
  if (pools.exist) poolFree(&pools.iterators, it);
}

}  // namespace qvgeom

void geomContourRelease(void) {
  if (!pools.exist) return;
  poolFreeAll(&pools.vertices);
  poolFreeAll(&pools.loops);
  poolFreeAll(&pools.contours);
  poolFreeAll(&pools.iterators);
  pools.exist = false;
}
