/*
 * Multiplies row vectors by 4 x 4 matrices whose translation sits in elements 12 to 14. Points
 * take the translation and are divided by the resulting w, directions use only the upper 3 x 3
 * part, and four-component vectors get the full product without a division.
 */
#include "geommat.h"

void geomPointTransform(vec3 *out, float x, float y, float z, const mat4 *m) {
  const float *e = m->m;
  float rx = x * e[0] + y * e[4] + z * e[8] + e[12];
  float ry = x * e[1] + y * e[5] + z * e[9] + e[13];
  float rz = x * e[2] + y * e[6] + z * e[10] + e[14];
  // With a last column of 0, 0, 0, 1 this is 1 and the division changes nothing; it matters for
  // projections.
  float rw = x * e[3] + y * e[7] + z * e[11] + e[15];
  *out = {rx / rw, ry / rw, rz / rw};
}

void geomPointTransformV(vec3 *out, const vec3 *p, const mat4 *m) {
  geomPointTransform(out, p->x, p->y, p->z, m);
}

void geomDirTransformXYZ(vec3 *out, float x, float y, float z, const mat4 *m) {
  const float *e = m->m;
  *out = {x * e[0] + y * e[4] + z * e[8], x * e[1] + y * e[5] + z * e[9],
          x * e[2] + y * e[6] + z * e[10]};
}

void geomDirTransform(vec3 *out, const vec3 *d, const mat4 *m) {
  geomDirTransformXYZ(out, d->x, d->y, d->z, m);
}

void geomVec4Transform(vec4 *out, const vec4 *v, const mat4 *m) {
  const float *e = m->m;
  // The copy lets out and v be the same vector.
  vec4 in = *v;
  float r[4];
  for (int c = 0; c < 4; ++c) r[c] = in.x * e[c] + in.y * e[4 + c] + in.z * e[8 + c] + in.w * e[12 + c];
  *out = {r[0], r[1], r[2], r[3]};
}

void geomVec4TransformT(vec4 *out, const vec4 *v, const mat4 *m) {
  const float *e = m->m;
  vec4 in = *v;
  float r[4];
  // Each result takes four consecutive elements, so this multiplies by the transpose without
  // building it.
  for (int i = 0; i < 4; ++i)
    r[i] = e[4 * i] * in.x + e[4 * i + 1] * in.y + e[4 * i + 2] * in.z + e[4 * i + 3] * in.w;
  *out = {r[0], r[1], r[2], r[3]};
}
