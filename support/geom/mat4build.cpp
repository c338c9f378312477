/*
 * Updates a 4 x 4 matrix in place by translations, rotations and scales, or builds one from a
 * normal or an axis string. Translation sits in elements 12 to 14, so points are row vectors.
 * Except in the post-translation, a new step is multiplied on the left and therefore acts on a
 * point before the steps already in the matrix.
 */
#include <cmath>
#include <cstring>

#include "geommat.h"
#include "geomvec.h"
#include "vecops.h"

namespace {

float *row(mat4 *m, int r) { return m->m + 4 * r; }

// Pre-multiplying a rotation turns a pair of rows into each other:
// first' = c first + s second, second' = -s first + c second (all columns).
void rotateRows(mat4 *m, int first, int second, float c, float s) {
  float *p = row(m, first), *q = row(m, second);
  for (int k = 0; k < 4; ++k) {
    float a = p[k], b = q[k];
    p[k] = c * a + s * b;
    q[k] = -s * a + c * b;
  }
}

}  // namespace

void geomMat4TranslateV(mat4 *m, const vec3 *v) {
  geomMat4Translate(m, v->x, v->y, v->z);
}

void geomMat4Translate(mat4 *m, float x, float y, float z) {
  for (int k = 0; k < 4; ++k) m->m[12 + k] += x * m->m[k] + y * m->m[4 + k] + z * m->m[8 + k];
}

void geomMat4PostTranslateV(mat4 *m, const vec3 *v) {
  // Multiplies on the right: a row gains v times its last element. With a last column of 0, 0, 0,
  // 1 only the translation row moves.
  for (int r = 0; r < 4; ++r) {
    float *p = row(m, r);
    float w = p[3];
    p[0] += v->x * w;
    p[1] += v->y * w;
    p[2] += v->z * w;
  }
}

void geomMat4RotX(mat4 *m, float angle) {
  rotateRows(m, 1, 2, std::cos(angle), std::sin(angle));
}

void geomMat4RotY(mat4 *m, float angle) {
  // Ry has rows (c, 0, -s) and (s, 0, c): row 2 and row 0 turn as a pair.
  rotateRows(m, 2, 0, std::cos(angle), std::sin(angle));
}

void geomMat4RotZ(mat4 *m, float angle) {
  rotateRows(m, 0, 1, std::cos(angle), std::sin(angle));
}

void geomMat4ScaleVec(mat4 *m, const vec3 *v) {
  for (int k = 0; k < 4; ++k) {
    m->m[k] *= v->x;
    m->m[4 + k] *= v->y;
    m->m[8 + k] *= v->z;
  }
}

void geomMat4FromNormal(mat4 *m, const vec3 *n) {
  vec3 u, v, w = *n;
  // Leaving out the smaller of x and y keeps the first perpendicular from vanishing for a nonzero
  // n. Both branches make u x v point along n.
  if (std::fabs(n->x) >= std::fabs(n->y)) {
    u = {n->z, 0.0f, -n->x};
    v = qvgeom::cross(*n, u);
  } else {
    v = {0.0f, n->z, -n->y};
    u = qvgeom::cross(v, *n);
  }
  geomVec3Normalize(&u);
  geomVec3Normalize(&v);
  geomVec3Normalize(&w);
  *m = {{u.x, u.y, u.z, 0, v.x, v.y, v.z, 0, w.x, w.y, w.z, 0, 0, 0, 0, 1}};
}

int geomMat4FromAxes(const char *text, mat4 *m, int flag) {
  if (!text || !m) return 0;
  int source[3], sign[3];
  const char *p = text;
  int seen = 0;
  for (int j = 0; j < 3; ++j) {
    sign[j] = 1;
    if (*p == '-') {
      sign[j] = -1;
      ++p;
    }
    if (*p < 'x' || *p > 'z') return 0;
    source[j] = *p++ - 'x';
    if (seen & (1 << source[j])) return 0;
    seen |= 1 << source[j];
  }
  if (*p != '\0') return 0;

  mat4 result;
  geomMat4Zero(&result);
  result.m[15] = 1.0f;
  // Column j picks its signed source axis: "x-zy" sets elements 0, 9 and 6 to 1, -1 and 1, which
  // takes (x, y, z) to (x, -z, y).
  for (int j = 0; j < 3; ++j) result.m[4 * source[j] + j] = static_cast<float>(sign[j]);
  // The transpose of a signed permutation is its inverse, so flag 0 gives the opposite mapping.
  if (flag == 0) geomMat4Transpose(&result, &result);
  *m = result;
  return 1;
}
