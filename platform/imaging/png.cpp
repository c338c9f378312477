// PNG through libpng: reads every PNG into 8-bit RGBA (16-bit samples keep
// their high byte, no gamma correction); writes, through the simplified
// interface, colour-mapped files of at most 2, 16 or 256 colours (libpng
// picks 1, 2, 4 or 8 bits for the palette's size) and 24-bit RGB.
#include <png.h>

#include <algorithm>

#include "claim.h"
#include "codecs.h"
#include "imaging.h"
#include "palette.h"

namespace kit {

bool pngRecognise(const unsigned char *head, size_t size) {
  return size >= 8 && png_sig_cmp(head, 0, 8) == 0;
}

namespace {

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
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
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

int pngWrite(FILE *file, const Picture &picture, int bitsPerPixel, int) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  int ok;
  if (bitsPerPixel <= 8) {
    IndexedPicture indexed;
    if (!indexPicture(picture, 1 << bitsPerPixel, indexed)) return KIT_ERROR_MEMORY;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(indexed.entries);
    ok = png_image_write_to_stdio(&image, file, 0, indexed.indices.data(), 0,
                                  indexed.palette.data());
  } else {
    std::vector<unsigned char> rgb(static_cast<size_t>(picture.width) * picture.height * 3);
    for (size_t i = 0, n = rgb.size() / 3; i < n; ++i)
      std::copy_n(&picture.rgba[4 * i], 3, &rgb[3 * i]);
    image.format = PNG_FORMAT_RGB;
    ok = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr);
  }
  png_image_free(&image);
  return ok ? KIT_SUCCESS : KIT_ERROR_WRITE;
}

}  // namespace kit
