// The pools of surfaces, patches and element nodes, and their counters.
#include <algorithm>
#include <atomic>

#include "mesh.h"
#include "meshtree.h"
#include "pool.h"
#include "qvmessage.h"

namespace {

// Root nodes come with their patches; refinement makes many more nodes
// below them, so those come from large blocks.
struct MeshPool {
  pool records;
  // Bytes per record, handed to poolInit and also reported in the error when a single allocation
  // fails.
  unsigned recordSize;
  int perBlock;
  // Live records, kept here beside the pool: every path that takes, returns or drops records has
  // to adjust it.
  int count;
};

MeshPool surfaces{{}, sizeof(solSurface), 16, 0};
MeshPool patches{{}, sizeof(solPatch), 16, 0};
MeshPool rootNodes{{}, sizeof(solElement), 16, 0};
MeshPool subNodes{{}, sizeof(solElement), 512, 0};

MeshPool *const kAll[] = {&surfaces, &patches, &rootNodes, &subNodes};
// Stays true once set: meshPoolsEnd frees the blocks but leaves the pools initialised, so later
// allocations can go straight on.
bool poolsReady = false;
// Splits may make nodes on several threads.
std::atomic<uint64_t> changes{0};

void ensurePools() {
  if (poolsReady) return;
  for (MeshPool *p : kAll) poolInit(&p->records, p->recordSize, p->perBlock);
  poolsReady = true;
}

void *allocRun(MeshPool &p, int count) {
  if (count < 1) return nullptr;
  ensurePools();
  void *run = poolAllocArray(&p.records, count);
  if (run) p.count += count;
  // Noted even when the pool gave nothing; a needless step only makes kept figures be taken again.
  meshNoteChange();
  return run;
}

void release(MeshPool &p, void *record) {
  // Nothing is counted down for a null record, or before the pools exist.
  if (!record || !poolsReady) return;
  poolFree(&p.records, record);
  --p.count;
  meshNoteChange();
}

}  // namespace

// Relaxed order is enough: no increment is lost between threads, and the number is not used to
// publish other data.
void meshNoteChange(void) { changes.fetch_add(1, std::memory_order_relaxed); }

uint64_t meshChangeCount(void) { return changes.load(std::memory_order_relaxed); }

void meshPoolsBegin(void) {
  meshNoteChange();
  if (!poolsReady)
    ensurePools();
  else
    for (MeshPool *p : kAll) poolFreeAll(&p->records);
  // poolFreeAll drops the records without passing through release, so the counts are cleared by
  // hand.
  for (MeshPool *p : kAll) p->count = 0;
}

void meshPoolsEnd(void) {
  meshNoteChange();
  for (MeshPool *p : kAll) {
    if (poolsReady) poolFreeAll(&p->records);
    p->count = 0;
  }
}

void meshNodesReset(void) {
  meshNoteChange();
  // Root nodes are not touched, so an inner root must be made a leaf again, as meshResetRoot does,
  // before its tree is walked.
  if (poolsReady) poolFreeAll(&subNodes.records);
  subNodes.count = 0;
}

int meshPoolsMemSize(void) {
  if (!poolsReady) return 0;
  unsigned bytes = 0;
  for (MeshPool *p : kAll) bytes += poolMemSize(&p->records);
  return static_cast<int>(bytes);
}

double meshPoolsEstimate(double nodeEstimate) {
  // With no pools yet, the estimate consists of the expected nodes alone.
  if (!poolsReady) return nodeEstimate * double(sizeof(solElement));
  double held = double(poolMemSize(&surfaces.records)) + double(poolMemSize(&patches.records));
  double nodes =
      double(poolMemSize(&rootNodes.records)) + double(poolMemSize(&subNodes.records));
  // The estimate stands for root and subdivision nodes together, so the larger figure is taken,
  // not the sum: with room held for 600 records, an estimate of 1000 counts as 1000 and one of 400
  // as 600.
  return held + std::max(nodes, nodeEstimate * double(sizeof(solElement)));
}

solSurface *meshAllocSurfaces(int count) {
  return static_cast<solSurface *>(allocRun(surfaces, count));
}
solPatch *meshAllocPatches(int count) { return static_cast<solPatch *>(allocRun(patches, count)); }
solElement *meshAllocRootNodes(int count) {
  return static_cast<solElement *>(allocRun(rootNodes, count));
}
solElement *meshAllocNodes(int count) { return static_cast<solElement *>(allocRun(subNodes, count)); }

int surfListSurfaceCount(void) { return surfaces.count; }
int surfListPatchCount(void) { return patches.count; }
int surfListNodeCount(void) { return rootNodes.count + subNodes.count; }
int meshRootNodeCount(void) { return rootNodes.count; }
int meshSubNodeCount(void) { return subNodes.count; }

// ---- One record at a time, for creation and destruction ----

namespace {

// Unlike allocRun, this records the error itself, and it moves the change number only when a
// record was obtained.
void *allocOne(MeshPool &p) {
  ensurePools();
  void *record = poolAlloc(&p.records);
  if (!record) {
    messageSetLastError("qvmsg", 4912, static_cast<int>(p.recordSize));
    return nullptr;
  }
  ++p.count;
  meshNoteChange();
  return record;
}

}  // namespace

solSurface *meshNewSurface() { return static_cast<solSurface *>(allocOne(surfaces)); }
solPatch *meshNewPatch() { return static_cast<solPatch *>(allocOne(patches)); }
solElement *meshNewRootNode() { return static_cast<solElement *>(allocOne(rootNodes)); }
solElement *meshNewNode() { return static_cast<solElement *>(allocOne(subNodes)); }

void meshFreeSurface(solSurface *surface) { release(surfaces, surface); }
void meshFreePatch(solPatch *patch) { release(patches, patch); }
void meshFreeRootNode(solElement *root) { release(rootNodes, root); }
void meshFreeNode(solElement *node) { release(subNodes, node); }
