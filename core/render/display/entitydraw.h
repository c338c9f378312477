// Drawing of a prepared model's entities for the model display: polygons
// coloured from their material for the current pass, with back-face
// handling and the hidden-line tricks, block instances under their matrix;
// the highlight of selected entities, the marked blocks (block flag 0x80)
// and the marker cross at block base points.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Entity draw modes: what happens to a polygon facing away from the eye.
enum {
  ENTITY_DRAW_ALL = 0,        // no back-face test
  ENTITY_DRAW_CULL = 1,       // back faces skipped
  ENTITY_DRAW_BACK_COLOR = 2, // back faces drawn in the back-face colour
};

// Block flag of the marked blocks that drawInstance counts and draws.
enum { BLOCK_MARKED = 0x0080 };

// A highlight entity function: one entity with its inherited layer and selected flag.
typedef void (*drawEntityFunc)(entity *e, layer *inherited, int selected);

// ---- Model ----

// One entity in the current pass. The viewer matrix (16 floats, the inverse
// world-to-clip matrix; null: no back-face test) goes with the entity draw
// mode; layer and attr are the inherited ones. Null draws nothing.
QV_API void drawModelEntity(entity *e, const mat4 *viewer, int entityMode, layer *inherited,
                            attr *inheritedAttr);
// The entities of the instance's block under the instance matrix, the
// viewer matrix carried into block space (unchanged when the matrix is singular).
QV_API void drawModelInstance(instance *i, const mat4 *viewer, int entityMode, layer *l, attr *a);
// One untextured polygon in the current pass (decimated, coloured, back
// faces handled).
QV_API void drawModelPolygon(polygon *p, const mat4 *viewer, int entityMode, layer *l, attr *a);
// Sets the drawing colour of a material for the pass: 1 draw, 0 skip the
// polygon in this pass. Null: the current model's ".Default Attr", else white.
QV_API int drawSetAttrColor(attr *a);
// The GL colour with each of r, g, b clamped to 0..1, alpha as given.
QV_API void drawSetColorClamped(const float rgb[3], float alpha);
// The entries of the model-polygon table, over the polygon's 3 or 4 vertices.
QV_API void drawPolygonFilled(const vec3 *vertices);
QV_API void drawPolygonLoop(const vec3 *vertices);
QV_API void drawPolygonHidden(const vec3 *vertices);
QV_API void drawPolygonShadedMesh(const vec3 *vertices);

// ---- Highlight (inside the highlight bracket of lighticons.h) ----

// One entity in highlight style; drawBlockEntities skips entities that are
// neither selected nor hold a selection unless `selected` is set.
QV_API void drawBlockEntities(entity *e, layer *inherited, int selected);
QV_API void drawBlockEntitiesPicking(entity *e, layer *inherited, int selected);
// The two kinds of drawBlockEntities: a polygon (drawn only when selected)
// and an instance (its block through the highlight entity function).
QV_API void drawHighlightPolygon(entity *e, layer *inherited, int selected);
QV_API void drawHighlightInstance(entity *e, layer *inherited, int selected);
// Sets the function drawHighlightInstance applies to a block's entities.
QV_API void drawSetHighlight(drawEntityFunc function);

// ---- Marked blocks ----

// Draws (while the marked-block switch is on) and counts the instances of
// marked blocks below the entity; the count (0 on a hidden layer).
QV_API int drawInstance(entity *e, layer *inherited, int inheritedFlag);
QV_API int drawMarkedPolygon(entity *e, layer *inherited, int inheritedFlag);
QV_API int drawMarkedInstance(entity *e, layer *inherited, int inheritedFlag);

// ---- Marker ----

// A cross of size 1 at the point in the marker colour.
QV_API void drawMarker(const vec3 *point);
// Three lines of length 0.1 x size through the point along x, y and z in
// the colour of the highlight level (displaySetDrawColor); the GL colour is kept.
QV_API void drawCross(const vec3 *point, float size, int colorIndex);

QV_EXTERN_C_END
