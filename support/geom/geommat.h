// 3 x 3 and 4 x 4 matrices. A mat4 transforms row vectors (p' = p x M) with
// the translation in the last row; every builder pre-multiplies (M = Op x M),
// so the new operation acts on a point before the transform already held,
// except geomMat4PostTranslateV. Unless a comment says "in place allowed",
// the destination must be a separate record from the sources.
#pragma once

#include <stdio.h>

#include "geomtypes.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

// ---- mat3 (its rotations follow the column-vector sense) ----

// m = identity.
QV_API void geomMat3Identity(mat3 *m);
// out = a x b.
QV_API void geomMat3Mul(mat3 *out, const mat3 *a, const mat3 *b);
// m from 9 doubles, row-major.
QV_API void geomMat3FromDouble(mat3 *m, const double *d);
// 9 doubles from m, row-major.
QV_API void geomMat3ToDouble(const mat3 *m, double *d);
// m = rotation about Y: m0 = m8 = cos, m2 = sin, m6 = -sin.
QV_API void geomMat3RotY(mat3 *m, float angle);
// m = rotation about Z: m0 = m4 = cos, m3 = sin, m1 = -sin.
QV_API void geomMat3RotZ(mat3 *m, float angle);

// ---- mat4 basics ----

// m = identity.
QV_API void geomMat4Identity(mat4 *m);
// m = all zeros.
QV_API void geomMat4Zero(mat4 *m);
// Every element = v.
QV_API void geomMat4Fill(mat4 *m, float v);
// out = a + b element-wise (in place allowed).
QV_API void geomMat4Add(mat4 *out, const mat4 *a, const mat4 *b);
// out = a - b element-wise (in place allowed).
QV_API void geomMat4Sub(mat4 *out, const mat4 *a, const mat4 *b);
// out = a x b.
QV_API void geomMat4Mul(mat4 *out, const mat4 *a, const mat4 *b);
// out = transpose of m.
QV_API void geomMat4Transpose(mat4 *out, const mat4 *m);
// The determinant.
QV_API float geomMat4Det(const mat4 *m);
// out = inverse and 1; 0 and out unchanged when abs(det) <= 1e-16.
QV_API int geomMat4Invert(mat4 *out, const mat4 *m);
// out = adjugate / det, without any test.
QV_API void geomMat4InvertUnchecked(mat4 *out, const mat4 *m);
// out = adjugate (transposed cofactors).
QV_API void geomMat4Adjoint(mat4 *out, const mat4 *m);
// dst = src (destination first).
QV_API void geomMat4Assign(mat4 *dst, const mat4 *src);
// dst = src (SOURCE first).
QV_API void geomMat4Copy(const mat4 *src, mat4 *dst);
// Four lines "%.16lg %.16lg %.16lg %.16lg\n", one per row; characters written, negative on error.
QV_API int geomMat4Print(FILE *f, const mat4 *m);
// Reads four rows of "%g %g %g %g"; the count read by the last row's fscanf.
QV_API int geomMat4Scan(FILE *f, mat4 *m);

// ---- mat4 builders ----

// m = T(v) x m.
QV_API void geomMat4TranslateV(mat4 *m, const vec3 *v);
// m = T(x, y, z) x m.
QV_API void geomMat4Translate(mat4 *m, float x, float y, float z);
// m = m x T(v): the translation acts last.
QV_API void geomMat4PostTranslateV(mat4 *m, const vec3 *v);
// m = Rx x m (y turns toward z).
QV_API void geomMat4RotX(mat4 *m, float angle);
// m = Ry x m (x' = x cos + z sin).
QV_API void geomMat4RotY(mat4 *m, float angle);
// m = Rz x m (x' = x cos - y sin).
QV_API void geomMat4RotZ(mat4 *m, float angle);
// m = S(v) x m: rows 0, 1, 2 scaled by v.x, v.y, v.z.
QV_API void geomMat4ScaleVec(mat4 *m, const vec3 *v);
// m = a frame whose rows are two unit axes across n and the normalised n.
QV_API void geomMat4FromNormal(mat4 *m, const vec3 *n);
// m = the axis permutation of a text such as "z-xy" (transposed when flag is 0);
// 1, or 0 with m unchanged for a bad text or a null argument.
QV_API int geomMat4FromAxes(const char *text, mat4 *m, int flag);
// 1 and the scale, shear, rotation and translation of m; 0 when m is not affine.
QV_API int geomMat4Decompose(const mat4 *m, geomAffineParts *parts);
// m = the affine matrix of the parts (inverse of geomMat4Decompose).
QV_API void geomMat4Compose(mat4 *m, const geomAffineParts *parts);

// ---- Transforms ----

// out = (x, y, z, 1) x m divided by its fourth component.
QV_API void geomPointTransform(vec3 *out, float x, float y, float z, const mat4 *m);
// The same for a vec3 (in place allowed).
QV_API void geomPointTransformV(vec3 *out, const vec3 *p, const mat4 *m);
// out = (x, y, z) x the upper-left 3 x 3 of m.
QV_API void geomDirTransformXYZ(vec3 *out, float x, float y, float z, const mat4 *m);
// The same for a vec3 (in place allowed).
QV_API void geomDirTransform(vec3 *out, const vec3 *d, const mat4 *m);
// out = row vector v x m (in place allowed).
QV_API void geomVec4Transform(vec4 *out, const vec4 *v, const mat4 *m);
// out = m x column vector v (in place allowed).
QV_API void geomVec4TransformT(vec4 *out, const vec4 *v, const mat4 *m);

QV_EXTERN_C_END
