// File information, load and save: recognising the format and converting
// between the codecs' RGBA pictures and bitmaps.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "claim.h"
#include "codecs.h"
#include "fileio.h"
#include "imaging.h"

namespace kit {

// Sides: PNG as far as libpng writes (its default limit), JPEG as far as
// libjpeg codes, GIF and Targa in 16-bit fields, TIFF in 32 bits (BigTIFF
// beyond 4 GiB), BMP and EPS as far as an int goes; a BMP file's sizes are
// 32-bit fields.
constexpr int64_t kIntSide = INT32_MAX;
// Reads, writes and describes image files by picking one row of this table and calling its
// functions. Reading tries the recognisers from the top on the file's first bytes and takes the
// first that accepts, so the order of rows decides; Targa, which has no signature at its start,
// comes last. Saving looks the row up by format id instead, checks depth and size against it, and
// feeds the writer converted rows. Depth slots left out are 0, and a null writer marks a format
// that can only be read. The failure text is shared by all calls of a thread.
const Codec kCodecs[] = {
    {KIT_FORMAT_PNG, pngRecognise, pngRead, pngWrite, {1, 4, 8, 24}, 1000000, false},
    {KIT_FORMAT_JPEG, jpegRecognise, jpegRead, jpegWrite, {24}, 65500, false},
    {KIT_FORMAT_GIF, gifRecognise, gifRead, gifWrite, {8}, 65535, false},
    {KIT_FORMAT_TIFF, tiffRecognise, tiffRead, tiffWrite, {1, 4, 8, 16, 24}, kIntSide, false},
    {KIT_FORMAT_BMP, bmpRecognise, bmpRead, bmpWrite, {1, 4, 8, 24}, kIntSide, true},
    {KIT_FORMAT_EPS, epsRecognise, epsRead, epsWrite, {8, 24}, kIntSide, false},
    {KIT_FORMAT_EPS_PREVIEW, epsPreviewRecognise, epsRead, nullptr, {0}, 0, false},
    {KIT_FORMAT_TGA, tgaRecognise, tgaRead, tgaWrite, {8, 16, 24, 32}, 65535, false},
};

// Bytes of pixels a file addressed with 32 bits holds beside its headers
// and a palette of 256 entries.
constexpr int64_t kMostAddressedBytes = UINT32_MAX - 2048;

const Codec *codecTable(int *count) {
  *count = static_cast<int>(sizeof kCodecs / sizeof kCodecs[0]);
  return kCodecs;
}

const Codec *codecForFormat(int format) {
  for (const Codec &codec : kCodecs)
    if (codec.format == format) return &codec;
  return nullptr;
}

namespace {
thread_local std::string failureReason;
}  // namespace

// Keeps the first text reported since the last clear, so a later, secondary message cannot replace
// the original cause. recognise and kitFileSave clear it when they start.
void setReason(const char *text) {
  if (failureReason.empty() && text) failureReason = text;
}

bool Picture::allocate(int w, int h) {
  // A negative side turns into a huge one, which does not fit either.
  if (!pictureFits(static_cast<uint64_t>(w), static_cast<uint64_t>(h))) return false;
  try {
    rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  } catch (const std::bad_alloc &) {
    return false;
  }
  // The size is recorded only once the storage exists, so a failed call does not announce rows
  // that are not there.
  width = w;
  height = h;
  return true;
}

}  // namespace kit

