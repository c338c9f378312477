// SGI-RGB loading and saving of QvImage, and the error hook that keeps the
// SGI library quiet.
#include "imagesgi.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "image.h"
#include "sgiimage.h"

namespace {

// Closes the library handle on each return path of LoadSgi, the early failures included. The
// result of sgiImageClose is dropped here, which suits reading only; imageWriteSgi closes by hand
// because it has to report that result.
struct SgiCloser {
  void operator()(sgiImage *image) const { sgiImageClose(image); }
};
using SgiFile = std::unique_ptr<sgiImage, SgiCloser>;

}  // namespace

namespace {
// Filled by imageSgiErrorHook and emptied by LoadSgi. One string exists per thread, so the
// reference from imageSgiFailure shows the calling thread's failure and changes with that thread's
// next load.
thread_local std::string lastFailure;
}  // namespace

const std::string &imageSgiFailure(void) { return lastFailure; }

// A null name, a file that cannot be opened and a file shorter than two bytes all give false.
bool imageLooksSgi(const char *name) {
  unsigned char head[2] = {0, 0};
  FILE *file = name ? std::fopen(name, "rb") : nullptr;
  if (!file) return false;
  const bool whole = std::fread(head, 1, 2, file) == 2;
  std::fclose(file);
  // The two bytes are joined high byte first, then compared with the constant as it stands and
  // with its two bytes exchanged.
  const unsigned magic = static_cast<unsigned>(head[0]) << 8 | head[1];
  return whole && (magic == SGI_IMAGE_MAGIC || magic == ((SGI_IMAGE_MAGIC & 0xff) << 8 | SGI_IMAGE_MAGIC >> 8));
}

int imageSgiErrorHook(char *text) {
  if (!text) return 0;
  std::mbstate_t state{};
  for (char *p = text; *p;) {
    if (*p == '\n' || *p == '\t') *p = ' ';
    size_t length = std::mbrlen(p, MB_CUR_MAX, &state);
    // Invalid (-1), incomplete (-2) and null (0) results count as one byte, so the loop moves on
    // with each pass. The state is renewed because it is unspecified after an invalid sequence.
    if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || length == 0) {
      state = std::mbstate_t{};
      length = 1;
    }
    p += length;
  }
  if (lastFailure.empty()) lastFailure = text;  // the first failure is the cause
  return 0;
}

void imageInstallSgiErrorHook(void) { sgiImageSetErrorHandler(imageSgiErrorHook); }

void imageInstallNoSgiErrorHook(void) {}

int imageWriteSgi(const char *name, const void *pixels, bool sixteen, int width, int height,
                  int channels, int bytesPerChannel) {
  if (!name || !pixels || width < 1 || height < 1) return 0;
  imageInstallSgiErrorHook();
  sgiImage *raw = sgiImageOpen(name, "w", SGI_TYPE_RLE + bytesPerChannel, 3, width, height, channels);
  if (!raw) return 0;
  raw->reverseBytes = 1;  // 16-bit values big-endian, as the format has them
  // The library takes rows of unsigned short at either file depth, so one row buffer serves both.
  std::vector<unsigned short> row(static_cast<size_t>(width));
  const auto *narrow = static_cast<const unsigned char *>(pixels);
  const auto *wide = static_cast<const uint16_t *>(pixels);
  bool ok = true;
  for (int y = 0; y < height && ok; ++y) {
    // The source has four values per pixel even for a 3-channel file, whose alpha is skipped. At
    // width 5, pixel (2, 1) starts at 20 + 8 = 28.
    const size_t start = static_cast<size_t>(y) * width * 4;
    for (int c = 0; c < channels && ok; ++c) {
      for (int x = 0; x < width; ++x) {
        size_t at = start + static_cast<size_t>(x) * 4 + c;
        unsigned v = sixteen ? wide[at] : narrow[at];
        if (sixteen && bytesPerChannel == 1) v >>= 8;
        if (!sixteen && bytesPerChannel == 2) v <<= 8;
        row[x] = static_cast<unsigned short>(v);
      }
      ok = sgiImagePutRow(raw, row.data(), y, c) == width;
    }
  }
  // A failed row still closes the handle; the old file then stays.
  int closed = sgiImageClose(raw);
  return ok && closed == 0 ? 1 : 0;
}

