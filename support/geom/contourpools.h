// The contour library's pools (not exported): created together on first use.
#pragma once

#include "geomcontour.h"

namespace qvgeom {

// Creates the pools when they do not exist yet. The allocators create them
// too; a record freed after geomContourRelease belongs to no pool and is dropped.
void contourPoolsEnsure();
contourVertex *contourVertexAlloc();
void contourVertexFree(contourVertex *v);
contourLoop *contourLoopAlloc();
void contourLoopFree(contourLoop *loop);
contour *contourRecordAlloc();
void contourRecordFree(contour *c);
contourIter *contourIterAlloc();
void contourIterFree(contourIter *it);

}  // namespace qvgeom
