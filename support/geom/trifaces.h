// Face collection for the library's own use (not exported).
#pragma once

#include "geomtriangulate.h"

namespace qvgeom {

// Collects the faces as geomTriBuildFaceList does, and reports the fewest and
// the most edges of a face (1 << 30 and 0 when there is none); false when no memory is left.
bool collectFaces(triangulation *t, int &fewest, int &most);

}  // namespace qvgeom
