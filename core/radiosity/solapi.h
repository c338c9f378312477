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
#include <cstdio>

#include "geomtypes.h"
#include "pathlist.h"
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

// ---- Windows ----

// On: the surface's window light becomes an opening or not by the value,
// or the surface gets a new pending window light with it; 1, or 0 after
// messageSetLastError when none can be had. Off: the surface's window
// lights go (lightListsRemoveWindows) and its result is returned. Either
// way the occluder trees by class are marked for rebuilding. 0 for null.
QV_API int solSurfaceSetWindow(solSurface *surface, int on, int value);

// ---- File names and search paths ----

// The name of the solution file to read / write (a copy; null for none).
// The names are kept whole, whatever their length.
QV_API void solSetReadName(const char *name);
QV_API const char *solGetReadName(void);
QV_API void solSetWriteName(const char *name);
QV_API const char *solGetWriteName(void);
// The solution's search lists for photometric files and textures, owned by
// the solution (empty until set; null only when memory ran out).
QV_API pathList *solGetLidPathList(void);
QV_API pathList *solGetTexturePathList(void);
// Replace the contents of the solution's list by a copy of the given one;
// the caller keeps its list. Null changes nothing.
QV_API void solSetLidPathList(const pathList *list);
QV_API void solSetTexturePathList(const pathList *list);

// ---- Sections of preparation files ----

// The processing defaults in the key/value form (defaultsWriteAscii); 1, or
// 0 when the stream reports an error.
QV_API int solWriteDefaultsAscii(FILE *stream);
// Reads the defaults section (defaultsReadAscii; with pathsOnly only the
// search lists are applied); 1, or 0 after its message 12897.
QV_API int solReadDefaultsAscii(FILE *stream, int pathsOnly);
// The natural-light settings in their text form (natLightWriteAscii /
// natLightReadAscii); 1, or 0 after a failed write or a reported syntax error.
QV_API int solWriteNaturalLightAscii(FILE *stream);
QV_API int solReadNaturalLightAscii(FILE *stream);

QV_EXTERN_C_END
