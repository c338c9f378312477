/*
 * Holds one image row that is filled pixel by pixel, and mirrors it in a preview window when one
 * was asked for. rayOutputOpen allocates the buffers, rayOutputPixel quantises floats into them,
 * rayOutputShowRow narrows them to bytes for the window, and rayOutputClose releases both. All of
 * this works on one file-level record, so there is one output at a time and pixels may be written
 * only between open and close. Starting another row clears nothing: old values stay until
 * overwritten.
 */
#include "rayrows.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileio.h"
#include "glwindowload.h"
#include "qvmessage.h"
#include "rayend.h"
#include "tool.h"
#include "tooloptions.h"

namespace {

// The desktop's task bar and title: a centred window leaves them room.
constexpr int kScreenMargin = 30;

// Owns channels, preview and window. The row pointers in shown point into channels, so they must
// be set again whenever it is replaced. While rows are allocated, shown.width may be below
// capacity but not above it.
struct Rows {
  rayRows shown;
  size_t capacity = 0;             // the width the rows hold
  uint16_t *channels = nullptr;    // 3 or 4 rows of capacity values, one allocation
  unsigned char *preview = nullptr;  // capacity RGBA pixels
  glWindow *window = nullptr;
  int windowX = 0, windowY = 0;    // as given
};

Rows rows;

[[noreturn]] void outOfMemory() {
  errno = 0;
  messageSetLastError("qvmsg", 115);
  rayRaiseError(1);
}

// The rows lie capacity apart, not width apart, so a narrower view can reuse the allocation: with
// capacity 300, green starts at value 300 and blue at 600.
void pointRows() {
  uint16_t *base = rows.channels;
  rows.shown.red = base;
  rows.shown.green = base + rows.capacity;
  rows.shown.blue = base + 2 * rows.capacity;
  rows.shown.alphaRow = rows.shown.alpha ? base + 3 * rows.capacity : nullptr;
}

// Rows for the width; the old values are not kept.
void allocate(int width) {
  const size_t capacity = static_cast<size_t>(width);
  // shown.alpha must be set before this, since it decides whether a fourth row exists.
  const size_t channels = rows.shown.alpha ? 4 : 3;
  auto *values = static_cast<uint16_t *>(std::calloc(channels * capacity, sizeof(uint16_t)));
  auto *preview = static_cast<unsigned char *>(std::calloc(capacity, 4));
  if (!values || !preview) {
    std::free(values);
    std::free(preview);
    outOfMemory();
  }
  std::free(rows.channels);
  std::free(rows.preview);
  rows.channels = values;
  rows.preview = preview;
  rows.capacity = capacity;
  pointRows();
}

void placeWindow(int width, int height, int *x, int *y) {
  *x = rows.windowX, *y = rows.windowY;
  // Only a centred window needs computing: a 640 x 480 image on a 1920 x 1080 screen gets x = 640
  // and y = (1080 - 30 - 480) / 2 = 285.
  if (!toolWindowCentred(rows.windowX, rows.windowY)) return;
  int screenWidth = 0, screenHeight = 0;
  if (!glWindowLoad()->screenSize(&screenWidth, &screenHeight)) return;
  *x = (screenWidth - width) / 2;
  *y = (screenHeight - kScreenMargin - height) / 2;
}

void openWindow(int width, int height) {
  const glWindowApi *api = glWindowLoad();
  int x = 0, y = 0;
  if (api) placeWindow(width, height, &x, &y);
  rows.window = api ? api->open("zrray", x, y, width, height) : nullptr;
  if (!rows.window) {
    glWindowRecordFailure();
    toolSetErrorKeepingReason(584);
    rayRaiseError(1);
  }
  api->clear(rows.window);
}

}  // namespace

// Full colour at 16 bits is 65500, not the 65535 of alpha, so 0.5 gives 32750; at 8 bits it gives
// 128. Not a number is replaced first, because it would pass both clamps and reach the integer
// cast.
uint16_t rayQuantiseColour(float value, int bitsPerChannel) {
  float c = std::isnan(value) ? 0.0f : value;
  if (c < 0) c = 0;
  if (c > 1) c = 1;
  if (bitsPerChannel == 16) return static_cast<uint16_t>(static_cast<int>(c * 65500.0f + 0.5f));
  const int v = static_cast<int>(c * 255.0f + 0.5f);
  return static_cast<uint16_t>(v > 255 ? 255 : v);
}

