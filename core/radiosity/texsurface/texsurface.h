// Textures on solution surfaces: a surface's own texture orientation (its
// record from the process-wide pool of texorientstore.h, marked by
// SURF_HAS_ORIENT), its record in solution files, and the texture of the
// surface's material at a point. The mapping itself is texorient.h's and
// the lookups texturelookup.h's; this is where a surface becomes their
// shape and material.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "solmesh.h"
#include "texorient.h"

QV_EXTERN_C_BEGIN

// ---- Orientation of a surface ----

// Fills the record's flags and points and derives its frame for the
// surface; the record (null for a null record).
QV_API textureOrientation *texOrientSet(textureOrientation *record, const solSurface *surface,
                                        uint16_t flags, const vec3 *v0, const vec3 *v1,
                                        const vec3 *v2);
// Copies the record into the surface's own (taken from the pool when it has
// none) and sets SURF_HAS_ORIENT; the surface's record, null for a null
// surface or record, or after messageSetLastError when memory ran out.
QV_API textureOrientation *texOrientAttach(solSurface *surface, const textureOrientation *record);
// Returns the surface's record to the pool; the surface has none after.
QV_API void texOrientDetach(solSurface *surface);
// The surface's record, or null.
QV_API textureOrientation *texOrientOf(const solSurface *surface);
// The surface's record; when it has none, its default is attached first.
// Null for a null surface, or after messageSetLastError when memory ran out.
QV_API textureOrientation *texOrientOfSurface(solSurface *surface);
// Derives the record's frame from its points, fitted over the corners of
// every patch of the surface for the axes whose wrap mode is fit.
QV_API void texOrientDerive(textureOrientation *record, const solSurface *surface);
// The default orientation of the surface (per-vertex with SURF_UVS, else
// planar on the plane normal's dominant axis, both axes fitted), derived.
QV_API void texOrientDefaultForSurface(textureOrientation *record, const solSurface *surface);

// ---- Solution files ----

// Tells the reader the version of the solution file being read (the
// newest, 11, until told otherwise).
QV_API void texOrientSetSolutionVersion(int version);
QV_API int texOrientGetSolutionVersion(void);
// Writes the 40-byte record of a surface with SURF_HAS_ORIENT; a surface
// with the flag and no record loses the flag. 1, or 0 when a write failed.
QV_API int texOrientWrite(FILE *stream, solSurface *surface);
// For a surface with SURF_HAS_ORIENT reads the record of the file's version
// (36 bytes before version 9), attaches it and derives it. After attribute
// tables older than version 7, a record without flag 0x800 clears the tile
// size of the surface's material. 1, or 0 on a short read (or after
// messageSetLastError when memory ran out).
QV_API int texOrientRead(FILE *stream, solSurface *surface);

// ---- Texture at a point ----

// The texture of the surface's material at the point (mapped by the
// surface's orientation, attached by default when missing; uv supplies
// per-vertex coordinates and receives those used), with the footprint of a
// world-space size, mixed into the colour by the material's flags; alpha
// receives the texel's alpha (1 until then). trilinear filters within and
// between levels whatever the texture's filters. 1, or 0 with the colour
// unchanged when the material has no texture, the point gets none, or the
// image cannot be loaded.
QV_API int textureColorAt(const solSurface *surface, const vec3 *point, float size, int trilinear,
                          color *colour, vec2 *uv, float *alpha);
// The filtered texel colour at the point, not mixed; 1 or 0 as above.
QV_API int textureTexelAt(const solSurface *surface, const vec3 *point, float size, color *colour,
                          vec2 *uv, float *alpha);

QV_EXTERN_C_END
