// AreaLight: a planar triangle or quadrilateral that emits with a
// photometric distribution, such as a luminous ceiling panel. For each
// receiver point a tree of emitter patches (emitter.h) is walked, and a
// patch is split into four where its contribution is large and its area
// above a minimum; with a diffuse distribution only while its visibility is
// partial or not yet settled. Kind name "AreaLight", file letter 'a'.
#pragma once

#include <cstdint>
#include <cstdio>

#include "emitter.h"
#include "geomtypes.h"
#include "lid.h"
#include "light.h"
#include "pool.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

typedef struct areaLight areaLight;
typedef struct areaLightNode areaLightNode;

// A node of the emitter tree, from its light's node pool.
struct areaLightNode {
  emitterPatch patch;          // first, so that a node is its patch
  areaLight *light;            // the owning light
  areaLightNode *parent;       // null for the root
  areaLightNode *children[4];  // null until the node is first split
};

struct areaLight {
  uint16_t triangle;      // 1: three corners, 0: four
  vec3 corners[4];        // a triangle leaves the fourth zero
  vec3 normal;            // unit normal of the corners
  float planeOffset;      // d of normal . p + d = 0, raised by the distance tolerance
  vec3 offset;            // -(distance tolerance) x normal: the root's corners sit there
  float area;
  lidFrame frame;         // orientation of the distribution
  lid distribution;       // owned
  int32_t oneSided;       // the distribution's half angle is pi/2 or less
  color emission;         // filter x colour / luminance of colour
  box3 box;               // of the corners
  areaLightNode *root;    // built by prepare, dropped by finish
  pool nodes;             // of areaLightNode, 64 per block
  color filter, colour;   // as given to the set-up
  color power;            // emission x flux
  color exitance;         // power / area
};

// ---- Records ----

// A new record: a triangle when p3 is null or equal to p2, else a
// quadrilateral; a copy of the distribution (diffuse of flux 1 for null; a
// diffuse one of its flux when it cannot be copied); the frame, or one from
// the corners for null. Null after messageSetLastError when the pool is
// exhausted (or not registered).
QV_API areaLight *areaLightSetup(const vec3 *p0, const vec3 *p1, const vec3 *p2, const vec3 *p3,
                                 const color *filter, const color *colour, const lid *distribution,
                                 const lidFrame *frame);
// The light of a record; null (the record kept) when none can be had.
QV_API light *areaLightCreate(void *record);
// Copies the parameters into the places given (null places are skipped);
// p3 gets p2 for a triangle. 0 for a null record, else 1.
QV_API int areaLightGetParams(const areaLight *a, vec3 *p0, vec3 *p1, vec3 *p2, vec3 *p3,
                              float *area, color *filter, color *colour, const lid **distribution,
                              lidFrame *frame);

// ---- Binary record ----

// The record of the newest form (152 bytes) and the distribution's record;
// 1, or 0 when a write fails.
QV_API int areaLightWrite(FILE *stream, void *record, uint16_t flags);
// An 'a' record of the version lightFileVersion gives (152, 84, 88 or 84
// bytes for versions 8 on, 7, 3 to 6, 1 and 2) with the light flags it
// stored; null on a short read, a failed distribution read or an exhausted pool.
QV_API void *areaLightRead(FILE *stream, uint16_t *flags);

// ---- Photometric helpers ----

QV_API float areaLightLuminanceFromFlux(float flux, float area);   // flux / (area pi)
QV_API float areaLightFluxFromLuminance(float luminance, float area);  // luminance pi area

// ---- Settings (process-wide) ----

// Contribution above which a patch is split (10.0 until set).
QV_API void areaLightSetSubdivisionThreshold(float threshold);
QV_API float areaLightGetSubdivisionThreshold(void);
// Area a patch must exceed to be split (0.0 until set).
QV_API void areaLightSetMinElementArea(float area);
QV_API float areaLightGetMinElementArea(void);
// A receiver this many times the light's largest extent away uses the disc
// form factor (1.5 until set); negative values become 0.
QV_API void areaLightSetSeparation(float factor);

// ---- Registration ----

// The kind's record pool and operation table, for its row of the registry.
QV_API extern pool areaLightRecords;
QV_API extern const lightClass areaLightClass;
// The registry row of the kind.
QV_API lightKind areaLightKind(void);
// Sets up the record pool (16 records per block).
QV_API void areaLightRegister(void);
// Bytes of the record pool.
QV_API unsigned areaLightMemSize(void);
// Empties the record pool; every record becomes invalid.
QV_API void areaLightUnregister(void);

// ---- In the solution ----

// A new AreaLight from areaLightSetup's arguments, with the flags ORed in,
// on the layer, added to the pending list; null when a step fails.
QV_API light *solCreateAreaLight(uint16_t flags, const vec3 *p0, const vec3 *p1, const vec3 *p2,
                                 const vec3 *p3, const color *filter, const color *colour,
                                 const lid *distribution, const lidFrame *frame, layer *onLayer);
// The light's flags and its areaLightGetParams (null places skipped); 0 for
// a null light or one of another kind.
QV_API int solGetAreaLightParams(const light *l, uint16_t *flags, vec3 *p0, vec3 *p1, vec3 *p2,
                                 vec3 *p3, float *area, color *filter, color *colour,
                                 const lid **distribution, lidFrame *frame);

QV_EXTERN_C_END
