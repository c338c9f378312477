// The overlap finder: splits the working polygons of the solution set-up
// along the planes of the polygons that touch them, so that the lines where
// surfaces meet (a wall standing on a floor) become polygon edges. A
// bounding-box hierarchy over the polygons finds the pairs to test; the
// statistics of a run go to the standard error stream.
#pragma once

#include "qvapi.h"
#include "setup_private.h"

QV_EXTERN_C_BEGIN

// A new list of pieces: every polygon of the list cut by the plane of each
// polygon that touches its plane within eps. The pieces come from the
// set-up's working-polygon pool, which must exist (a set-up in progress,
// or overlapPolygonsBegin); the input polygons are left as they are. Null
// for a null list; the list itself when it is empty or the hierarchy cannot
// be allocated ("Cannot build hierarchy" on the standard error stream).
QV_API setup::meshInitPolygon *overlapSplitPolygons(setup::meshInitPolygon *list, float eps);

// Open and release the working-polygon pool for a caller outside a set-up
// (not while one runs): every piece goes with the release.
QV_API void overlapPolygonsBegin(void);
QV_API void overlapPolygonsEnd(void);

QV_EXTERN_C_END
