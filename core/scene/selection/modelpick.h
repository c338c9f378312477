// Picking: the entity under a screen point, or the lamp socket nearest to
// it, found through every instance transform. The screen matrix maps model
// coordinates to normalised screen coordinates, depth -1 at the near plane
// and 1 at the far one. Both fill the hierarchy path with the chain found.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// 1 when a polygon on a visible layer lies under (x, y): the path holds the
// nearest one's chain (level 0), *hit its model point and *front whether
// its front faces the eye. 0 when nothing is hit (the path reset, *hit the
// point under (x, y) at depth 0 with z set to 0). With cull, back faces of
// one-sided polygons are passed over. Only the top selection set is tried
// when one is pushed.
QV_API int modelPickEntity(model *m, const mat4 *screen, float x, float y, int cull, vec3 *hit,
                           int *front);
// 1 when some instance's block holds a lamp socket: the path ends at the
// instance whose socket is nearest to (x, y) on the screen, *lamp is the
// lamp instance that lights it (null when none does) and *level the path
// level where it was found (-1 without one). 0 when there is no socket.
QV_API int modelPickLampSocket(model *m, const mat4 *screen, float x, float y, int *level,
                               lampInstance **lamp);

QV_EXTERN_C_END
