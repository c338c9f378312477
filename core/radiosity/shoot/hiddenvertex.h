// Hidden vertices: element corners that no light can reach because other
// geometry stands on them, inside a closed object standing on the surface
// or in a slot behind a surface that faces back at them, narrow beside the
// element (furniture on a floor or against a wall). Left as they are, such
// corners darken the visible part of every element they belong to, a smear
// beyond the furniture as wide as an element. A shot therefore gives a
// hidden corner of a partly hidden element the mean light of that
// element's visible corners; the element's unshot power is still gathered
// from the corners as evaluated, so the energy that goes on does not change.
#pragma once

#include "qvapi.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// The answer of the cover test is kept in elementVertex.displayFlags beside
// VERTEX_DISPLAY_VALID: a bit that says it is known, and a 13-bit code in
// the top bits (0 inside, else the cover's height in millimetres, rounded
// up; the largest code for none).
enum {
  VERTEX_COVER_KNOWN = 0x2,
  VERTEX_COVER_SHIFT = 3,
};

// What hiddenVertexCover returns for a vertex that nothing covers.
#define HIDDEN_NOT_COVERED 1e30f

// How a vertex of the surface is covered: 0 when it lies inside something
// (the rays along its normal and leaving it at a grazing 75 degrees along
// the surface all meet the back of an opaque surface first); else the
// height above it of the opaque surface whose front the ray along its
// normal meets first, when that is below 8 m; else HIDDEN_NOT_COVERED. Kept
// on the vertex until the occluder trees are rebuilt. HIDDEN_NOT_COVERED
// for a null argument or without the opaque occluder tree.
QV_API float hiddenVertexCover(const solSurface *surface, elementVertex *v);
// 1 when the vertex counts as hidden at a corner of an element of the size
// (longest edge): inside, or covered no higher than a quarter of the size.
QV_API int hiddenVertexTest(const solSurface *surface, elementVertex *v, float elementSize);
// For the shot in progress on the surface (every leaf corner holds its
// reference): the reference of each hidden corner of a leaf that also has
// visible corners becomes the mean of those visible corners' references,
// over all such leaves. Nothing changes on a surface without hidden corners.
QV_API void hiddenVerticesFill(const solSurface *surface);
// Drops the kept answers once the occluders changed; a shot calls it before
// its receivers are lit side by side, so that no thread walks every surface.
void hiddenVerticesRefresh(void);

QV_EXTERN_C_END
