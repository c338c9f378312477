// Solid noise: a fixed table of pseudo-random values on an integer lattice,
// interpolated with cubic B-splines, for the procedural noise and bump
// patterns of materials. The table is seeded with 0 once per process, so
// the pattern is fixed in space and the same from run to run.
#pragma once

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Entries of the random table.
#define NOISE_TABLE_SIZE 4845

// Fills the random table (again) from the shared generator seeded with 0.
QV_API void noiseInitTable(void);
// 1 once the table is filled (its first use fills it), else 0.
QV_API int noiseTableMade(void);
// The table value of lattice point (i, j, k), in [0, 1); any integers.
QV_API float noiseLatticeValue(int i, int j, int k);
// The four cubic B-spline weights of a fraction u in [0, 1), and their slopes.
QV_API void noiseSplineWeights(float u, float w[4]);
QV_API void noiseSplineSlopes(float u, float d[4]);
// Noise at a point, in 0..1. The table must have been filled.
QV_API float noiseLattice(float x, float y, float z);
// Octaves of noiseLattice, each at 2.05 times the frequency and 1 / 2.05
// the weight of the one before, divided by the total weight; 0 for fewer
// than one octave.
QV_API float noiseFractal(float x, float y, float z, int octaves);
// The gradient of the noise (without the clamp of noiseLattice).
QV_API void noiseGradient(float x, float y, float z, float *gx, float *gy, float *gz);
// A colour factor around 1: (noise at frequency x point - 0.5) x magnitude
// + 1, plain noise for one octave, fractal for more. Fills the table first.
QV_API float noiseTurbulence(const float point[3], float frequency, float magnitude,
                             int octaves);
// Perturbs the unit normal with the bump pattern at the point and gives the
// shading factor of the slope (1 with the normal unchanged where the noise
// lies above a clamp below 1). Fills the table first.
QV_API void noiseBumpNormal(float normal[3], const float point[3], float width, float height,
                            float clamp, float *factor);

QV_EXTERN_C_END
