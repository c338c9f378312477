// The triangulation's pools (not exported). The allocators create the pools
// when needed; a record freed after geomTriRelease belongs to no pool and is dropped.
#pragma once

#include "geomtriangulate.h"

namespace qvgeom {

void triPoolsEnsure();
triVertex *triVertexAlloc();
void triVertexFree(triVertex *v);
qeRecord *qeRecordAlloc();
void qeRecordFree(qeRecord *r);
triFaceNode *triFaceNodeAlloc();
void triFaceNodeFree(triFaceNode *f);
triangulation *triRecordAlloc();
void triRecordFree(triangulation *t);
triFaceIter *triFaceIterAlloc();
void triFaceIterFree(triFaceIter *it);
triWorkNode *triWorkNodeAlloc();
void triWorkNodeFree(triWorkNode *n);

}  // namespace qvgeom
