// The screen grid: first hits of eye rays found in image space. Once per
// frame every patch of the solution is projected into the image, clipped
// to it and boxed (large boxes split into up to 10 x 10 pieces), and the
// boxes are entered into the cells of a g x g grid over the image, each
// cell's list by increasing nearest depth; an eye ray then tests only the
// boxes of its cell, nearest first. One grid per process.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// Builds the grid for the current solution from the world-to-clip matrix
// and the image size (pixel centres at whole image coordinates, row 0 at
// the bottom); with cullBackFaces, patches seen from behind are left out.
// A previous grid is freed first. When memory runs out the grid is empty.
QV_API void screenGridBuild(const mat4 *clip, int width, int height, int cullBackFaces);
// Frees the grid; safe to call twice.
QV_API void screenGridFree(void);
// Sets the ray through image point (x, y) (clamped into the image) and
// finds its first hit: 1 with the hit filled (patch parameters), else 0.
// The culling flag is not used.
QV_API int screenGridFirstHit(float x, float y, int cullBackFaces, ray *r);
// Boxes entered and grid size g of the current grid (0 and 0 without one).
QV_API int screenGridBoxCount(void);
QV_API int screenGridSize(void);

QV_EXTERN_C_END
