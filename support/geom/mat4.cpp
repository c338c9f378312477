/*
 * Does arithmetic on 4 x 4 matrices stored row by row, from sums and products to inverses and text
 * input and output. The determinant and the inverses rest on the same 3 x 3 minors: the expansion
 * gives the determinant, and its reciprocal scales the transposed cofactors. Minors are worked out
 * in double and narrowed to float only at the end. Products, transposes and adjugates are finished
 * in a local matrix first, so the output may also be an input.
 */
#include <cmath>
#include <cstdio>

#include "geommat.h"

namespace {

double at(const mat4 &m, int r, int c) { return m.m[4 * r + c]; }

// Determinant of the 3 x 3 left when row `skipRow` and column `skipCol` are
// removed: the triple product of its rows.
double minor3(const mat4 &m, int skipRow, int skipCol) {
  double rows[3][3];
  for (int r = 0, i = 0; r < 4; ++r) {
    if (r == skipRow) continue;
    for (int c = 0, j = 0; c < 4; ++c) {
      if (c == skipCol) continue;
      rows[i][j++] = at(m, r, c);
    }
    ++i;
  }
  const double *a = rows[0], *b = rows[1], *c = rows[2];
  return a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
         a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// Expands along column 3, skipping zero entries. With a last column of 0, 0, 0, 1 a single minor
// is left: a scale by 2, 3, 4 gives 1 x 24.
double determinant(const mat4 &m) {
  double det = 0.0;
  for (int i = 0; i < 4; ++i) {
    if (at(m, i, 3) == 0.0) continue;
    double term = at(m, i, 3) * minor3(m, i, 3);
    // The cofactor sign is (-1)^(i + 3), hence minus on even rows.
    det += (i % 2 == 0) ? -term : term;
  }
  return det;
}

// out(j, i) = cofactor(i, j) x factor.
void scaledAdjugate(mat4 *out, const mat4 &m, double factor) {
  mat4 result;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double cofactor = minor3(m, i, j);
      if ((i + j) % 2) cofactor = -cofactor;
      result.m[4 * j + i] = static_cast<float>(cofactor * factor);
    }
  *out = result;
}

}  // namespace

void geomMat4Identity(mat4 *m) {
  *m = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

void geomMat4Zero(mat4 *m) { geomMat4Fill(m, 0.0f); }

void geomMat4Fill(mat4 *m, float v) {
  for (float &x : m->m) x = v;
}

void geomMat4Add(mat4 *out, const mat4 *a, const mat4 *b) {
  for (int i = 0; i < 16; ++i) out->m[i] = a->m[i] + b->m[i];
}

void geomMat4Sub(mat4 *out, const mat4 *a, const mat4 *b) {
  for (int i = 0; i < 16; ++i) out->m[i] = a->m[i] - b->m[i];
}

void geomMat4Mul(mat4 *out, const mat4 *a, const mat4 *b) {
  mat4 product;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a->m[4 * r + k] * b->m[4 * k + c];
      product.m[4 * r + c] = sum;
    }
  *out = product;
}

void geomMat4Transpose(mat4 *out, const mat4 *m) {
  mat4 result;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) result.m[4 * c + r] = m->m[4 * r + c];
  *out = result;
}

float geomMat4Det(const mat4 *m) { return static_cast<float>(determinant(*m)); }

int geomMat4Invert(mat4 *out, const mat4 *m) {
  double det = determinant(*m);
  // The negated comparison also refuses a NaN determinant, and out stays untouched. The limit is
  // absolute: a uniform scale by 1e-6 has determinant 1e-18 and counts as singular.
  if (!(std::fabs(det) > 1e-16)) return 0;
  scaledAdjugate(out, *m, 1.0 / det);
  return 1;
}

void geomMat4InvertUnchecked(mat4 *out, const mat4 *m) {
  scaledAdjugate(out, *m, 1.0 / determinant(*m));
}

void geomMat4Adjoint(mat4 *out, const mat4 *m) { scaledAdjugate(out, *m, 1.0); }

void geomMat4Assign(mat4 *dst, const mat4 *src) { *dst = *src; }

void geomMat4Copy(const mat4 *src, mat4 *dst) { *dst = *src; }

int geomMat4Print(FILE *f, const mat4 *m) {
  int total = 0;
  for (int r = 0; r < 4; ++r) {
    const float *row = m->m + 4 * r;
    int n = std::fprintf(f, "%.16lg %.16lg %.16lg %.16lg\n", double(row[0]), double(row[1]),
                         double(row[2]), double(row[3]));
    // An output error ends the printing and is passed on; otherwise the result is the character
    // count of the four rows.
    if (n < 0) return n;
    total += n;
  }
  return total;
}

int geomMat4Scan(FILE *f, mat4 *m) {
  int count = 0;
  for (int r = 0; r < 4; ++r) {
    float *row = m->m + 4 * r;
    count = std::fscanf(f, "%g %g %g %g", &row[0], &row[1], &row[2], &row[3]);
  }
  return count;
}
