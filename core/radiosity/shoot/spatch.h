// ShootingPatch: the light kind that wraps a solution patch for the one
// shot in which it distributes its unshot energy, so that shooting treats it
// like any other light. Its element tree becomes a hierarchy of emitter
// patches (emitter.h) carrying each element's unshot radiosity; a receiver
// vertex is lit by descending that hierarchy where the receiver is near,
// the emitter bright or its visibility partial, and a sub-patch used whole
// lights it with its element leaves' radiosity weighted as the vertex sees
// them. Kind name "ShootingPatch"; never written to solution files.
#pragma once

#include <cstdint>

#include "emitter.h"
#include "geomtypes.h"
#include "light.h"
#include "pool.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

typedef struct spatchSource spatchSource;
typedef struct spatchEmitter spatchEmitter;
typedef struct spatchLeaf spatchLeaf;
typedef struct spatchSumNode spatchSumNode;

// A node of the emitter hierarchy, from its source's pool.
struct spatchEmitter {
  emitterPatch patch;           // first, so that a node is its patch
  float size;                   // the patch's longest edge at the root, halved per level
  color exitance;               // radiosity emitted per unit area
  color base;                   // incident power per unit area that produced it
  float range;                  // spread of radiosity (luminance) over the subtree it stands for
  solElement *element;          // the element it stands for; null below the tree's leaves
  spatchSource *source;
  spatchEmitter *children[4];   // null until it is split
  int32_t sums;                 // its inner element's node of sums; negative for a leaf,
                                // below the element tree or without sums
};

// An element leaf of the shot patch, as a sub-patch above it that is used
// whole weighs it for the receiver point.
struct spatchLeaf {
  vec3 centre;                // moved behind the surface like the emitter
  float area;                 // a quarter of its parent's per level, as its unshot power was gathered
  color exitance;             // its unshot colour / area
  const solElement *element;  // for its corners when the point is near it
};

// The kind record.
struct spatchSource {
  uint16_t triangle;     // the patch's root has three corners
  vec3 normal;           // the shooting surface's
  float planeOffset;     // its plane offset plus the distance tolerance
  vec3 offset;           // -(distance tolerance) x normal: the emitter lies that far behind
  solPatch *patch;
  solSurface *surface;
  box3 box;              // the patch's (patchBounds)
  spatchEmitter *root;   // made by prepare, dropped by finish
  pool subPatches;       // of spatchEmitter, 64 per block
  spatchLeaf *leaves;    // the element tree's leaves in tree order, from prepare to finish;
  uint32_t leafCount;    // null and 0 when memory could not be had
  spatchSumNode *sums;   // the element tree's inner nodes in tree order, root first, with
  uint32_t sumCount;     // the weighted sums of their leaves; null and 0 as the leaves
  vec3 axes[2];          // two unit directions in the patch's plane, for the sums
  float scale[3];        // per channel, 1 / the largest leaf exitance: sums near 1
  int32_t limited;       // the depth and cost limits hold (set by prepare)
};

// ---- Records ----

// A record for the patch (no emitter hierarchy until prepared); null for a
// null surface or patch, or after messageSetLastError when the pool is
// exhausted or not registered.
QV_API spatchSource *spatchCreate(solSurface *surface, solPatch *patch);
// spatchCreate wrapped in a new light, to be freed with lightFree after the
// shot; null as spatchCreate, or when no light can be had.
QV_API light *spatchNew(solSurface *surface, solPatch *patch);

// ---- Settings (process-wide) ----

// A fully visible sub-patch is used whole when form factor x range is at
// most this; one is split only when its contribution's luminance exceeds
// it (10.0 until set).
QV_API void spatchSetThreshold(float threshold);
QV_API float spatchGetThreshold(void);
// A receiver this many times the patch's largest extent away is far and
// gets the disc form factor (1.5 until set); a negative value stores 0.
QV_API void spatchSetSeparation(float factor);
QV_API float spatchGetSeparation(void);
// Sub-patches are not split below twice this size divided by the
// receiver's mean patch resolution (0.01 until set). Where that rule cannot
// end the splits (a size of 0, or one a patch halved SPATCH_DEEPEST_LEVEL
// times, to its float resolution, does not reach) they end at that level;
// and a receiver point splits no more once its walk has cost what
// SPATCH_POINT_PIECES sub-patches with their shadow rays cost (a sub-patch
// below a fully visible one casts none and costs less), so that a threshold
// of 0 cannot make one point cost millions of rays, while a finer
// visibility grid, which makes every sub-patch dearer, does not end the
// splits sooner. Each limit is told once when it acts. The environment
// variable QV_SPATCH_LIMITS=0 lifts both, for comparisons.
enum { SPATCH_DEEPEST_LEVEL = 24, SPATCH_POINT_PIECES = 4096 };
QV_API void spatchSetMinElementSize(float size);
QV_API float spatchGetMinElementSize(void);
// The sub-patches a receiver point may cost, SPATCH_POINT_PIECES unless set:
// for harnesses that bound the work of one input (the fuzz targets).
QV_API void spatchSetPointPieces(int pieces);

// ---- Registration ----

QV_API extern pool spatchRecords;
QV_API extern const lightClass spatchClass;
// Registers the kind: the record pool is set up the first time, emptied
// later; the limits may be told again.
QV_API void ShootingPatch(void);
// The registry row of the kind.
QV_API lightKind spatchKind(void);
// Bytes of the record pool.
QV_API unsigned spatchMemSize(void);
// Frees the record pool's blocks; every record becomes invalid.
QV_API void spatchUnregister(void);

QV_EXTERN_C_END
