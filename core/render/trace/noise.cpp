// Solid noise over a lattice of table values.
#include "noise.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "geomvec.h"
#include "random.h"

namespace {

float table[NOISE_TABLE_SIZE];
bool tableEmpty = true;

// Only noiseTurbulence and noiseBumpNormal call this; the lattice functions read the table as it
// stands.
void ensureTable() {
  if (tableEmpty) noiseInitTable();
}

// The 64 lattice values around a point with the per-axis base corner and
// fraction; shared by the noise and its gradient.
struct Cell {
  int base[3];
  float frac[3];
  float value[4][4][4];  // [a][b][c] along x, y, z
};

// The base is one below the floor, so the point lies between the second and third of four lattice
// values. For x = 2.25 the base is 1, the fraction 0.25 and the values are those at 1 to 4; for x
// = -0.25 the base is -2 and the fraction 0.75.
void cellAt(float x, float y, float z, Cell *cell) {
  const float p[3] = {x, y, z};
  for (int axis = 0; axis < 3; ++axis) {
    float f = std::floor(p[axis]);
    cell->base[axis] = static_cast<int>(f) - 1;
    cell->frac[axis] = p[axis] - f;
  }
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c)
        cell->value[a][b][c] =
            noiseLatticeValue(cell->base[0] + a, cell->base[1] + b, cell->base[2] + c);
}

// Spline weights on all three axes give the noise value; slopes on one axis in place of its
// weights give the derivative along that axis.
float weightedSum(const Cell &cell, const float wx[4], const float wy[4], const float wz[4]) {
  float sum = 0.0f;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c) sum += cell.value[a][b][c] * wx[a] * wy[b] * wz[c];
  return sum;
}

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void normalize3(float v[3]) {
  vec3 n{v[0], v[1], v[2]};
  geomVec3Normalize(&n);
  v[0] = n.x, v[1] = n.y, v[2] = n.z;
}

}  // namespace

void noiseInitTable(void) {
  // This restarts the shared generator, so other users of randomNext continue from the new
  // sequence.
  randomSeed(0);
  for (float &entry : table) entry = static_cast<float>(randomNext()) / 32768.0f;
  tableEmpty = false;
}

int noiseTableMade(void) { return tableEmpty ? 0 : 1; }

float noiseLatticeValue(int i, int j, int k) {
  // Wrapping 32-bit arithmetic; the index is taken from the unsigned
  // magnitude so that the most negative h has one too.
  uint32_t ui = static_cast<uint32_t>(i), uj = static_cast<uint32_t>(j),
           uk = static_cast<uint32_t>(k);
  // Point (1, 0, 0) gives 1 + 15 = 16 and so table[16]; (0, 1, 0) gives 15 + 255 = 270.
  int32_t h = static_cast<int32_t>(15u * uj + 255u * uk + ui + ((255u * uj) ^ (15u * ui) ^ uk));
  uint32_t magnitude = h < 0 ? 0u - static_cast<uint32_t>(h) : static_cast<uint32_t>(h);
  return table[magnitude % NOISE_TABLE_SIZE];
}

// The weights sum to 1, so equal lattice values are reproduced: u = 0 gives 1/6, 2/3, 1/6, 0.
void noiseSplineWeights(float u, float w[4]) {
  float u2 = u * u, u3 = u2 * u;
  w[0] = (1 - u) * (1 - u) * (1 - u) / 6.0f;
  w[1] = u3 / 2 - u2 + 2.0f / 3.0f;
  w[2] = -u3 / 2 + (u + u2) / 2 + 1.0f / 6.0f;
  w[3] = u3 / 6.0f;
}

// These are the derivatives of noiseSplineWeights and sum to 0, so a constant lattice has no
// gradient; u = 0 gives -0.5, 0, 0.5, 0.
void noiseSplineSlopes(float u, float d[4]) {
  float u2 = u * u;
  d[0] = u - u2 / 2 - 0.5f;
  d[1] = 1.5f * u2 - 2 * u;
  d[2] = u - 1.5f * u2 + 0.5f;
  d[3] = u2 / 2;
}

