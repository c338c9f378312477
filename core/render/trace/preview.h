// The material preview: a small square image of a unit sphere made of a
// material, lit by one fixed point light, reflecting an optional
// environment image and seen against (and through) an optional background
// image, with an exposure of its own; or a flat swatch of the material's
// colour or texture. No solution geometry is used.
#pragma once

#include "qvapi.h"
#include "scenetypes.h"
#include "textureimage.h"

QV_EXTERN_C_BEGIN

// Asks for the flat swatch instead of the sphere.
#define SHADE_PREVIEW_SWATCH 0x100

// Called after each row with the row number; nonzero stops the image.
typedef int (*shadePreviewProgress)(int row, void *user);

// Renders n x n pixels of 4 bytes (blue, green, red; the fourth byte is not
// written), row r at y = -1 + 2r/n, column c at x = -1 + 2c/n. A null attr
// shows the background (mid grey without an image). size is the world size
// of the sphere's radius, for texture tiling and noise. Always 1.
QV_API int shadeMaterialPreview(attr *a, int n, unsigned char *buffer, int flags,
                                textureImage *reflection, textureImage *background, float size,
                                shadePreviewProgress progress, void *user);

QV_EXTERN_C_END
