// Hidden vertices: element corners that no light can reach because other
// geometry stands on them, inside a closed object standing on the surface
// (with or without a bottom face) or in a slot behind a surface that faces
// back at them, narrow beside the element (furniture on a floor or against
// a wall). Left as they are, such corners darken the visible part of every
// element they belong to, a smear beyond the furniture as wide as an
// element. Given a lit value, they brighten the shade that furniture often
// casts beside itself. A shot therefore evaluates its light on each edge
// from a hidden corner to a visible one, where the edge comes out from
// under the furniture; when on every such edge that light is at least
// three quarters of the visible corner's (nothing shades the surface
// beside the furniture), the hidden corner takes its mean, else it keeps
// its own. The element's unshot power is still gathered from the corners
// as evaluated, so the energy that goes on does not change.
#pragma once

#include "light.h"
#include "qvapi.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// The answer of the cover test is kept in elementVertex.displayFlags beside
// VERTEX_DISPLAY_VALID: a bit that says it is known, and a 12-bit code in
// the top bits (0 inside, else the cover's height in units of 2 mm, rounded
// up; the largest code for none). VERTEX_BESIDE_DECIDED and _TAKEN
// (solmesh.h) keep whether a hidden corner takes the light beside the
// furniture, decided by the first shot that brings light there, so that
// every later shot (a deleted light's negative one too) does the same; the
// solution file keeps them.
enum {
  VERTEX_COVER_KNOWN = 0x2,
  VERTEX_COVER_SHIFT = 4,
};

// What hiddenVertexCover returns for a vertex that nothing covers.
#define HIDDEN_NOT_COVERED 1e30f

// How a vertex of the surface is covered: 0 when it lies inside something
// (the rays along its normal and leaving it at a grazing 75 degrees along
// the surface all meet the back of an opaque surface first, or the front of
// one that is itself under the back of a surface, as the floor inside a
// cabinet without a bottom); else the
// height above it of the opaque surface whose front the ray along its
// normal meets first, when that is below 8 m; else HIDDEN_NOT_COVERED. Kept
// on the vertex until the occluder trees are rebuilt. HIDDEN_NOT_COVERED
// for a null argument or without the opaque occluder tree.
QV_API float hiddenVertexCover(const solSurface *surface, elementVertex *v);
// 1 when the vertex counts as hidden at a corner of an element of the size
// (longest edge): inside, or covered no higher than a quarter of the size.
QV_API int hiddenVertexTest(const solSurface *surface, elementVertex *v, float elementSize);
// Drops the kept answers once the occluders changed; a shot calls it before
// its receivers are lit side by side, so that no thread walks every surface.
void hiddenVerticesRefresh(void);

// What a solution file keeps of a corner's decision: none yet, decided to
// keep its own light, decided to take the light beside the cover.
enum {
  HIDDEN_UNDECIDED = 0,
  HIDDEN_KEEPS_OWN = 1,
  HIDDEN_TAKES_BESIDE = 3,
};
// The vertex's decision (HIDDEN_UNDECIDED for null).
QV_API int hiddenVertexDecision(const elementVertex *v);
// Gives the vertex a decision read back; another value than the three
// leaves it undecided.
QV_API void hiddenVertexSetDecision(elementVertex *v, int decision);
// The decisions a solution read back holds go on past the occluder trees
// built for it: the next refresh drops the cover answers only.
QV_API void hiddenVerticesKeepDecisions(void);

// What a shot decides for one hidden corner, applied once the shot is whole.
typedef struct hiddenFill {
  elementVertex *vertex;
  color colour;    // the mean light beside the cover
  uint16_t flags;  // the vertex's VERTEX_BESIDE_ bits from then on
  uint16_t take;   // 1: the corner's reference takes colour
} hiddenFill;

QV_EXTERN_C_END

#include <cstddef>
#include <vector>

// For the shot of the light in progress on the surface (every leaf corner
// holds its reference): each hidden corner of a leaf that also has visible
// corners is to take the mean light beside the cover on its edges to
// visible corners, when none of those edges is shaded there and that light
// is more than its own. Appends the decisions to out and changes nothing;
// throws std::bad_alloc when memory runs out.
void hiddenVerticesFind(light *l, shooterPair *pair, const solSurface *surface,
                        std::vector<hiddenFill> &out);
// Applies the decisions: the vertices' flags, and the references' colour.
// Allocates nothing.
void hiddenVerticesApply(const hiddenFill *fills, std::size_t count);
