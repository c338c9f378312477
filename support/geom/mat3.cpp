/*
 * Builds, multiplies and converts 3 x 3 matrices whose elements lie row by row, (r, c) at 3 r + c.
 */
#include <cmath>

#include "geommat.h"

void geomMat3Identity(mat3 *m) { *m = {{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }

void geomMat3Mul(mat3 *out, const mat3 *a, const mat3 *b) {
  mat3 product;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 3; ++k) sum += a->m[3 * r + k] * b->m[3 * k + c];
      product.m[3 * r + c] = sum;
    }
  *out = product;
}

void geomMat3FromDouble(mat3 *m, const double *d) {
  for (int i = 0; i < 9; ++i) m->m[i] = static_cast<float>(d[i]);
}

void geomMat3ToDouble(const mat3 *m, double *d) {
  for (int i = 0; i < 9; ++i) d[i] = m->m[i];
}

// Laid out for column vectors, the transpose of the rotation geomMat4RotY applies: a quarter turn
// takes (0, 0, 1) to (1, 0, 0).
void geomMat3RotY(mat3 *m, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  *m = {{c, 0, s, 0, 1, 0, -s, 0, c}};
}

void geomMat3RotZ(mat3 *m, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  *m = {{c, -s, 0, s, c, 0, 0, 0, 1}};
}
