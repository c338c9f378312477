// The row buffers of zrray and zrrayf: one image row of 16-bit channel
// values (red, green, blue and, with alpha, alpha), the preview row, and
// the optional preview window that shows each finished row.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest image side: the SGI-RGB and TIFF headers and the value files'
// header hold 16-bit sizes.
constexpr int kRayMaxSide = 65535;

struct rayRows {
  int width = 0, height = 0;
  int alpha = 0;              // 4 channels instead of 3
  int bitsPerChannel = 8;     // 8 or 16
  int binary = 0;             // the value file's flags (zrrayf)
  int threeValues = 0;
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr, *alphaRow = nullptr;
};

// The module's rows; valid between rayOutputOpen and rayOutputClose.
const rayRows &rayOutputRows(void);
void rayOutputSetBitsPerChannel(int bits);

// Allocates the zero-filled rows (message 115 and the error ending when
// memory runs out) and opens the preview window when asked (the program
// ends when it cannot be made).
void rayOutputOpen(int width, int height, int windowX, int windowY, int showWindow, int alpha,
                   int binary, int threeValues);
// A new size for the next view of a list; the rows grow with the width.
void rayOutputResize(int width, int height, int windowX, int windowY);
// Quantises one pixel into the rows: colour channels clamped into 0..1 (not
// a number: 0), 8 bits trunc(c x 255 + 0.5), 16 bits trunc(c x 65500 + 0.5);
// alpha trunc(a x 255 + 0.5) or trunc(a x 65535 + 0.5) held to the maximum.
void rayOutputPixel(int column, int row, float colour[3], float alpha);
// Clears the preview window; its title becomes the name without folder.
void rayOutputStartImage(const char *name);
// Shows the row in the preview window.
void rayOutputShowRow(int row);
// Frees the rows; closes the window.
void rayOutputClose(void);

// The quantised value of a colour channel and of alpha at a depth of 8 or 16 bits.
uint16_t rayQuantiseColour(float value, int bitsPerChannel);
uint16_t rayQuantiseAlpha(float value, int bitsPerChannel);
