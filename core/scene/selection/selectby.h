// Ways of selecting: by attribute, by layer, and by a region of the screen.
// Selection is additive; instances whose block entities are chosen become
// partly selected, and the top-level entities reached are listed. Failures
// to list return 0 and leave the flags set so far.
#pragma once

#include <cstdint>

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// A flag test passes when (polygon flags & mask) == mask and want is
// nonzero, or when not all mask bits are set and want is 0.
typedef struct selectionFlagTest {
  uint16_t mask;
  uint16_t want;
} selectionFlagTest;

// Subdivision comparisons of the region filter.
enum {
  SELECT_EQUAL = 0,
  SELECT_NOT_EQUAL = 1,
  SELECT_LESS = 2,
  SELECT_GREATER = 3,
  SELECT_LESS_EQUAL = 4,
  SELECT_GREATER_EQUAL = 5,
  SELECT_ANY = 6,
};

// What a polygon must pass, besides the region, to be selected.
typedef struct selectionFilter {
  uint32_t flagTestCount;
  const selectionFlagTest *flagTests;
  float subdivision;       // compared with the polygon's factor, within 0.005
  uint32_t comparison;     // SELECT_EQUAL .. SELECT_ANY
  uint32_t attrCount;      // 0: every attribute passes
  attr *const *attrs;      // the attribute in effect must be one of them
} selectionFilter;

// Selects the polygons whose attribute in effect is listed (mode 0: all of
// them when count is 0); 0 for a missing list or when listing fails.
QV_API int modelSelectByAttrs(model *m, attr *const *attrs, int count, int mode);
// Selects the polygons whose layer in effect is the layer (hidden layers too).
QV_API int modelSelectByLayer(model *m, layer *l);
// Selects the polygons that pass the filter (or fail it, when positive is
// 0) and lie in the screen region through the matrix (all vertices, or any
// with crossing); in deselect mode deselects and unlists them instead.
// A null filter passes every polygon.
QV_API int modelSelectInRegion(model *m, const mat4 *matrix, const vec2 *min, const vec2 *max,
                               int crossing, const selectionFilter *filter, int positive);
// Selects whole instances whose contents lie in the region: with lamps set
// only instances of socket blocks, with lamps 0 only the others.
QV_API int modelSelectInstancesInRegion(model *m, const mat4 *matrix, const vec2 *min,
                                        const vec2 *max, int crossing, int lamps);

// Whether a subdivision factor passes a comparison with the value (tolerance 0.005).
QV_API int selectCompareSubdivision(float factor, float value, int comparison);

QV_EXTERN_C_END
