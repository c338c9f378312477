// The surface the control draws on in place of a device context: an RGBA
// picture of our own, row 0 the top row, with the few drawing operations
// the control uses. Colours are 0xRRGGBB; drawing is clipped to the canvas.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging.h"
#include "qvapi.h"

// A rectangle in canvas coordinates, 32-bit as a device context's are;
// right and bottom are exclusive.
struct ImgRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int64_t Width() const { return static_cast<int64_t>(right) - left; }
  int64_t Height() const { return static_cast<int64_t>(bottom) - top; }
  bool operator==(const ImgRect &) const = default;
};

struct ImgCanvas {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;  // width x height pixels of 4 bytes, alpha always 255
};

// Makes the canvas width x height, all white; false for a negative size or
// when memory runs out (the canvas is then left empty).
QV_API bool imgCanvasCreate(ImgCanvas *canvas, int width, int height);
// The colour at x, y; 0 outside the canvas.
QV_API uint32_t imgCanvasPixel(const ImgCanvas &canvas, int x, int y);
// Fills the rectangle with the colour.
QV_API void imgCanvasFill(ImgCanvas *canvas, const ImgRect &rect, uint32_t color);
// Paints the bitmap scaled to the rectangle, each pixel taking the nearest
// sample; KIT_SUCCESS, or KIT_ERROR_ARGUMENT without a canvas or pixels.
QV_API int imgCanvasPaintBitmap(ImgCanvas *canvas, const ImgRect &rect, const kitBitmap *bitmap);
// Draws the text on one line, centred both ways in the rectangle and clipped
// to it, in the built-in 5 x 7 font; characters the font lacks stay blank.
QV_API void imgCanvasDrawTextCentred(ImgCanvas *canvas, const ImgRect &rect,
                                     const std::string &text, uint32_t color);
// Saves the canvas as a 24-bit PNG file; the kit's result.
QV_API int imgCanvasSavePng(const ImgCanvas &canvas, const std::string &name);
