// Element drawing: the four dispatch tables (triangles, quadrilaterals,
// triangle strips, quad strips) whose entry is chosen by the low four bits
// of the display mode and which read the current pass, the vertex colour
// functions that turn a vertex's incident light into a cached packed display
// colour, the per-surface set-up, the text dump and the primitive counters.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// Edge codes say which edges the outline entries draw (edge i runs from
// vertex i to vertex i + 1). Triangle: 0 all, 1 strip 2-0-1, 2 strip 0-1-2,
// 3 strip 1-2-0, 4 edge 0-1, 5 edge 1-2, others none. Quadrilateral: 0 all,
// 1 3-0-1-2, 2 0-1-2-3, 3 1-2-3-0, 4 2-3-0-1, 5 3-0-1, 6 0-1-2, 7 1-2-3,
// 8 2-3-0, others none. Fill entries ignore the code.
// texCoords: (s, t) of each vertex in vertex order while the current surface
// is drawn textured, else null.
typedef void (*elemTriangleFn)(elementVertex *v0, elementVertex *v1, elementVertex *v2,
                               int edgeCode, const vec2 *texCoords);
typedef void (*elemQuadFn)(elementVertex *v0, elementVertex *v1, elementVertex *v2,
                           elementVertex *v3, int edgeCode, const vec2 *texCoords);
// Strips: n vertex pointers; nothing below 3 (triangles) or 4 (quads).
typedef void (*elemMeshFn)(elementVertex **vertices, int n, const vec2 *texCoords);
// A vertex colour function: the packed display colour of an incident colour.
typedef uint32_t (*elemColorFn)(const color *c);
// A colour hook of the second table (the vertex may be null).
typedef void (*elemColorHookFn)(const elementVertex *v);

enum { ELEM_TABLE_SIZE = 16, ELEM_COLOR_TABLE_SIZE = 12 };

// ---- The tables ----

// The entries at index 0..15 (mode & 15), null outside; a host or a test may
// put its own entry in (nothing outside the range).
QV_API elemTriangleFn elemGetTriangleEntry(int index);
QV_API void elemSetTriangleEntry(int index, elemTriangleFn entry);
QV_API elemQuadFn elemGetQuadEntry(int index);
QV_API void elemSetQuadEntry(int index, elemQuadFn entry);
QV_API elemMeshFn elemGetTriMeshEntry(int index);
QV_API void elemSetTriMeshEntry(int index, elemMeshFn entry);
QV_API elemMeshFn elemGetQuadMeshEntry(int index);
QV_API void elemSetQuadMeshEntry(int index, elemMeshFn entry);
// Vertex colour functions by mode & 15, and the colour hooks, at index
// 0..11; null outside.
QV_API elemColorFn elemGetColorFunction(int index);
QV_API void elemSetColorFunction(int index, elemColorFn fn);
QV_API elemColorHookFn elemGetColorHook(int index);
QV_API void elemSetColorHook(int index, elemColorHookFn hook);
// The vertex colour function in force (elemSelectColorFunction chooses it).
QV_API elemColorFn elemGetVertexColorFunction(void);
QV_API void elemSetVertexColorFunction(elemColorFn fn);
// Switches of the textured drawing read by elemTexturedColor: white while a
// lit-texture surface is drawn, overlay while an environment-mapped one is.
QV_API int elemGetWhiteSwitch(void);
QV_API void elemSetWhiteSwitch(int on);
QV_API int elemGetOverlaySwitch(void);
QV_API void elemSetOverlaySwitch(int on);

// ---- Dispatch by the current mode (no decimation) ----

QV_API void elemDrawTriangle(elementVertex *v0, elementVertex *v1, elementVertex *v2,
                             int edgeCode);
QV_API void elemDrawQuad(elementVertex *v0, elementVertex *v1, elementVertex *v2,
                         elementVertex *v3, int edgeCode);
QV_API void elemDrawTriMesh(elementVertex **vertices, int n);
QV_API void elemDrawQuadMesh(elementVertex **vertices, int n);
// The same for a primitive of the textured drawing, with edge code 0;
// texCoords holds (s, t) of each vertex in vertex order.
QV_API void elemDrawTexturedTriangle(elementVertex *const vertices[3], const vec2 *texCoords);
QV_API void elemDrawTexturedQuad(elementVertex *const vertices[4], const vec2 *texCoords);
QV_API void elemDrawTexturedTriMesh(elementVertex **vertices, int n, const vec2 *texCoords);
QV_API void elemDrawTexturedQuadMesh(elementVertex **vertices, int n, const vec2 *texCoords);

// ---- Per-surface state ----

// Prepares the drawing of one surface in the current pass (fill word,
// texturing, mask colour); 0 for a null surface, else 1.
QV_API int elemBeginSurface(solSurface *surface);
// Caches the surface's material colours for the colour functions.
QV_API void elemSetSurfaceColors(solSurface *surface);
// 1 while the surface set up last is drawn textured.
QV_API int elemSurfaceTextured(void);
// Drops the textured mark of the current surface (drawn plainly instead).
QV_API void elemClearSurfaceTextured(void);
// Forgets the texture bound last (every draw starts with this).
QV_API void elemForgetBoundTexture(void);

// ---- Vertex colours ----

// Computes and caches a vertex's display colour unless it is valid; null does nothing.
QV_API void displayVertexColor(elementVertex *v);
// The tone-mapped packed colour of an incident colour (never a 0 channel).
QV_API uint32_t displayColorOfVertex(const color *c);
// The packed colour of a vertex of a textured surface drawn without texture.
QV_API uint32_t elemTexturedVertexColor(const color *c);
// Sets the float RGBA GL colour of a vertex drawn with its texture.
QV_API void elemTexturedColor(const color *c);
// Chooses the vertex colour function from the mode (colour modes only).
QV_API void elemSelectColorFunction(void);
// Sets the GL colour from a vertex's packed display colour (hook entry 2).
QV_API void displaySetVertexColor(const elementVertex *v);
// Opaque black for null, else the tone-mapped colour limited to the
// maximum pixel value (and at least 0.9 per channel), alpha 255.
QV_API uint32_t displayPixelOfColor(const color *c);
// Draws that colour as one pixel at (x, y); nothing for null.
QV_API void displayDrawPixel(int16_t x, int16_t y, const color *c);

// ---- Model polygons through the tables ----

// Draws three or four vertices (vertices[3] null for a triangle) with edge
// code 0, after the decimation; in mode 167 hook 7 runs first.
QV_API void elemDrawPolygon(elementVertex *const vertices[4]);
// The same for the polygon of an entity (positions only); nothing unless
// the entity holds a polygon.
QV_API void elemDrawEntityPolygon(const entity *e);

// ---- Text dump and counters ----

// The stream the dump entry writes to; null: the entry only counts.
QV_API void elemSetDumpFile(FILE *stream);
// Counts of triangles, quadrilaterals, triangle strips and quad strips.
QV_API void elemSetDrawCounts(uint32_t triangles, uint32_t quads, uint32_t triMeshes,
                              uint32_t quadMeshes);
// Null pointers are skipped.
QV_API void elemGetDrawCounts(uint32_t *triangles, uint32_t *quads, uint32_t *triMeshes,
                              uint32_t *quadMeshes);

QV_EXTERN_C_END