uint16_t rayQuantiseAlpha(float value, int bitsPerChannel) {
  const double full = bitsPerChannel == 16 ? 65535.0 : 255.0;
  if (!(value > 0)) return 0;  // below 0 and not a number
  // Held to full before the narrowing cast, so that an alpha above 1 does not wrap: 2.0 at 8 bits
  // gives 510, stored as 255.
  const double v = std::trunc(static_cast<double>(value) * full + 0.5);
  return static_cast<uint16_t>(v > full ? full : v);
}

const rayRows &rayOutputRows(void) { return rows.shown; }

void rayOutputSetBitsPerChannel(int bits) { rows.shown.bitsPerChannel = bits == 16 ? 16 : 8; }

void rayOutputOpen(int width, int height, int windowX, int windowY, int showWindow, int alpha,
                   int binary, int threeValues) {
  rows.shown.width = width;
  rows.shown.height = height;
  rows.shown.alpha = alpha ? 1 : 0;
  rows.shown.binary = binary;
  rows.shown.threeValues = threeValues;
  rows.windowX = windowX;
  rows.windowY = windowY;
  allocate(width);
  if (showWindow) openWindow(width, height);
}

void rayOutputResize(int width, int height, int windowX, int windowY) {
  rows.windowX = windowX;
  rows.windowY = windowY;
  // Compared with capacity, so a return to a narrower view allocates nothing and leaves the old
  // values in the rows.
  if (static_cast<size_t>(width) > rows.capacity) allocate(width);
  rows.shown.width = width;
  rows.shown.height = height;
  // A window exists only if glWindowLoad gave an interface in openWindow, so its result is used
  // below without a test.
  if (!rows.window) return;
  int x = 0, y = 0;
  placeWindow(width, height, &x, &y);
  glWindowLoad()->moveResize(rows.window, x, y, width, height);
}

void rayOutputPixel(int column, int, float colour[3], float alpha) {
  if (column < 0 || column >= rows.shown.width) return;
  const int bits = rows.shown.bitsPerChannel;
  for (int c = 0; c < 3; ++c) {
    // The colour is clamped in place, for the value writer that reads it after.
    if (std::isnan(colour[c]) || colour[c] < 0) colour[c] = 0;
    if (colour[c] > 1) colour[c] = 1;
  }
  rows.shown.red[column] = rayQuantiseColour(colour[0], bits);
  rows.shown.green[column] = rayQuantiseColour(colour[1], bits);
  rows.shown.blue[column] = rayQuantiseColour(colour[2], bits);
  if (rows.shown.alphaRow) rows.shown.alphaRow[column] = rayQuantiseAlpha(alpha, bits);
}

void rayOutputStartImage(const char *name) {
  if (!rows.window) return;
  glWindowLoad()->clear(rows.window);
  if (name) glWindowLoad()->setTitle(rows.window, pathGetFileName(name));
}

void rayOutputShowRow(int row) {
  if (!rows.window) return;
  // At 16 bits the high byte is shown: 65500 becomes 255 and 32750 becomes 127.
  const int shift = rows.shown.bitsPerChannel == 16 ? 8 : 0;
  for (int x = 0; x < rows.shown.width; ++x) {
    unsigned char *p = rows.preview + static_cast<size_t>(x) * 4;
    p[0] = static_cast<unsigned char>(rows.shown.red[x] >> shift);
    p[1] = static_cast<unsigned char>(rows.shown.green[x] >> shift);
    p[2] = static_cast<unsigned char>(rows.shown.blue[x] >> shift);
    p[3] = 0;
  }
  glWindowLoad()->drawRow(rows.window, row, rows.shown.width, rows.preview);
}

void rayOutputClose(void) {
  std::free(rows.channels);
  std::free(rows.preview);
  rows.channels = nullptr;
  rows.preview = nullptr;
  rows.capacity = 0;
  rows.shown.red = rows.shown.green = rows.shown.blue = rows.shown.alphaRow = nullptr;
  if (rows.window) glWindowLoad()->close(rows.window);
  rows.window = nullptr;
}
