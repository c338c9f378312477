// Receiver refinement: while a light is shot onto a surface, its patches'
// element trees are walked level by level with refinement records that know
// their neighbours, the light is evaluated at element corners, and an
// element is split where it is too large or the light changes sharply
// across it, keeping neighbouring elements within one level of each other
// and sharing their mid-edge vertices. Older subdivisions that this shot
// does not visit receive its light by interpolation. The settings that
// steer it are receiver.h.
#pragma once

#include <cstdint>

#include "light.h"
#include "qvapi.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// The deepest level a split makes, whatever the settings: 4^12 (about 16.7
// million) elements under one patch. A leaf there is not split further;
// the first time this happens after refineReset a warning says so.
enum { REFINE_MAX_LEVEL = 12 };
// The mesh grows until it costs its memory budget (meshbudget.h); from
// then on no leaf is split, within a shot as between shots, and the first
// time after refineReset a warning tells the element count and the budget.

typedef struct refineRecord refineRecord;

// Before each shot, on the thread that starts it: the budget (taken once
// after refineReset) and whether the mesh still has room to grow.
QV_API void refineShotBegin(void);
// 1 once the mesh reached its budget or memory ran out during a split.
QV_API int refineMeshFull(void);
// Bytes an element split off costs: its node, its share of the new
// vertices and of their shot references, and the record a shot walks it with.
QV_API double refineBytesPerElement(void);
// Subdivision nodes the budget leaves room for: splits that make no more
// than this many together all succeed, whatever their order; 0 once full.
QV_API double refineRoomLeft(void);
// The most subdivision nodes a shot can add to the surface under the
// settings in force: its trees made whole down to the deepest level any of
// its patches may split to (coarser neighbours are split along), less the
// nodes they hold there when `countHeld` (a walk of the trees). 0 when no
// leaf may split.
QV_API double refineMostNewNodes(const solSurface *surface, int countHeld);

// What lies across an element edge, in the records of this shot.
enum {
  REFINE_EDGE_NONE = 0,     // no neighbour
  REFINE_EDGE_FINER = 1,    // the neighbour side is split: two records along the edge
  REFINE_EDGE_SAME = 2,     // a record of the same level
  REFINE_EDGE_COARSER = 3,  // a record one level up, not split yet
};

// Edge i runs from corner i to corner (i + 1) mod n.
typedef struct refineEdge {
  int32_t kind;                  // REFINE_EDGE_...
  refineRecord *neighbour[2];    // FINER: the two records along the edge, in this edge's order
  uint16_t neighbourEdge[2];     // their edge index facing this one
} refineEdge;

// One element as this shot sees it; every record of the surface being
// shot is on one list.
struct refineRecord {
  solElement *node;     // null only while a split is making it
  int32_t active;       // 1 until the record is split
  float size;           // the patch's longest edge at the root, halved per level
  float resolution;     // the patch's
  int32_t level;        // 0 at the patch's root, one more per split
  refineEdge edges[4];
  refineRecord *next;
};

// ---- Pools ----

// Frees the work lists, then refineListBegin.
QV_API void refineBegin(void);
// refineListBegin, then refineBegin.
QV_API void refineReset(void);
// Returns every record to its pool (blocks kept) and empties the work lists.
QV_API void refineClear(void);
// Frees the blocks of both pools.
QV_API void refineEnd(void);
// Bytes of the record pool and the work lists.
QV_API int refineMemSize(void);
// Makes the calling thread's refinement state (its record pool and work
// lists), so that a thread's first shot takes nothing outside the memory
// reserve; 0 when memory ran out.
QV_API int refineThreadStateMake(void);

// ---- Record list ----

// First call: creates the record pool; later calls free its blocks. The
// list is empty.
QV_API void refineListBegin(void);
// The same call as refineListBegin.
QV_API void refineListRestart(void);
// Frees the record pool's blocks; the list is empty.
QV_API void refineListReset(void);
// Returns every record to the pool; the list is empty.
QV_API void refineListEnd(void);
// A new active record with no neighbours at the head of the list; null
// after messageSetLastError when memory ran out.
QV_API refineRecord *refineListAdd(solElement *node, float size, float resolution);
// Interpolates this shot's vertex contributions into the older subtree of
// every record still active, then returns every record to the pool.
QV_API void refineListFlush(void);
// Bytes of the record pool.
QV_API int refineListMemSize(void);

// ---- Shooting a surface ----

// Evaluates the light at the corners of the surface's elements (each vertex
// gets a shot reference holding this shot's contribution), splitting
// elements by size and contrast, level by level. Nonzero when the abort
// callback stopped it or memory ran out: the references made so far are
// left for the caller to drop. Splits and values do not depend on the
// threads that evaluate (refineSetPointThreads).
QV_API int refineShootSurface(light *l, solSurface *surface, shooterPair *pair);
// Counts one element evaluation (or one point of a large receiver) of the
// calling thread; on its every 24th asks the abort callback (with 1, one
// thread at a time) and sets the aborted flag when it answers nonzero. The
// aborted flag.
QV_API int refinePollAbort(void);
// Leaves split by refinement since the process started.
QV_API int refineSplitCount(void);
// Leaves split by the calling thread since it started.
QV_API int refineSplitCountHere(void);

QV_EXTERN_C_END
