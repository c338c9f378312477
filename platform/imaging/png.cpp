// PNG through libpng: reads every PNG into 8-bit RGBA (16-bit samples keep
// their high byte, no gamma correction); writes row by row colour-mapped
// files of at most 2, 16 or 256 colours (1, 2, 4 or 8 bits for the
// palette's size) and 24-bit RGB.
#include <png.h>

#include <new>
#include <vector>

#include "claim.h"
#include "codecs.h"
#include "imaging.h"
#include "palette.h"

namespace kit {

bool pngRecognise(const unsigned char *head, size_t size) {
  return size >= 8 && png_sig_cmp(head, 0, 8) == 0;
}

namespace {

// libpng's own texts become the kit's reason instead of lines of their own.
[[noreturn]] void pngError(png_structp png, png_const_charp text) {
  setReason(text);
  png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Reads into the picture after the header; libpng reports errors by
// longjmp, so this frame holds no objects with destructors.
bool readPixels(png_structp png, png_infop info, Picture &picture, png_bytep *rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_expand(png);          // palettes, grey below 8 bits and transparency to full samples
  png_set_strip_16(png);        // the high byte of 16-bit samples
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  for (int y = 0; y < picture.height; ++y) rows[y] = picture.row(y);
  png_read_image(png, rows);
  return true;
}

// The claimed size is a picture the kit holds, and its rows (a filter byte
// and the packed samples each) can come from the file's deflated bytes.
bool claimFits(FILE *file, uint64_t width, uint64_t height, int bitsPerPixel) {
  const uint64_t rowBytes = 1 + (width * static_cast<uint64_t>(bitsPerPixel) + 7) / 8;
  return pictureFits(width, height) && samplesFit(file, rowBytes * height, kDeflateMostPerByte);
}

bool readHeader(png_structp png, png_infop info, FILE *file) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  return true;
}

}  // namespace

int pngRead(FILE *file, Picture &picture, bool headerOnly) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!png) return KIT_ERROR_MEMORY;
  png_infop info = png_create_info_struct(png);
  int result = KIT_SUCCESS;
  std::vector<png_bytep> rows;
  if (!info || !readHeader(png, info, file)) {
    result = info ? KIT_ERROR_READ : KIT_ERROR_MEMORY;
  } else {
    int type = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    int channels = png_get_channels(png, info);
    picture.hasAlpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    picture.storedBits = depth * channels;
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (headerOnly) {
      picture.width = static_cast<int>(width);
      picture.height = static_cast<int>(height);
    } else if (!claimFits(file, width, height, depth * channels)) {
      result = KIT_ERROR_READ;
    } else if (!picture.allocate(static_cast<int>(width), static_cast<int>(height))) {
      result = KIT_ERROR_MEMORY;
    } else {
      rows.resize(static_cast<size_t>(height));
      if (!readPixels(png, info, picture, rows.data())) result = KIT_ERROR_READ;
    }
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  return result;
}

namespace {

// Writes the header, the palette of a colour-mapped file and the rows;
// libpng reports errors by longjmp, so this frame holds no objects with
// destructors.
bool writeRows(png_structp png, png_infop info, FILE *file, PictureRows &rows, const ColourMap *map,
               int paletteBits, unsigned char *packed) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  const png_uint_32 width = static_cast<png_uint_32>(rows.width);
  png_set_IHDR(png, info, width, static_cast<png_uint_32>(rows.height), map ? paletteBits : 8,
               map ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The rows are display values in sRGB; viewers that manage colour need to be told.
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (map) {
    png_color colours[256];
    for (int i = 0; i < map->entries; ++i)
      colours[i] = png_color{map->palette[3 * i], map->palette[3 * i + 1], map->palette[3 * i + 2]};
    png_set_PLTE(png, info, colours, map->entries);
  }
  png_write_info(png, info);
  if (map) png_set_packing(png);  // one index a byte in, packed by libpng
  for (int y = 0; y < rows.height; ++y) {
    const unsigned char *in = rows.row(y);
    if (map) {
      map->indexRow(in, rows.width, packed);
    } else {
      for (png_uint_32 x = 0; x < width; ++x) {
        packed[3 * x] = in[4 * x];
        packed[3 * x + 1] = in[4 * x + 1];
        packed[3 * x + 2] = in[4 * x + 2];
      }
    }
    png_write_row(png, packed);
  }
  png_write_end(png, info);
  return true;
}

// The fewest bits a palette index of this many colours takes.
int paletteBitsFor(int entries) {
  int bits = 1;
  while (bits < 8 && (1 << bits) < entries) bits *= 2;
  return bits;
}

}  // namespace

int pngWrite(FILE *file, PictureRows &rows, int bitsPerPixel, int) {
  ColourMap map;
  const bool mapped = bitsPerPixel <= 8;
  if (mapped && !map.choose(rows, 1 << bitsPerPixel)) return KIT_ERROR_MEMORY;
  std::vector<unsigned char> row;
  try {
    row.resize(static_cast<size_t>(rows.width) * (mapped ? 1 : 3));
  } catch (const std::bad_alloc &) {
    return KIT_ERROR_MEMORY;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!png) return KIT_ERROR_MEMORY;
  png_infop info = png_create_info_struct(png);
  const bool made = info != nullptr;
  const bool ok = made && writeRows(png, info, file, rows, mapped ? &map : nullptr,
                                    mapped ? paletteBitsFor(map.entries) : 8, row.data());
  png_destroy_write_struct(&png, made ? &info : nullptr);
  if (!made) return KIT_ERROR_MEMORY;
  return ok && !std::ferror(file) ? KIT_SUCCESS : KIT_ERROR_WRITE;
}

}  // namespace kit
