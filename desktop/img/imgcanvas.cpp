/*
 * Draws into a picture held in memory: filled rectangles, scaled bitmaps and centred placeholder
 * text, which can then be saved as PNG. A pixel is four bytes, red, green, blue and alpha, with
 * rows stored from the top without gaps; colours are passed as 0xRRGGBB. imgCanvasCreate has to
 * succeed before anything can show, since it sets the size and the storage together. The drawing
 * functions cut their rectangle to the canvas first, because the pixel writer they share checks no
 * bounds.
 */
#include "imgcanvas.h"

#include <algorithm>
#include <new>

#include "fileio.h"

namespace {

// The built-in font: 5 columns by 7 rows, bit 4 of a row the leftmost
// column. The control writes nothing but its placeholder.
struct Glyph {
  char character;
  unsigned char rows[7];
};

constexpr Glyph kFont[] = {
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
};
// The advance is one more than the width, which leaves an empty column between characters.
constexpr int kGlyphWidth = 5, kGlyphHeight = 7, kGlyphAdvance = 6;

const Glyph *findGlyph(char character) {
  for (const Glyph &glyph : kFont)
    if (glyph.character == character) return &glyph;
  return nullptr;
}

// Half of a difference, rounded downwards also when it is negative.
int64_t halfDown(int64_t value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

// The part of the rectangle inside the canvas, in 64-bit numbers so that
// no difference of 32-bit coordinates overflows.
struct Span {
  // Right and bottom are exclusive. For a rectangle wholly outside the canvas, left can reach or
  // pass right, or top bottom, and the loops over the span then do nothing.
  int64_t left, top, right, bottom;
};

Span clip(const ImgCanvas &canvas, const ImgRect &rect) {
  return Span{std::max<int64_t>(rect.left, 0), std::max<int64_t>(rect.top, 0),
              std::min<int64_t>(rect.right, canvas.width),
              std::min<int64_t>(rect.bottom, canvas.height)};
}

// The caller must pass a position inside the canvas.
void setPixel(ImgCanvas *canvas, int64_t x, int64_t y, uint32_t color) {
  unsigned char *pixel = canvas->rgba.data() + (static_cast<size_t>(y) * canvas->width + x) * 4;
  pixel[0] = static_cast<unsigned char>(color >> 16);
  pixel[1] = static_cast<unsigned char>(color >> 8);
  pixel[2] = static_cast<unsigned char>(color);
  pixel[3] = 255;
}

}  // namespace

bool imgCanvasCreate(ImgCanvas *canvas, int width, int height) {
  if (!canvas) return false;
  *canvas = ImgCanvas{};
  if (width < 0 || height < 0) return false;
  try {
    canvas->rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 255);
  } catch (const std::bad_alloc &) {
    return false;
  }
  // Set only once the storage exists, so after a failure the canvas stays empty, at size 0 x 0.
  canvas->width = width;
  canvas->height = height;
  return true;
}

uint32_t imgCanvasPixel(const ImgCanvas &canvas, int x, int y) {
  // Outside the canvas the answer is 0, which is also the value of a black pixel.
  if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return 0;
  const unsigned char *pixel = canvas.rgba.data() + (static_cast<size_t>(y) * canvas.width + x) * 4;
  return static_cast<uint32_t>(pixel[0]) << 16 | static_cast<uint32_t>(pixel[1]) << 8 | pixel[2];
}

void imgCanvasFill(ImgCanvas *canvas, const ImgRect &rect, uint32_t color) {
  if (!canvas) return;
  const Span cut = clip(*canvas, rect);
  for (int64_t y = cut.top; y < cut.bottom; ++y)
    for (int64_t x = cut.left; x < cut.right; ++x) setPixel(canvas, x, y, color);
}

