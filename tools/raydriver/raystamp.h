// What an image was traced with, kept in its SGI-RGB header's name field so
// that "-recover" takes rows only from a partial image of the same picture:
// the view (both fields' views), the region of interest, the options that
// change a pixel's value and the files the pixels come from. The size and
// depth are in the header itself. The field also says where the random
// sequence of the sample patterns stood after the rows written, so that a
// continued image picks the patterns an uninterrupted run picks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rayoptions.h"

struct view;

// A digest of the files the pixels come from (the solution, the defaults,
// layer and ray files): of each its size, modification time and first 64 KB;
// "" is no file, and a file that cannot be read counts by its name alone.
uint32_t rayInputsDigest(const std::vector<std::string> &files);

// The text for the name field (at most 79 bytes):
// "zrray v=%08x r=%08x s=%08x i=%08x", view, region, shading and inputs.
std::string rayStamp(const view *first, const view *second, const rayRegion &region,
                     const raySettings &settings, uint32_t inputs);

// Where the shared random sequence stood once `rows` rows of the image had
// been written in the order they are traced, and one row before: a file
// left by a kill may hold either many rows. rows 0: not known.
struct raySequence {
  uint32_t before = 0, after = 0;  // after rows - 1 rows, and after rows
  int rows = 0;
  int noise = 0;  // the solid-noise table: 0 not made, 1 made before the last row, 2 during it
};
// The stamp followed by " g=%08x,%08x,%d,%d" of the sequence.
std::string rayStampWithSequence(const std::string &stamp, const raySequence &at);
// The sequence a stored stamp holds; rows 0 when it holds none.
raySequence rayStampSequence(const char *stored);

// What differs between a partial image's stamp and the image's.
enum {
  RAY_STAMP_SAME = 0,
  RAY_STAMP_VIEW = 1,
  RAY_STAMP_REGION = 2,
  RAY_STAMP_SHADING = 4,
  RAY_STAMP_INPUTS = 8,
};
// The parts that differ; RAY_STAMP_SAME too when `stored` is no stamp (an
// image of another program, or of a version that kept none).
int rayStampDiffers(const char *stored, const std::string &wanted);