namespace {

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Opens the file and finds its codec; a KIT_... result.
int recognise(const char *name, File &file, const kit::Codec *&codec) {
  kit::failureReason.clear();
  if (!name || !*name) return KIT_ERROR_ARGUMENT;
  file.reset(std::fopen(name, "rb"));
  if (!file) return KIT_ERROR_OPEN;
  // A file shorter than the buffer is no error here: recognisers get the count actually read and
  // must check it before they look at a byte.
  unsigned char head[64] = {};
  size_t got = std::fread(head, 1, sizeof head, file.get());
  // The codec reads the same stream from its beginning, so the bytes taken for recognition have to
  // be given back.
  std::rewind(file.get());
  int count = 0;
  const kit::Codec *table = kit::codecTable(&count);
  for (int i = 0; i < count; ++i)
    if (table[i].recognise(head, got)) {
      codec = &table[i];
      return KIT_SUCCESS;
    }
  return KIT_ERROR_FORMAT;
}

// Alpha is tested first because it needs 32 bits whatever the file stores. Without it, an 8-bit
// file gives 8, while a 48-bit RGB PNG or a 32-bit CMYK JPEG gives 24.
int loadDepth(const kit::Picture &picture) {
  if (picture.hasAlpha) return 32;
  return picture.storedBits < 24 ? picture.storedBits : 24;
}

// A bitmap's rows as a writer takes them: from the top, RGBA, alpha 255 for
// 24 bits, converted one row at a time.
class BitmapRows : public kit::PictureRows {
 public:
  // Keeps only a pointer: the bitmap must outlive this object and stay unchanged while a writer
  // draws rows from it.
  explicit BitmapRows(const kitBitmap *bitmap)
      : PictureRows(bitmap->width, bitmap->height, bitmap->bitsPerPixel == 32), bitmap_(bitmap) {}
  bool allocate() {
    try {
      rgba_.resize(static_cast<size_t>(width) * 4);
    } catch (const std::bad_alloc &) {
      return false;
    }
    return true;
  }
  // The result points into one shared buffer that the next call overwrites, so a writer must
  // finish with a row before asking for another. Rows may be asked for again, as colour mapping
  // does.
  const unsigned char *row(int y) override {
    const kitBitmap *b = bitmap_;
    // In a bottom-up bitmap of height 10, picture row 0 is stored row 9 and picture row 9 is
    // stored row 0.
    const int k = b->rowOrder == KIT_ROWS_BOTTOM_UP ? b->height - 1 - y : y;
    const int pixelBytes = b->bitsPerPixel / 8;
    const bool bgr = b->colorOrder == KIT_ORDER_BGR;
    // The product is formed in size_t because the offset of a late row can exceed an int.
    const unsigned char *in = b->data + static_cast<size_t>(k) * b->bytesPerRow;
    unsigned char *out = rgba_.data();
    for (int x = 0; x < b->width; ++x, in += pixelBytes, out += 4) {
      // Green is in the middle in both orders, so only the outer two bytes trade places.
      out[0] = bgr ? in[2] : in[0];
      out[1] = in[1];
      out[2] = bgr ? in[0] : in[2];
      out[3] = pixelBytes == 4 ? in[3] : 255;
    }
    return rgba_.data();
  }

 private:
  const kitBitmap *bitmap_;
  std::vector<unsigned char> rgba_;
};

// KIT_SUCCESS when the codec writes at the depth a picture of that size.
int savable(const kit::Codec *codec, int width, int height, int bitsPerPixel) {
  if (!codec || !codec->write) return KIT_ERROR_FORMAT;
  bool depthTaken = false;
  // Unused slots hold 0; without the test for it, a requested depth of 0 would match one of them.
  for (int depth : codec->depths)
    if (depth && depth == bitsPerPixel) depthTaken = true;
  if (!depthTaken) return KIT_ERROR_DEPTH;
  if (width < 1 || height < 1) return KIT_ERROR_ARGUMENT;
  if (width > codec->mostSide || height > codec->mostSide) return KIT_ERROR_SIZE;
  // Rows padded to 4 bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8 words, 32
  // bytes. The width is widened first since width times depth can overflow an int.
  const int64_t stride = (static_cast<int64_t>(width) * bitsPerPixel + 31) / 32 * 4;
  if (codec->bytesBounded && stride * height > kit::kMostAddressedBytes) return KIT_ERROR_SIZE;
  return KIT_SUCCESS;
}

}  // namespace

int kitFileGetInfo(const char *name, kitFileInfo *info) {
  if (!info) return KIT_ERROR_ARGUMENT;
  File file;
  const kit::Codec *codec = nullptr;
  int result = recognise(name, file, codec);
  if (result != KIT_SUCCESS) return result;
  kit::Picture picture;
  result = codec->read(file.get(), picture, true);
  if (result != KIT_SUCCESS) return result;
  // The caller's structure is filled only after the header was read, so it is unchanged on
  // failure.
  info->format = codec->format;
  info->width = picture.width;
  info->height = picture.height;
  info->bitsPerPixel = loadDepth(picture);
  info->storedBits = picture.storedBits;
  return KIT_SUCCESS;
}