float noiseLattice(float x, float y, float z) {
  Cell cell;
  cellAt(x, y, z, &cell);
  float wx[4], wy[4], wz[4];
  noiseSplineWeights(cell.frac[0], wx);
  noiseSplineWeights(cell.frac[1], wy);
  noiseSplineWeights(cell.frac[2], wz);
  // Interpolation averages the table values, which narrows their spread, so 0.15 to 0.85 is
  // stretched to 0 to 1 and the rest is clamped: 0.5 stays 0.5, while 0.1 becomes 0.
  float n = (weightedSum(cell, wx, wy, wz) - 0.15f) / 0.7f;
  return n < 0 ? 0.0f : (n > 1 ? 1.0f : n);
}

float noiseFractal(float x, float y, float z, int octaves) {
  // No octave would divide 0 by 0.
  if (octaves < 1) return 0.0f;
  float amplitude = 1, sum = 0, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += noiseLattice(x, y, z) * amplitude;
    total += amplitude;
    x *= 2.05f, y *= 2.05f, z *= 2.05f;
    amplitude *= 1.0f / 2.05f;
  }
  // Dividing by the total weight keeps the result in 0..1; two octaves weigh 1 and about 0.488,
  // together 1.488.
  return sum / total;
}

// The division by 0.7 matches the stretch in noiseLattice; its offset of 0.15 vanishes in a
// derivative.
void noiseGradient(float x, float y, float z, float *gx, float *gy, float *gz) {
  Cell cell;
  cellAt(x, y, z, &cell);
  float w[3][4], d[3][4];
  for (int axis = 0; axis < 3; ++axis) {
    noiseSplineWeights(cell.frac[axis], w[axis]);
    noiseSplineSlopes(cell.frac[axis], d[axis]);
  }
  *gx = weightedSum(cell, d[0], w[1], w[2]) / 0.7f;
  *gy = weightedSum(cell, w[0], d[1], w[2]) / 0.7f;
  *gz = weightedSum(cell, w[0], w[1], d[2]) / 0.7f;
}

float noiseTurbulence(const float point[3], float frequency, float magnitude, int octaves) {
  ensureTable();
  float x = frequency * point[0], y = frequency * point[1], z = frequency * point[2];
  // Fewer than one octave gives noise 0, hence a factor of 1 - magnitude / 2. With magnitude 0.4
  // the factor runs from 0.8 to 1.2.
  float n = octaves == 1 ? noiseLattice(x, y, z) : noiseFractal(x, y, z, octaves);
  return (n - 0.5f) * magnitude + 1.0f;
}

void noiseBumpNormal(float normal[3], const float point[3], float width, float height,
                     float clamp, float *factor) {
  ensureTable();
  const float p[3] = {width * point[0], width * point[1], width * point[2]};
  // Noise never exceeds 1, so a clamp of 1 or more skips the lookup.
  if (clamp < 1 && noiseLattice(p[0], p[1], p[2]) > clamp) {
    *factor = 1.0f;
    return;
  }
  // A smoothed reference normal from the gradient at a hundredth of the width.
  float g[3];
  noiseGradient(0.01f * p[0], 0.01f * p[1], 0.01f * p[2], &g[0], &g[1], &g[2]);
  float reference[3] = {normal[0] + g[0], normal[1] + g[1], normal[2] + g[2]};
  normalize3(reference);
  // This must be taken before the normal is changed, since the factor compares the new normal's
  // cosine to the reference with the old one's.
  float base = dot3(reference, normal);
  noiseGradient(p[0], p[1], p[2], &g[0], &g[1], &g[2]);
  for (int axis = 0; axis < 3; ++axis) normal[axis] += height * g[axis];
  normalize3(normal);
  *factor = dot3(reference, normal) / base;
}
