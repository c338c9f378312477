// What a surface holds, measured over its patches' element trees: unshot
// energy, area, incident power, the range of its vertex colours, the part of
// it lit above a level, luminance maxima and log sums, and the triangles the
// display draws; and the re-reflection of received light when the surface's
// material changes. Luminance is 0.263 R + 0.655 G + 0.082 B; incident
// colours are the vertex colours; a node's element area is its patch's
// area divided by 4 for each level below the root. Null surfaces give black
// or 0.
#pragma once

#include <stddef.h>

#include "geomtypes.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// net = the sum of the patch roots' unshot colours, gross = the sum of
// their per-component absolute values.
QV_API void surfUnshotSums(const solSurface *surface, color *net, color *gross);
// Re-reflects the light the surface has received with the new attr (every
// leaf's unshot colour gains the change of effective reflectance times its
// mean incident colour times its area; inner nodes and patches follow),
// then sets the attr and marks the display colours stale. Nothing for a
// null surface or attr.
QV_API void surfChangeAttr(solSurface *surface, attr *a);
// The sum of the patch areas; 0 without patches.
QV_API float surfArea(const solSurface *surface);
// The mean of every patch's root corners (each patch's counted once); the
// origin without patches.
QV_API void surfCornerCentroid(const solSurface *surface, vec3 *point);
// The incident power: each leaf's mean corner colour times its element area, summed.
QV_API void surfaceColorAreaSum(const solSurface *surface, color *sum);
// The leaf corner colours of smallest and of largest luminance (starting
// from a grey of FLT_MAX and from black, replaced only when strictly
// beyond).
QV_API void surfaceColorRange(const solSurface *surface, color *darkest, color *brightest);
// The fraction of the surface's patch area whose incident / reflected
// luminance is at least the level (interpolated linearly across each
// leaf); 0 when the area is 0 or less.
QV_API float surfaceFractionAbove(const solSurface *surface, float level);
QV_API float surfaceReflectedFractionAbove(const solSurface *surface, float level);
// The sum over patches of area times the mean of ln(1 + max(0, L)) over
// the tree (L the reflected luminance of a leaf corner, reflectance x
// incident / pi); *area receives the sum of the patch areas.
QV_API float surfLogLuminanceSum(const solSurface *surface, float *area);
// e^(log sum / area) - 1; 0 when the area is 0 or less.
QV_API float surfLogAverageLuminance(const solSurface *surface);
// The largest |luminance| over the leaf corners of reflectance x incident /
// pi / of the incident colour; 0 without patches.
QV_API float surfMaxLuminance(const solSurface *surface);
QV_API float surfMaxIlluminance(const solSurface *surface);
// The triangles the display draws: 1 per four-corner leaf, 1 plus the
// filled mid-edge slots per three-corner leaf.
QV_API int surfDisplayElementCount(const solSurface *surface);
// The same summed over the surfaces (null ones count 0), counted on the
// threads (workPoolRunTasks), a large tree cut into subtrees.
QV_API int surfsDisplayElementCount(const solSurface *const *surfaces, size_t count);
QV_API int surfPatchCount(const solSurface *surface);

QV_EXTERN_C_END
