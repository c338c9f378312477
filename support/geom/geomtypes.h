// The geometry library's value types: single precision, row vectors, and
// matrices stored row-major with the translation in the last row.
#pragma once

#include "qvapi.h"

QV_EXTERN_C_BEGIN

typedef struct vec2 {
  float x, y;
} vec2;

typedef struct vec3 {
  float x, y, z;
} vec3;

typedef struct vec4 {
  float x, y, z, w;
} vec4;

// An axis-aligned box; always made from at least one point.
typedef struct box3 {
  vec3 min;
  vec3 max;
} box3;

// Element (r, c) at 3 r + c.
typedef struct mat3 {
  float m[9];
} mat3;

// Element (r, c) at 4 r + c; p' = p x M, translation in elements 12..14.
typedef struct mat4 {
  float m[16];
} mat4;

// The parts of an affine matrix, in this order.
typedef struct geomAffineParts {
  float scaleX, scaleY, scaleZ;
  float shearXY, shearYZ, shearXZ;
  float rotateX, rotateY, rotateZ;  // radians
  float translateX, translateY, translateZ;
} geomAffineParts;

QV_EXTERN_C_END
