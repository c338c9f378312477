// Cutting one face along a constrained Delaunay triangulation of its
// corners (not exported; step 2 of the triangulation uses it on large faces).
#pragma once

#include "geomtriangulate.h"

namespace qvgeom {

enum class CdtCut {
  Done,      // the face is cut into triangles
  Partly,    // some ears are cut; *rest is an edge of what is left
  Declined,  // a case the plan does not take (touching loops, a corner on an edge): nothing cut
  NoMemory,  // the quad-edge pool ran out; what was cut stays
};

// Plans the triangles of the face left of e in flat arrays, then cuts them
// off the quad-edge face as ears, leaves of the plan's dual tree first.
CdtCut cutFaceByDelaunay(triangulation *t, qeEdge *e, qeEdge **rest);

}  // namespace qvgeom
