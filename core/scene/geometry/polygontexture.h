// Texture mapping of polygons: the orientation operations in terms of
// polygon records.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvapi.h"
#include "scenetypes.h"
#include "texorient.h"
#include "texorientstore.h"
#include "texture.h"
#include "texturetable.h"

QV_EXTERN_C_BEGIN

// Derives the record's frame for the polygon and fits it over its vertices.
QV_API void texOrientDerivePolygon(textureOrientation *record, polygon *p);
// Fills the record's flags and points, then derives it; the record (null for null).
QV_API textureOrientation *texOrientSetForPolygon(textureOrientation *record, polygon *p,
                                                  uint16_t flags, const vec3 *v0, const vec3 *v1,
                                                  const vec3 *v2);
// The default orientation of the polygon, derived.
QV_API void texOrientDefaultForPolygon(textureOrientation *record, polygon *p);
// Files before version 5 carry two points: the third is v0 + N x (v1 - v0)
// with N the polygon's normal.
QV_API void texOrientRebuildThirdPoint(textureOrientation *record, polygon *p);
// Derives the caller's record for the polygon and stores a copy under it.
QV_API void texOrientHashSet(texOrientHash *hash, polygon *p, textureOrientation *record);
// The polygon's record; when it has none, its default is stored and the
// polygon marked texture-mapped. Null when memory runs out.
QV_API textureOrientation *texOrientHashOfPolygon(texOrientHash *hash, polygon *p);
// Writes the polygon's text block (only for a texture-mapped polygon; one
// whose entry is missing loses the mark). 1.
QV_API int texOrientWriteAscii(FILE *stream, texOrientHash *hash, polygon *p, const char *prefix);
// Reads a text block for the preparation file being read (its version
// decides whether v2 is stored). 1, or 0 after a reported syntax error.
QV_API int texOrientReadAscii(FILE *stream, textureOrientation *record);

QV_EXTERN_C_END