int kitFileLoad(const char *name, kitBitmap *bitmap, int bitsPerPixel, int colorOrder) {
  if (!bitmap || (bitsPerPixel != 24 && bitsPerPixel != 32)) return KIT_ERROR_ARGUMENT;
  File file;
  const kit::Codec *codec = nullptr;
  int result = recognise(name, file, codec);
  if (result != KIT_SUCCESS) return result;
  kit::Picture picture;
  result = codec->read(file.get(), picture, false);
  if (result != KIT_SUCCESS) return result;
  kitBitmap loaded;
  // The result is built in a separate handle, so that a failure up to this point leaves the
  // caller's bitmap as it was.
  result = kitBitmapCreate(&loaded, picture.width, picture.height, bitsPerPixel, colorOrder,
                           KIT_ROWS_TOP_DOWN);
  if (result != KIT_SUCCESS) return result;
  const int pixelBytes = bitsPerPixel / 8;
  const bool bgr = loaded.colorOrder == KIT_ORDER_BGR;
  for (int y = 0; y < picture.height; ++y) {
    const unsigned char *in = picture.row(y);
    // Each row starts at a multiple of bytesPerRow, not where the last one ended: 5 pixels at 24
    // bits fill 15 bytes of a 16-byte row.
    unsigned char *out = loaded.data + static_cast<size_t>(y) * loaded.bytesPerRow;
    for (int x = 0; x < picture.width; ++x, in += 4, out += pixelBytes) {
      out[0] = bgr ? in[2] : in[0];
      out[1] = in[1];
      out[2] = bgr ? in[0] : in[2];
      if (pixelBytes == 4) out[3] = in[3];
    }
  }
  // The handle must have been initialised, since its data pointer is freed here; null is fine.
  std::free(bitmap->data);
  *bitmap = loaded;
  return KIT_SUCCESS;
}

// The pointer is into the thread's own string and holds only until a later call on that thread
// clears or sets the reason.
const char *kitFileReason(void) { return kit::failureReason.c_str(); }

// An unknown format gives a null codec, which savable answers with KIT_ERROR_FORMAT.
int kitFileSaveFits(int format, int width, int height, int bitsPerPixel) {
  return savable(kit::codecForFormat(format), width, height, bitsPerPixel);
}

int kitFileSaveLimits(int format, int64_t *mostSide, int64_t *mostBytes) {
  const kit::Codec *codec = kit::codecForFormat(format);
  if (!codec || !codec->write) return KIT_ERROR_FORMAT;
  // Either output may be null when the caller wants just the other.
  if (mostSide) *mostSide = codec->mostSide;
  if (mostBytes) *mostBytes = codec->bytesBounded ? kit::kMostAddressedBytes : 0;
  return KIT_SUCCESS;
}

int kitFileSave(const char *name, const kitBitmap *bitmap, int format, int bitsPerPixel,
                int quality) {
  kit::failureReason.clear();
  if (!name || !*name || !bitmap || !bitmap->data) return KIT_ERROR_ARGUMENT;
  const kit::Codec *codec = kit::codecForFormat(format);
  // Arguments, format, depth, size and the row buffer are all settled before the file is opened,
  // so a refused save does not touch the disk.
  int result = savable(codec, bitmap->width, bitmap->height, bitsPerPixel);
  if (result != KIT_SUCCESS) return result;
  BitmapRows rows(bitmap);
  if (!rows.allocate()) return KIT_ERROR_MEMORY;
  FILE *file = fileOpen(name, "wb");
  if (!file) return KIT_ERROR_OPEN;
  result = codec->write(file, rows, bitsPerPixel, quality);
  if (result != KIT_SUCCESS) {
    const int reason = errno;  // the failed write's, kept through the clean-up
    fileDiscard(file);
    errno = reason;
    return result;
  }
  // Closing can still fail, as when buffered bytes do not reach the disk, so its result decides
  // the save too.
  return fileClose(file) == 0 ? KIT_SUCCESS : KIT_ERROR_WRITE;
}
