// libFuzzer target: ray files. The header line is read as the ray driver
// reads it; the rays of the first rows are then taken at the pixel corners
// and inside the pixels, in the order the tracer takes them, with a seek
// back and a jump ahead.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fileio.h"
#include "fuzzinput.h"
#include "ray.h"
#include "rayrows.h"
#include "trace_private.h"
#include "traceimage.h"

namespace {

// Rows and columns walked per input at most; wider files are read the same
// way, at more cost per row.
constexpr int kMostRows = 16;
constexpr int kMostColumns = 4096;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::beQuiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzz::scratchFile(data, size, "rays");
  if (path.empty()) return 0;
  FILE *stream = fileOpen(path.c_str(), "r");
  if (!stream) return 0;
  int width = 0, height = 0;
  if (!traceRayFileReadSize(stream, &width, &height) || width < 1 || height < 1 || width > kRayMaxSide || height > kRayMaxSide ||
      width > kMostColumns) {
    fileClose(stream);
    return 0;
  }
  traceRayFileOpen(width, height, stream);
  traceSetUseRayFile(1);
  ray r;
  const int rows = height < kMostRows ? height : kMostRows;
  for (int row = 0; row < rows; ++row)
    for (int column = -1; column <= width; ++column) {
      traceRayFromFile(column, row, -0.5f, 0.5f, &r);
      traceRayFromFile(column, row, 0.25f, -0.25f, &r);
    }
  traceRayFromFile(0, 0, 0, 0, &r);             // back: told, and on by one row
  traceRayFromFile(0, rows + 3, 0.5f, 0.5f, &r);  // ahead past rows in between
  traceRayFileClose();
  traceSetUseRayFile(0);
  return 0;
}
