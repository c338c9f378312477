// Texture orientations: how a texture is laid onto a surface (a planar,
// cylindrical or spherical projection defined by three points, per-vertex
// coordinates, or the reflection of the view), how coordinates outside
// 0 .. 1 are treated along each axis, and the texture-space footprint of a
// world-space size.
//
// Polygons and solution surfaces reach these operations through a
// texOrientShape: their plane normal, their corner points and whether they
// carry per-vertex texture coordinates.
#pragma once

#include <cstdint>

#include "geomtypes.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Flags: the projection kind, the wrap modes of u and v, and the mark of a
// polygon whose orientation block was missing from its file.
enum {
  TEXORIENT_KIND_MASK = 0x700,
  TEXORIENT_PLANAR = 0x000,  // 0x500 .. 0x700 are planar as well
  TEXORIENT_PER_VERTEX = 0x100,
  TEXORIENT_CYLINDRICAL = 0x200,
  TEXORIENT_SPHERICAL = 0x300,
  TEXORIENT_ENVIRONMENT = 0x400,
  TEXORIENT_U_WRAP_SHIFT = 3,
  TEXORIENT_V_WRAP_SHIFT = 5,
  TEXORIENT_MISSING = 0x8000,
  TEXORIENT_DEFAULT_FLAGS = 0x78,  // planar, both axes fitted
};

// Wrap modes.
enum {
  TEXORIENT_REPEAT = 0,
  TEXORIENT_MIRROR = 1,
  TEXORIENT_CLAMP = 2,  // outside 0 .. 1 there is no texture
  TEXORIENT_FIT = 3,    // stretched over the surface's extent, then repeated
};

typedef struct textureOrientation {
  uint16_t flags;      // kind and wrap modes; other bits are carried unchanged
  vec3 v0, v1, v2;     // defining points, world coordinates
  vec3 a, b, c;        // derived axes
  vec3 origin;         // derived origin
  float gradient;      // derived: texture coordinate per unit of world length
  float lengthA;       // derived lengths (planar: |v1 - v0| and |v2 - v0|;
  float lengthB;       //   cylindrical: lengthB the axis length)
} textureOrientation;

// What an orientation needs of the polygon or surface it maps.
typedef struct texOrientShape {
  vec3 normal;          // unit plane normal
  const vec3 *points;   // a polygon's 3 or 4 vertices, or a surface's patch corners
  int pointCount;
  int perVertex;        // the shape carries per-vertex texture coordinates
} texOrientShape;

// Derives the axes, origin and lengths for the record's kind from the
// points o, p, q; 1, or 0 when they give no usable frame (coincident or
// collinear points, or non-finite values).
QV_API int texOrientFrameFromPoints(const vec3 *o, const vec3 *p, const vec3 *q,
                                    textureOrientation *record);
// The frame from the record's points, fitted over the shape's points for
// the axes whose wrap mode is fit; when the points give no usable frame,
// the record becomes the shape's default orientation. A null shape fits
// nothing and keeps the record as it is.
QV_API void texOrientDeriveShape(textureOrientation *record, const texOrientShape *shape);
// Fills the record's flags and points and derives it for the shape; the
// record (null for null).
QV_API textureOrientation *texOrientSetForShape(textureOrientation *record,
                                                const texOrientShape *shape, uint16_t flags,
                                                const vec3 *v0, const vec3 *v1, const vec3 *v2);
// Reads the flags and points; any output may be null; nothing for null.
QV_API void texOrientGet(const textureOrientation *record, uint16_t *flags, vec3 *v0, vec3 *v1,
                         vec3 *v2);
// The shape's default orientation, derived: per-vertex when the shape has
// per-vertex coordinates, else planar with both axes fitted, its axes
// chosen by the normal's dominant axis.
QV_API void texOrientDefaultForShape(textureOrientation *record, const texOrientShape *shape);
// The unwrapped texture coordinates of a point (environment mapping uses
// the eye point and the unit normal); tileSize, when not null, is the
// real-world size of one repeat. 1, or 0 when they are not finite.
// Per-vertex records leave uv as the caller supplied it.
QV_API int texOrientCoords(const vec3 *point, vec2 *uv, const textureOrientation *record,
                           const vec3 *eye, const vec3 *normal, const vec2 *tileSize);
// The coordinates with the wrap modes applied (uv supplies per-vertex
// coordinates); 1, or 0 when there is no texture at the point (clamped
// outside, environment mapping, or not finite).
QV_API int texOrientMapPoint(const vec3 *point, vec2 *uv, const textureOrientation *record,
                             const vec2 *tileSize);
// Applies one wrap mode to the coordinate; 0 when it falls outside a
// clamped range (the coordinate is then unchanged), else 1.
QV_API int texOrientWrap(float *coordinate, int mode);
// The texture-space extent of a world-space size at the point; 0 for null.
QV_API float texOrientFootprint(const textureOrientation *record, float size, const vec3 *point);
// +-1, +-2, +-3 for the axis of the normal's largest component, signed by
// it (0 counts as positive; ties go to the later axis).
QV_API int texOrientDominantAxis(const vec3 *normal);

QV_EXTERN_C_END