int QvImage::SaveSgi(const char *name, int depth) {
  const int bytes = depth == 48 || depth == 64 ? 2 : 1;
  // A kit-loaded image has neither buffer until one is asked for.
  const bool sixteen = pixels16_ != nullptr;
  // The 16-bit buffer is preferred, so a save at depth 48 or 64 keeps its low bytes. Otherwise
  // GetPixels(8) supplies the values, from the bitmap if need be.
  const void *source = sixteen ? static_cast<void *>(pixels16_) : GetPixels(8);
  if (!source) return 0;
  // Grey files (1 or 2 channels) were read as RGB; they are written as such.
  const int channels = channels_ >= 4 ? 4 : 3;
  return imageWriteSgi(name, source, sixteen, width_, height_, channels, bytes);
}

int QvImage::LoadSgi(const char *name) {
  if (sgiHookInstaller_) sgiHookInstaller_();
  // The hook keeps only the first failure, so an older text would hide the one from this load.
  lastFailure.clear();
  SgiFile file(sgiImageOpen(name, "r"));
  if (!file) {
    SetBitmap(nullptr);
    return 0;
  }
  const int width = file->xSize, height = file->ySize, channels = file->zSize;
  // The sizes come from the file's header, so they are checked before any buffer size is computed
  // from them.
  if (!WithinLoadLimit(width, file->dimension > 1 ? height : 1)) {
    SetBitmap(nullptr);
    return 0;
  }
  const bool wide = (file->type & 0xff) == 2;
  const size_t values = static_cast<size_t>(width) * height * 4;
  void *buffer = std::malloc(values * (wide ? 2 : 1));
  std::vector<unsigned short> rows;
  // The vector throws where malloc returns null. Both are turned into a null buffer, so the branch
  // below handles either shortage.
  try {
    rows.resize(static_cast<size_t>(width) * 4);
  } catch (const std::bad_alloc &) {
    std::free(buffer);
    buffer = nullptr;
  }
  if (!buffer || width < 1 || height < 1) {
    // Memory running out is told as such, not as a damaged file.
    if (!buffer && width >= 1 && height >= 1) loadFailure_ = std::strerror(ENOMEM);
    std::free(buffer);
    SetBitmap(nullptr);
    return 0;
  }
  auto *narrow = static_cast<unsigned char *>(buffer);
  auto *wideOut = static_cast<uint16_t *>(buffer);
  const unsigned full = wide ? 65535 : 255;
  // Channels a grey file lacks repeat its first one.
  const int planes = channels >= 4 ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    for (int c = 0; c < planes; ++c) {
      int source = c < channels ? c : 0;
      // The planes lie one after another in rows: at width 5, green fills values 5 to 9. A count
      // below the width ends the load with an empty image.
      if (sgiImageGetRow(file.get(), rows.data() + static_cast<size_t>(c) * width, y, source) < width) {
        std::free(buffer);
        SetBitmap(nullptr);
        return 0;
      }
    }
    for (int x = 0; x < width; ++x) {
      size_t at = (static_cast<size_t>(y) * width + x) * 4;
      for (int c = 0; c < 4; ++c) {
        unsigned v = c < planes ? rows[static_cast<size_t>(c) * width + x] : full;
        if (wide)
          wideOut[at + c] = static_cast<uint16_t>(v);
        else
          narrow[at + c] = static_cast<unsigned char>(v);
      }
    }
  }
  // The buffer now belongs to the image and is not freed here. The file's own channel count is
  // passed on, so a 1-channel file reports 1 although its pixels are RGBA.
  SetPixels(buffer, width, height, channels, wide ? 16 : 8);
  ReleaseGlobalBlock();
  return 1;
}
