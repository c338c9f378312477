// The solution API's entries that build the mesh of a solution: vertices,
// surfaces and patches, texture orientations and window lights.
#pragma once

#include <cstdint>

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// A patch-corner vertex (vertexNew): the normal and the texture
// coordinates may be null. Null after messageSetLastError when memory ran out.
QV_API elementVertex *solNewVertex(const vec3 *position, const vec3 *normal,
                                   const vec3 *texCoords);
// A new surface on the plane normal . p + offset = 0 with the flags ORed
// in, appended to the surface list; null after messageSetLastError when
// memory ran out.
QV_API solSurface *solAddSurface(uint16_t flags, const vec3 *normal, float offset, attr *a,
                                 layer *l);
// A patch of the surface over three corners (c4 null) or four (patchCreate);
// null when a corner is missing or repeated, or after messageSetLastError
// when memory ran out.
QV_API solPatch *solAddPatch(solSurface *surface, elementVertex *c1, elementVertex *c2,
                             elementVertex *c3, elementVertex *c4, float resolution);
// Stores the patches across the patch's edges 0..3 (patchSetNeighbours).
QV_API void solSetPatchNeighbours(solPatch *patch, solPatch *n0, solPatch *n1, solPatch *n2,
                                  solPatch *n3);
// Gives the surface its own texture orientation from the three points with
// the flags ORed with 1. 1; 0 for a null surface or point, or after
// messageSetLastError when memory ran out.
QV_API int solSurfaceSetTextureOrientation(solSurface *surface, const vec3 *v0, const vec3 *v1,
                                           const vec3 *v2, uint16_t flags);

// On: the surface's window light becomes an opening or not by the value,
// or the surface gets a new pending window light with it; 1, or 0 after
// messageSetLastError when none can be had. Off: the surface's window
// lights go (lightListsRemoveWindows) and its result is returned. Either
// way the occluder trees by class are marked for rebuilding. 0 for null.
QV_API int solSurfaceSetWindow(solSurface *surface, int on, int value);

QV_EXTERN_C_END
