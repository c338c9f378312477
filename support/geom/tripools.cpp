/*
 * Supplies the records that triangulations are made of from one static set of pools. An allocation
 * first creates whatever pool it needs, then takes a raw record from it. The core pools share one
 * flag and live and die together, while face iterators and work-stack nodes have a flag each, so
 * that their pools can be released and created again on their own.
 */
#include "tripools.h"

#include "pool.h"

namespace {

struct TriPools {
  bool exist = false;       // the four core pools
  bool itersExist = false;  // face iterators
  bool stackExists = false;  // work-stack nodes
  pool vertices, records, faces, triangulations, iterators, workNodes;
};

TriPools pools;

// The cast runs no constructor, so the caller has to fill the record, as geomTriangulate does by
// assigning an empty one.
template <class T>
T *take(pool &p) {
  return static_cast<T *>(poolAlloc(&p));
}

}  // namespace

namespace qvgeom {

void triPoolsEnsure() {
  if (!pools.exist) {
    poolInit(&pools.vertices, sizeof(triVertex), 64);
    poolInit(&pools.records, sizeof(qeRecord), 64);
    poolInit(&pools.faces, sizeof(triFaceNode), 32);
    poolInit(&pools.triangulations, sizeof(triangulation), 8);
    pools.exist = true;
  }
  // Outside the test above, so that a side pool released on its own comes back with the next core
  // allocation.
  geomTriFaceIterPoolCreate();
  geomWorkStackPoolCreate();
}

triVertex *triVertexAlloc() {
  triPoolsEnsure();
  return take<triVertex>(pools.vertices);
}
void triVertexFree(triVertex *v) {
  // The flag shows that a pool exists, not that v came from it: a vertex from before a release
  // must not be freed once the pools exist again.
  if (pools.exist) poolFree(&pools.vertices, v);
}

qeRecord *qeRecordAlloc() {
  triPoolsEnsure();
  return take<qeRecord>(pools.records);
}
void qeRecordFree(qeRecord *r) {
  if (pools.exist) poolFree(&pools.records, r);
}

triFaceNode *triFaceNodeAlloc() {
  triPoolsEnsure();
  return take<triFaceNode>(pools.faces);
}
void triFaceNodeFree(triFaceNode *f) {
  if (pools.exist) poolFree(&pools.faces, f);
}

triangulation *triRecordAlloc() {
  triPoolsEnsure();
  return take<triangulation>(pools.triangulations);
}
void triRecordFree(triangulation *t) {
  if (pools.exist) poolFree(&pools.triangulations, t);
}

triFaceIter *triFaceIterAlloc() {
  // Only the iterator pool is needed here, so the core pools are not created.
  geomTriFaceIterPoolCreate();
  return take<triFaceIter>(pools.iterators);
}
void triFaceIterFree(triFaceIter *it) {
  if (pools.itersExist) poolFree(&pools.iterators, it);
}

triWorkNode *triWorkNodeAlloc() {
  geomWorkStackPoolCreate();
  return take<triWorkNode>(pools.workNodes);
}
void triWorkNodeFree(triWorkNode *n) {
  if (pools.stackExists) poolFree(&pools.workNodes, n);
}

}  // namespace qvgeom

void geomTriFaceIterPoolCreate(void) {
  if (pools.itersExist) return;
  poolInit(&pools.iterators, sizeof(triFaceIter), 4);
  pools.itersExist = true;
}

void geomTriFaceIterPoolRelease(void) {
  if (!pools.itersExist) return;
  poolFreeAll(&pools.iterators);
  pools.itersExist = false;
}

void geomWorkStackPoolCreate(void) {
  if (pools.stackExists) return;
  poolInit(&pools.workNodes, sizeof(triWorkNode), 64);
  pools.stackExists = true;
}

void geomWorkStackPoolRelease(void) {
  if (!pools.stackExists) return;
  poolFreeAll(&pools.workNodes);
  pools.stackExists = false;
}

int geomTriRelease(void) {
  if (!pools.exist) return 0;
  poolFreeAll(&pools.vertices);
  poolFreeAll(&pools.records);
  poolFreeAll(&pools.faces);
  poolFreeAll(&pools.triangulations);
  pools.exist = false;
  // Each of these checks its own flag, so a side pool already released is passed over.
  geomTriFaceIterPoolRelease();
  geomWorkStackPoolRelease();
  return 1;
}
