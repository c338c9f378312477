// Polygons: triangles and planar quadrilaterals with optional per-vertex
// normals and texture coordinates, in one of eight layouts (each with its own
// pool in the model), with the plane and dominant axis cached. An operation
// that changes the layout replaces the record: holders store back the one it leaves.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"
#include "texorient.h"

QV_EXTERN_C_BEGIN

// Polygon flags.
enum {
  POLYGON_AXIS = 0x0003,        // dominant axis of the normal: 0 x, 1 y, 2 z
  POLYGON_TRIANGLE = 0x0004,
  POLYGON_NORMALS = 0x0008,     // per-vertex normals present
  POLYGON_UVS = 0x0010,         // per-vertex texture coordinates present
  POLYGON_LAYOUT = 0x001c,
  POLYGON_VERTEX_MAPPING = 0x0040,  // its own texture coordinates define the mapping
  POLYGON_LIT_TEXTURE = 0x0080,
  POLYGON_EXCLUDED = 0x0100,
  POLYGON_NO_SHADOW = 0x0200,
  POLYGON_NO_SHOOT = 0x0400,
  POLYGON_TEXTURE_MAPPED = 0x0800,  // the model's orientation hash holds its mapping
  POLYGON_TWO_SIDED = 0x1000,
  POLYGON_WINDOW = 0x2000,
  POLYGON_WINDOW2 = 0x4000,
  POLYGON_MARK = 0x8000,
  POLYGON_CARRIED = 0xf780,     // bits a copy into a new entity takes over
};

// The header; the vertex, normal and coordinate arrays follow in the same
// pool element, as the layout says (polygonVertices and friends find them).
struct polygon {
  uint16_t flags;
  float subdivision;  // meshing factor, 1.0 for a new polygon
  float plane[4];     // a, b, c, d of a x + b y + c z + d = 0; (a, b, c) the unit normal
};

// Bytes of a pool element of layout 0..7 (flags bits 2..4).
QV_API unsigned polygonLayoutSize(int layout);
// Layout number of a flags word.
QV_API int polygonLayoutOf(uint16_t flags);

// A polygon from the model's pool of its layout (count clamped to 3..4);
// subdivision 1; raises the polygon count. Null when memory runs out.
QV_API polygon *polygonAlloc(model *m, int vertexCount, int normals, int uvs);
// Copies a vertex (and, where the layout has them and they are given, its
// normal and coordinates); i outside 0..3, 3 on a triangle or a null position do nothing.
QV_API void polygonSetVertex(polygon *p, int i, const vec3 *position, const vec3 *normal,
                             const float *uvw);
// Drops a repeated vertex of a quadrilateral (re-laying it as a triangle),
// computes plane and axis, completes normals and coordinates; 0 for a null
// polygon or a triangle with a repeated vertex (left unchanged).
QV_API int polygonFinish(polygon **p, int normalsFromPlane, int uvwFromPositions);
// Returns a polygon to its pool (dropping its texture orientation); lowers the count.
QV_API void polygonFree(model *m, polygon *p);
// Attaches a polygon to an entity; 0 when the entity is null or has geometry.
QV_API int polygonSetGeometry(entity *e, polygon *p);
QV_API int polygonVertexCount(const polygon *p);
QV_API vec3 *polygonVertices(polygon *p);
QV_API vec3 *polygonNormals(polygon *p);
// Three floats (u, v, w) per vertex.
QV_API float *polygonUVs(polygon *p);
// A copy in the layout of newFlags (the count is not raised); null when memory runs out.
QV_API polygon *polygonCopyLayout(model *m, const polygon *p, uint16_t newFlags);
// Newell plane: the unit normal ((0, 0, 1) when degenerate) and d.
QV_API void polygonComputePlane(int count, const vec3 *vertices, vec3 *normal, float *d);
QV_API float polygonArea(polygon *p);
// 1 when the four plane terms are finite: a corner far out (1e30) makes
// them infinite or NaN, which no file can carry.
QV_API int polygonPlaneFinite(const polygon *p);
QV_API void polygonReverse(polygon *p);
QV_API void polygonFlip(polygon *p);
// Turns the front toward (away 0) or away from a point; 1 when flipped.
QV_API int polygonOrientToPoint(polygon *p, const vec3 *point, int away);
// polygonOrientToPoint with the layer's focus point; 0 without one.
QV_API int layerOrientToFocus(polygon *p, layer *l);
QV_API void polygonScale(polygon *p, float sx, float sy, float sz);
QV_API void polygonTranslate(polygon *p, const vec3 *v, int absolute);
QV_API void polygonSetSubdivision(polygon *p, float factor, int absolute);
QV_API void polygonSetTwoSided(polygon *p, int on);
QV_API void polygonSetExcluded(polygon *p, int on);
QV_API void polygonSetNoShadow(polygon *p, int on);
QV_API void polygonSetNoShoot(polygon *p, int on);
QV_API void polygonSetLitTexture(polygon *p, int on);
QV_API void polygonSetWindow(polygon *p, int on);
QV_API void polygonSetWindow2(polygon *p, int on);
QV_API void polygonSetVertexMapping(polygon *p, int on);
// Clears 0x8000 whatever the value.
QV_API void polygonClearMark(polygon *p, int value);
// What a texture orientation needs of the polygon: its plane normal and corners.
QV_API void polygonTexOrientShape(polygon *p, texOrientShape *shape);
// Ray test against the cached plane; 1 with t, hit and front updated on a hit nearer than *t.
QV_API int polygonIntersectRay(polygon *p, const vec3 *origin, const vec3 *direction, int cull,
                               float *t, vec3 *hit, int *front);
// Keeps the transformed vertex nearest to the point when nearer than *distance.
QV_API void polygonNearestVertex(polygon *p, const mat4 *matrix, const vec3 *point,
                                 float *distance, vec3 *vertex);
QV_API void polygonExtendExtents(polygon *p, model *m, const mat4 *matrix);
// Re-lay with or without per-vertex normals; *p becomes the new record.
QV_API void polygonAddNormals(model *m, polygon **p);
QV_API void polygonRemoveNormals(model *m, polygon **p);
// The text form; the texture orientation goes one tab deeper.
QV_API void polygonWriteAscii(FILE *f, polygon *p, texOrientHash *orientations,
                              const char *indent);
// Reads the text form (after "Polygon:") into a new polygon of the entity; 0 after parseError.
QV_API int polygonReadAscii(FILE *f, model *m, entity *e);

QV_EXTERN_C_END
