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

// The files the pixels come from, each by its role, and what a digest of
// their whole contents tells of them.
enum {
  RAY_INPUT_SOLUTION,
  RAY_INPUT_DEFAULTS,  // -df
  RAY_INPUT_LAYERS,    // -lf
  RAY_INPUT_RAYS,      // -rf
  RAY_INPUT_TEXTURES,  // every texture file the solution uses, in its table's order
  RAY_INPUT_COUNT,
};
struct rayInputs {
  uint64_t digest[RAY_INPUT_COUNT] = {};  // 36 bits each; 0: no file
};
// The digest of the whole contents of the files, in order (36 bits of a
// SHA-256): 0 for none, and a file that cannot be read (or "", no file
// found) counts by its name alone.
uint64_t rayFilesDigest(const std::vector<std::string> &files);

// The text for the name field (79 bytes): "zrray", then the view, region,
// shading and input digests and a sequence, each in fixed places.
std::string rayStamp(const view *first, const view *second, const rayRegion &region,
                     const raySettings &settings, const rayInputs &inputs);

// Where the shared random sequence stood once `rows` rows of the image had
// been written in the order they are traced, and one row before: a file
// left by a kill may hold either many rows. rows 0: not known.
struct raySequence {
  uint32_t before = 0, after = 0;  // after rows - 1 rows, and after rows
  int rows = 0;
  int noise = 0;  // the solid-noise table: 0 not made, 1 made before the last row, 2 during it
};
// The stamp with the sequence in its place.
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
  RAY_STAMP_UNREADABLE = 16,  // no whole stamp: damaged, another program's image or an earlier version's
};
// The parts that differ, or RAY_STAMP_UNREADABLE alone.
int rayStampDiffers(const char *stored, const std::string &wanted);
// The first input (RAY_INPUT_...) whose digest differs, or -1.
int rayStampChangedInput(const char *stored, const std::string &wanted);