int imgCanvasPaintBitmap(ImgCanvas *canvas, const ImgRect &rect, const kitBitmap *bitmap) {
  if (!canvas || !bitmap || !bitmap->data || bitmap->width < 1 || bitmap->height < 1)
    return KIT_ERROR_ARGUMENT;
  const int64_t width = rect.Width(), height = rect.Height();
  if (width < 1 || height < 1) return KIT_SUCCESS;
  // Only the loops use the cut span. Sampling goes by the full rectangle, so a picture partly off
  // the canvas keeps its scale and position.
  const Span cut = clip(*canvas, rect);
  const int pixelBytes = bitmap->bitsPerPixel / 8;
  const bool bgr = bitmap->colorOrder == KIT_ORDER_BGR;
  // The sample under the centre of each target pixel; offsets within a
  // 32-bit rectangle keep these products inside 64 unsigned bits.
  auto sample = [](int64_t offset, int64_t extent, int32_t size) {
    // Computes (offset + 1/2) * size / extent in whole numbers by doubling both sides. Two source
    // pixels over an extent of 4 give 0, 0, 1, 1.
    return static_cast<int64_t>((static_cast<uint64_t>(offset) * 2 + 1) *
                                static_cast<uint64_t>(size) / (static_cast<uint64_t>(extent) * 2));
  };
  for (int64_t y = cut.top; y < cut.bottom; ++y) {
    const int64_t pictureRow = sample(y - rect.top, height, bitmap->height);
    // Rows stored from the bottom are counted back: in a bitmap 10 high, picture row 0 is stored
    // row 9.
    const int64_t storedRow =
        bitmap->rowOrder == KIT_ROWS_BOTTOM_UP ? bitmap->height - 1 - pictureRow : pictureRow;
    const unsigned char *row = bitmap->data + static_cast<size_t>(storedRow) * bitmap->bytesPerRow;
    for (int64_t x = cut.left; x < cut.right; ++x) {
      const unsigned char *pixel =
          row + static_cast<size_t>(sample(x - rect.left, width, bitmap->width)) * pixelBytes;
      const uint32_t red = bgr ? pixel[2] : pixel[0], blue = bgr ? pixel[0] : pixel[2];
      setPixel(canvas, x, y, red << 16 | static_cast<uint32_t>(pixel[1]) << 8 | blue);
    }
  }
  return KIT_SUCCESS;
}

void imgCanvasDrawTextCentred(ImgCanvas *canvas, const ImgRect &rect, const std::string &text,
                              uint32_t color) {
  if (!canvas || text.empty()) return;
  // The last character has no gap after it: one character is 5 wide, three are 17.
  const int64_t textWidth =
      static_cast<int64_t>(text.size()) * kGlyphAdvance - (kGlyphAdvance - kGlyphWidth);
  // Text wider than the rectangle starts left of it: 5 columns in a width of 2 differ by -3,
  // halved down to -2, so two columns are cut on the left and one on the right.
  const int64_t left = rect.left + halfDown(rect.Width() - textWidth);
  const int64_t top = rect.top + halfDown(rect.Height() - kGlyphHeight);
  const Span cut = clip(*canvas, rect);
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph *glyph = findGlyph(text[i]);
    // A character without a glyph draws nothing but keeps its place, so those after it do not
    // move.
    if (!glyph) continue;
    const int64_t glyphLeft = left + static_cast<int64_t>(i) * kGlyphAdvance;
    for (int row = 0; row < kGlyphHeight; ++row)
      for (int column = 0; column < kGlyphWidth; ++column) {
        const int64_t x = glyphLeft + column, y = top + row;
        // The shift brings the leftmost column's bit, bit 4, down for column 0. Testing each pixel
        // against the span cuts glyphs at the edges of both rectangle and canvas.
        if ((glyph->rows[row] >> (kGlyphWidth - 1 - column) & 1) && x >= cut.left &&
            x < cut.right && y >= cut.top && y < cut.bottom)
          setPixel(canvas, x, y, color);
      }
  }
}

int imgCanvasSavePng(const ImgCanvas &canvas, const std::string &name) {
  kitBitmap bitmap;
  int result =
      kitBitmapCreate(&bitmap, canvas.width, canvas.height, 24, KIT_ORDER_RGB, KIT_ROWS_TOP_DOWN);
  if (result != KIT_SUCCESS) return result;
  for (int y = 0; y < canvas.height; ++y) {
    const unsigned char *from = canvas.rgba.data() + static_cast<size_t>(y) * canvas.width * 4;
    // The bitmap's rows are stepped by its own bytesPerRow, which need not equal 3 * width.
    // Copying three of every four bytes leaves the alpha out.
    unsigned char *to = bitmap.data + static_cast<size_t>(y) * bitmap.bytesPerRow;
    for (int x = 0; x < canvas.width; ++x) std::copy(from + 4 * x, from + 4 * x + 3, to + 3 * x);
  }
  result = kitFileSave(pathToNative(name).c_str(), &bitmap, KIT_FORMAT_PNG, 24, 0);
  // Freed whether or not the save succeeded; the save's result is what the caller gets.
  kitBitmapFree(&bitmap);
  return result;
}
