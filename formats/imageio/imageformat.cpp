// The format table: extension, kit file-format id and accepted depths.
#include "imageformat.h"

#include <cstdint>
#include <string>

#include <strings.h>

#include "imaging.h"
#include "tiffwriter.h"

namespace {

// One row of kFormats, which every lookup here searches from the top, so the first match wins.
// Unused depth slots are zero and are skipped, not treated as a stop.
struct FormatEntry {
  int format;
  const char *extension;  // null: no extension selects it
  int kitFormat;          // 0: written by our own code
  int depths[8];          // accepted bits per pixel, 0-terminated
};

// The row order is also the order of the list shown in messages: rgb, bmp, tga, tif, jpg, eps,
// png.
const FormatEntry kFormats[] = {
    {IMAGE_FORMAT_RGB, "rgb", 0, {24, 32, 48, 64}},
    {IMAGE_FORMAT_BMP, "bmp", KIT_FORMAT_BMP, {1, 4, 8, 24}},
    {IMAGE_FORMAT_TGA, "tga", KIT_FORMAT_TGA, {8, 16, 24, 32}},
    // GIF is written when asked for by code; no extension selects it.
    {IMAGE_FORMAT_GIF, nullptr, KIT_FORMAT_GIF, {8}},
    {IMAGE_FORMAT_TIF, "tif", KIT_FORMAT_TIFF, {1, 4, 8, 16, 24, 48, 64}},
    {IMAGE_FORMAT_JPG, "jpg", KIT_FORMAT_JPEG, {24}},
    {IMAGE_FORMAT_EPS, "eps", KIT_FORMAT_EPS, {8, 24}},
    {IMAGE_FORMAT_PNG, "png", KIT_FORMAT_PNG, {1, 4, 8, 24}},
};

// Kit ids that are read as another listed format.
struct KitAlias {
  int kitFormat, format;
};
// Consulted only after kFormats has no match, and only when turning a kit id into a format code;
// in the other direction EPS always gives KIT_FORMAT_EPS.
const KitAlias kKitAliases[] = {{63, IMAGE_FORMAT_EPS}, {64, IMAGE_FORMAT_EPS}};

const int kKnownDepths[] = {1, 4, 8, 16, 24, 32, 48, 64};

const FormatEntry *entryOf(int format) {
  for (const FormatEntry &e : kFormats)
    if (e.format == format) return &e;
  return nullptr;
}

}  // namespace

int imageFormatFromExtension(const char *extension) {
  if (!extension) return IMAGE_FORMAT_UNKNOWN;
  for (const FormatEntry &e : kFormats)
    if (e.extension && strcasecmp(extension, e.extension) == 0) return e.format;
  return IMAGE_FORMAT_UNKNOWN;
}

const char *imageWrittenExtensions(void) {
  // Built on the first call and not changed afterwards, so the returned pointer stays valid for
  // later callers, who must not free it.
  static const std::string list = [] {
    std::string text;
    for (const FormatEntry &e : kFormats)
      if (e.extension) text += (text.empty() ? "" : ", ") + std::string(e.extension);
    return text;
  }();
  return list.c_str();
}

// A depth must be in kKnownDepths and also in the format's own row: 32 is a known depth, but the
// TIF row lacks it, so the result is 0.
int imageCheckDepth(int format, int depth) {
  bool known = false;
  for (int d : kKnownDepths) known = known || d == depth;
  const FormatEntry *e = entryOf(format);
  if (!known || !e) return 0;
  for (int d : e->depths)
    if (d && d == depth) return 1;
  return 0;
}

int imageDefaultDepth(int format, int channels) {
  switch (format) {
    case IMAGE_FORMAT_RGB:
    case IMAGE_FORMAT_TGA: return channels == 4 ? 32 : 24;
    case IMAGE_FORMAT_GIF: return 8;
    default: return 24;
  }
}

int imageKitFormat(int format) {
  const FormatEntry *e = entryOf(format);
  return e ? e->kitFormat : 0;
}

int imageFormatFromKit(int kitFormat) {
  if (kitFormat == 0) return IMAGE_FORMAT_RGB;
  for (const FormatEntry &e : kFormats)
    if (e.kitFormat == kitFormat) return e.format;
  for (const KitAlias &a : kKitAliases)
    if (a.kitFormat == kitFormat) return a.format;
  return IMAGE_FORMAT_RGB;
}

int imageSizeFits(int format, int bitsPerPixel, int channels, int width, int height,
                  long long *limit) {
  constexpr long long kMegabyte = 1048576;
  constexpr long long kShortSide = 65535;
  long long side = kShortSide, bytes = 0;
  bool fits = true;
  if (format == IMAGE_FORMAT_RGB) {
    fits = width <= side && height <= side;
  } else if (format == IMAGE_FORMAT_TIF && bitsPerPixel > 32) {
    // For deep TIFF the writer's own rule decides. The side of 65535 set above then serves only to
    // name the reason for a refusal, so a wider picture that the writer accepts still fits.
    fits = QvTiffWriter::Fits(width, height, channels, bitsPerPixel);
    bytes = UINT32_MAX;
  } else {
    const int kitFormat = imageKitFormat(format);
    int64_t mostSide = 0, mostBytes = 0;
    // Without limits from the kit there is nothing to check against, so the picture counts as
    // fitting and *limit stays untouched.
    if (kitFileSaveLimits(kitFormat, &mostSide, &mostBytes) != KIT_SUCCESS) return IMAGE_SIZE_FITS;
    side = mostSide;
    bytes = mostBytes;
    fits = kitFileSaveFits(kitFormat, width, height, imageDefaultDepth(format, channels)) == KIT_SUCCESS;
  }
  if (fits) return IMAGE_SIZE_FITS;
  // A side that is too long is reported before the byte count, even when both are exceeded.
  if (width > side || height > side) {
    if (limit) *limit = side;
    return IMAGE_SIZE_SIDE;
  }
  // The division rounds down: for deep TIFF, 4294967295 / 1048576 gives 4095 megabytes.
  if (limit) *limit = bytes / kMegabyte;
  return IMAGE_SIZE_BYTES;
}
