// The solution API: the one door through which the programs, the plug-ins,
// the rendering modules and the scene database reach the radiosity
// solution. There is one solution per process; the API creates and frees
// it, reads and writes it, runs the progressive-refinement loop, answers
// statistics and colour queries, exposes the solution's tables and search
// paths, creates and edits lights and surfaces, and forwards ray tracing and
// selection to the modules that do the work. Most entries are thin
// forwarders to those modules.
#pragma once

#include <cstdint>

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// ---- Building the mesh ----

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

QV_EXTERN_C_END
