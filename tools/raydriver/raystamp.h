// What an image was traced with, kept in its SGI-RGB header's name field so
// that "-recover" takes rows only from a partial image of the same picture:
// the view (both fields' views), the region of interest and the options
// that change a pixel's value. The size and depth are in the header itself.
#pragma once

#include <string>

#include "rayoptions.h"

struct view;

// The text for the name field (at most 79 bytes): "zrray v=%08x r=x0,x1,y0,y1 s=%08x".
std::string rayStamp(const view *first, const view *second, const rayRegion &region,
                     const raySettings &settings);

// What differs between a partial image's stamp and the image's.
enum {
  RAY_STAMP_SAME = 0,
  RAY_STAMP_VIEW = 1,
  RAY_STAMP_REGION = 2,
  RAY_STAMP_SHADING = 4,
};
// The parts that differ; RAY_STAMP_SAME too when `stored` is no stamp (an
// image of another program, or of a version that kept none).
int rayStampDiffers(const char *stored, const std::string &wanted);
