// Element vertices: the corners of the solution mesh in four kinds (with or
// without a normal, with or without texture coordinates), kept in two sets
// of pools, one pool per kind: corner pools for the patch corners of the
// mesh builder, refinement pools for the vertices that refinement and the
// solution file reader make. Vertices are shared by the elements that meet
// at them, so they are never freed one element at a time: a pass registers
// each vertex it touches once in the list of vertex references, which also
// carries what the current shot adds to it.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// Kinds run 0..3 (VERTEX_HAS_NORMAL | VERTEX_HAS_UVW); a record holds only
// the parts of its kind, normal first.
enum { VERTEX_KINDS = 4 };

// ---- Pools and counters ----

// First call: creates the eight pools; later calls free every block of
// them. Both zero the counters.
QV_API void vertexPoolsInit(void);
// The same call as vertexPoolsInit.
QV_API void vertexPoolsRestart(void);
// Zeroes the counters and frees every block of the eight pools.
QV_API void vertexPoolsEnd(void);
// Frees every refinement vertex at once and zeroes their counters.
QV_API void vertexRefineReset(void);
// Bytes held by the eight pools.
QV_API int vertexPoolsMemSize(void);
// Per kind, the larger of the bytes its two pools hold and the record size
// times counts[kind]; summed over the kinds.
QV_API double vertexPoolsEstimate(const double counts[VERTEX_KINDS]);
// Live vertices of a kind: corners plus refinement, corners, refinement;
// 0 for a kind outside 0..3.
QV_API int vertexCount(int kind);
QV_API int vertexCornerCount(int kind);
QV_API int vertexRefinedCount(int kind);

// ---- Vertices ----

// A corner vertex whose kind follows from the parts given (the normal is
// stored normalised); colour black, no reference, display word and flags 0.
// Null after messageSetLastError when memory ran out.
QV_API elementVertex *vertexNew(const vec3 *position, const vec3 *normal, const vec3 *texCoords);
// A run of count records of the kind from the corner / refinement pool,
// counted, not initialised; null for count < 1 or a kind outside 0..3, or
// after messageSetLastError when memory ran out. Step through it with
// vertexArrayAt.
QV_API elementVertex *vertexAllocCorners(int count, int kind);
QV_API elementVertex *vertexAllocRefined(int count, int kind);
// Adds count to the corner / refinement counter of the kind without allocating.
QV_API void vertexCountCorners(int count, int kind);
QV_API void vertexCountRefined(int count, int kind);
// Record index of the run that bases[kind] starts; null for a kind outside 0..3.
QV_API elementVertex *vertexArrayAt(elementVertex *const bases[VERTEX_KINDS], int kind, int index);
// Moves bases[kind] on by count records.
QV_API void vertexArrayAdvance(elementVertex *bases[VERTEX_KINDS], int kind, int count);
// Colour black, no reference, display word and flags 0; null does nothing.
QV_API void vertexReset(elementVertex *v);
// Counts the vertex down; a refinement vertex (corner 0) also goes back to
// its pool, a corner vertex stays until its pool is emptied. Null does nothing.
QV_API void vertexRelease(elementVertex *v, int corner);
// Makes result the midpoint of a and b, with the parts both have (result
// must have room for them); no reference, display word and flags 0.
QV_API void vertexSetMidpoint(elementVertex *result, const elementVertex *a,
                              const elementVertex *b);
// A refinement vertex at the midpoint of a and b / the centre of a, b, c and
// d, with the parts all of them have; null after messageSetLastError when
// memory ran out.
QV_API elementVertex *vertexMidpoint(const elementVertex *a, const elementVertex *b);
QV_API elementVertex *vertexCentroid(const elementVertex *a, const elementVertex *b,
                                     const elementVertex *c, const elementVertex *d);
// The two steps of those: a refinement vertex record of `kind` taken from
// its pool and counted, not yet written (null after messageSetLastError when
// memory ran out), and the centre written into one. Threads that share the
// pools take records under their lock and write them after it.
QV_API elementVertex *vertexTakeRefined(int kind);
QV_API void vertexSetCentroid(elementVertex *result, const elementVertex *a, const elementVertex *b,
                              const elementVertex *c, const elementVertex *d);
// The position vertexCentroid gives: the four summed in this order, then
// scaled, so that a reader placing the vertex again finds it to the last bit.
QV_API vec3 vertexCentroidPosition(const elementVertex *a, const elementVertex *b,
                                   const elementVertex *c, const elementVertex *d);
// The vertex's normal / texture coordinates (u, v, w), or null when its
// kind has none (or for a null vertex).
QV_API vec3 *vertexNormalPart(const elementVertex *v);
QV_API vec3 *vertexTexCoordPart(const elementVertex *v);

// ---- Vertex references ----

typedef void (*vertexRefFunc)(vertexRef *reference, void *argument);

// First call: creates the pool; later calls free its blocks. The list is empty.
QV_API void vertexRefsBegin(void);
// Makes the calling thread's reference list and its release at the
// thread's end, before the thread's first pass.
QV_API void vertexRefsThreadPrepare(void);
// The same call as vertexRefsBegin.
QV_API void vertexRefsRestart(void);
// Frees the pool's blocks; the list is empty.
QV_API void vertexRefsEnd(void);
// Bytes held by the pool.
QV_API int vertexRefsMemSize(void);
// A new reference at the head of the list naming the vertex (no value,
// black, flag 0); the caller stores it in the vertex. Null after
// messageSetLastError when memory ran out.
QV_API vertexRef *vertexRefAdd(elementVertex *v);
// Returns every reference to the pool; the list is empty.
QV_API void vertexRefsReset(void);
// Clears the reference of every listed vertex, then resets the list.
QV_API void vertexRefsClear(void);
// Calls function (reference, argument) for each listed reference, newest first.
QV_API void vertexRefsForEach(void *argument, vertexRefFunc function);
// vertexRefsForEach, then clears each vertex's reference and resets the list.
QV_API void vertexRefsApply(void *argument, vertexRefFunc function);
// Releases every listed vertex (a corner one when its flag is 1 or more),
// then resets the list.
QV_API void vertexRefsReleaseAll(void);
// Releases the listed refinement vertices (flag below 1) and only clears
// the reference of the corner ones, then resets the list.
QV_API void vertexRefsReleaseRefined(void);

QV_EXTERN_C_END
