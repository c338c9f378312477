// Shooting: one light's energy distributed over the solution mesh. The
// surface hierarchy is walked with the light's box culling; on each surface
// the light can reach, its irradiance is evaluated at element vertices (with
// refinement, refine.h), added to the vertex colours, and what the surface
// reflects of it becomes unshot energy of the receiving elements. Also the
// single-point irradiance query of the ray-traced shading.
#pragma once

#include "light.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// One complete shot: occluder trees brought up to date, the light prepared,
// every surface shot, the light finished. 1 after the shot, also an aborted
// one; 0 after messageSetLastError when the occluder trees could not be
// rebuilt or the light could not be prepared (nothing shot). Within the
// shot a missing texture file is searched for once.
// A shot is whole or not at all: when the abort callback stops it or
// memory runs out (radWasAborted tells; radMemoryRanOut for the latter),
// every vertex colour and every element's unshot energy is as it was
// before the shot, so the solution is that of the last whole shot and can
// be written as it stands. Elements the shot split stay split (their
// children share the parent's colours and unshot energy, so nothing
// changes in the light). The next shot of the same light starts anew.
QV_API int radShoot(light *l);
// The walk over the surface hierarchy of a prepared light: every receiver
// is lit into the shot's own references first (on the shooting threads),
// then, when none was stopped, the light is added to the vertex colours
// and gathered as unshot energy in walk order; after an abort, dropped.
QV_API void radShootSurfaces(light *l);
// The light onto one surface: evaluated, refined, added to the vertex
// colours (not with LIGHT_NO_DIRECT) and gathered as unshot energy (not
// with LIGHT_NO_UNSHOT). An abort leaves the surface without any of it.
QV_API void radShootSurface(light *l, solSurface *surface);
// A surface that no shadow ray of the light can reach (shotcull.h): shot
// as radShootSurface would with every ray blocked, without asking the
// light, and not at all once such a shot has left it as it was.
QV_API void radShootUnreached(light *l, solSurface *surface);
// Evaluates the light at a vertex that has no reference yet in this shot:
// the vertex gets one of the shot's holding the contribution (negated for a
// deleted light). Nothing for a vertex already evaluated.
QV_API void radVertexIrradiance(light *l, elementVertex *v, shooterPair *pair);
// The light's contribution at the vertex's position with the receiver
// normal in force (negated for a deleted light); 0 with black when unlit.
QV_API int radShotIrradiance(light *l, elementVertex *v, shooterPair *pair, color *colour);
// Adds the reference's colour to its vertex when it has a value; for
// vertexRefsApply.
QV_API void radApplyVertexShot(vertexRef *reference, void *unused);
// Gathers the unshot energy of a tree from its corners' references: a leaf
// gains reflectance x mean contribution x area, an inner node becomes the
// sum of its children (each a quarter of the area).
QV_API void radNodeGather(solElement *node, float area, const color *reflectance);
// The irradiance from the light at a point of a surface, with the normal
// given or the surface's plane normal; nonzero when lit, 0 with black when
// the light cannot reach the surface.
QV_API int radLightIrradianceAt(light *l, solSurface *surface, const vec3 *point,
                                const vec3 *normal, color *colour);

// The caller's progress display for long shots: called on the thread that
// runs the shot, at most four times a second, with the share of the shot's
// receiver points done so far (0 to 1; an estimate, as refinement makes
// points as it goes). Null: none.
typedef void (*radProgressFunc)(float share);
QV_API void radSetShotProgressCallback(radProgressFunc callback);
// On the thread running a shot (in the abort callback, say): the share of
// its points done so far, counted every 64 points of each thread; after a
// whole shot 1, after an aborted one the share last reported.
QV_API float radShotProgress(void);

// Starts the threads the steps run on for the thread count in force (the
// shots' and the batches' of the engine), each with its own state made, so
// that no thread starts, nor makes its first allocation, in a step when
// memory may have run out. Before the first step; the fewest threads a
// pool holds (1: the calling thread alone, as when memory is short).
QV_API int radStartThreads(void);

// Forgets what the shots measured of each light kind's cost (which threads
// a shot calls as it starts, whether a large receiver is spread): the costs
// of one solution's shots say nothing of the next one's. The surface list
// calls it as it begins, is reset and ends.
QV_API void radShotCostsForget(void);

// For tests: of the shot's allocations at the point (1: a vertex's shot
// reference, 2: the hidden-vertex decisions of a receiver), the one after
// `count` more fails as when memory runs out; a negative count: none.
QV_API void radFailAllocationAfter(int point, int64_t count);
// As radFailAllocationAfter, with `times` allocations failing from that one
// on, on whichever threads they come (negative: every one after it), so
// that several threads run out at once.
QV_API void radFailAllocations(int point, int64_t count, int64_t times);

QV_EXTERN_C_END

