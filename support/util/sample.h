// Sample patterns for antialiasing: 67 precomputed patterns of n x n
// sub-pixel offsets (jittered grid or stratified Gaussian) made from a fixed
// seed, one picked at random per pixel; and the per-pixel state that sums
// weighted samples and tells when they disagree enough to take more.
#pragma once

#include "qvapi.h"

#define SAMPLE_PATTERN_COUNT 67
// The most samples a side a set holds: 67 patterns of 100 x 100 offsets take
// 5 MB, and 10,000 samples a pixel is far beyond what any picture needs.
#define SAMPLE_PATTERN_MAX_SIDE 100

typedef struct samplePatternSet {
  float *x[SAMPLE_PATTERN_COUNT];  // per pattern, n x n x offsets in pixels around the centre
  float *y[SAMPLE_PATTERN_COUNT];  // and the y offsets (heap arrays: samplePatternFree)
  int count;                       // samples per pixel, n x n
  float weight;                    // 1 / (n x n)
} samplePatternSet;

typedef struct sampleState {
  int index;         // sample index, -1 before the first sample
  int pattern;       // the pattern picked for the pixel, 0 to 66
  float sum[3];      // weighted colour sum
  float minimum[3];  // per-channel minimum of the colours
  float maximum[3];  // per-channel maximum
  float second[3];   // weighted sum of the second triples
  int sameObject;    // 1 while every sample hit the first sample's object
  int object;        // the identifier of the first sample's object
  int firstSample;   // 1 until the first sample is accumulated
  const samplePatternSet *set;
} sampleState;

QV_EXTERN_C_BEGIN

// Fills the set with n x n offsets per pattern (n below 1 counts as 1),
// spread over +-extent in x and +-extent (twice it with doubleHeight) in y;
// jitter 0 puts each sample at its cell's centre, 1 anywhere in the cell.
// Reseeds the shared generator with 1234 first, so that a set comes out the
// same every time. 1, or 0 when n is above SAMPLE_PATTERN_MAX_SIDE or memory
// runs out (nothing stays allocated).
QV_API int samplePatternInit(samplePatternSet *set, int n, float extent, int doubleHeight,
                             float jitter, int grid);
// Frees the set's arrays and empties it.
QV_API void samplePatternFree(samplePatternSet *set);
// The weight of one sample.
QV_API float sampleGetWeight(const samplePatternSet *set);
// Starts a pixel with a pattern picked at random; returns 1.
QV_API int sampleBeginPixel(sampleState *state, const samplePatternSet *set);
// Moves to the next sample and gives its offsets ((0, 0) past the last).
QV_API void sampleNextOffset(sampleState *state, float *x, float *y);
// 1 while the pattern has samples left.
QV_API int sampleHasMore(const sampleState *state);
// Adds one sample: weight x colour (x 0.25 more with `quarter`), the same
// for the second triple; tracks the channel range and the object hit.
QV_API void sampleAccumulate(sampleState *state, const float colour[3], const float second[3],
                             int object, int quarter);
// The two weighted sums.
QV_API void sampleGetResult(const sampleState *state, float colour[3], float second[3]);
// 1 when the samples hit different objects, or a channel's range reaches
// threshold x (minimum + maximum) with minimum + maximum above 0; else 0.
QV_API int sampleNeedsMore(const sampleState *state, float threshold);

QV_EXTERN_C_END
