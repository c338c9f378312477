// The fixed TIFF layout: a directory at offset 8 (10 entries, 11 with an
// alpha sample), the bits-per-sample values after it, then the pixels in
// one strip.
#include "tiffwriter.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fileio.h"

namespace {

// TIFF field types: a SHORT is two bytes and a LONG four, and an entry's count is in values of its
// type, not in bytes.
enum { kShortType = 3, kLongType = 4 };
// ExtraSamples value of the fourth sample. The colour beside it is the full
// colour, not one scaled by coverage (a background pixel keeps its colour
// at alpha 0), so the alpha is unassociated.
constexpr uint32_t kUnassociatedAlpha = 2;

// One directory entry before it is encoded. It holds no count because every tag here has a single
// value except 258, which the writing loop handles by its tag.
struct Entry {
  uint16_t tag, type;
  uint32_t value;
};

// Writes byte by byte, so the output is little-endian, as the "II" mark promises, whatever the
// host's byte order.
void putLe16(unsigned char *p, unsigned v) {
  p[0] = v & 0xff;
  p[1] = (v >> 8) & 0xff;
}
void putLe32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xff;
}

// The directory and the bits-per-sample values, up to the strip.
std::vector<unsigned char> imageWriteTiffHeader(int width, int height, int samples, int sampleBits) {
  const bool alpha = samples > 3;
  const uint16_t entryCount = alpha ? 11 : 10;
  // The 8-byte file header, a 2-byte entry count, 12 bytes per entry and the 4-byte link to the
  // next directory: 134 for ten entries, 146 for eleven. With two bytes per sample after it, the
  // strip starts at 140 or 154.
  const uint32_t sampleTable = 8 + 2 + 12 * entryCount + 4;
  const uint32_t stripAt = sampleTable + 2 * samples;
  const uint32_t stripBytes =
      static_cast<uint32_t>(width) * height * samples * (sampleBits / 8);
  // TIFF requires the entries in ascending tag order. Tag 338 must also stay last, because the
  // loop below stops there when there is no alpha.
  const Entry entries[] = {
      {256, kShortType, static_cast<uint32_t>(width)},
      {257, kShortType, static_cast<uint32_t>(height)},
      {258, kShortType, sampleTable},  // count = samples, so the value is an offset
      {259, kShortType, 1},
      {262, kShortType, 2},
      {273, kLongType, stripAt},
      {277, kShortType, static_cast<uint32_t>(samples)},
      {278, kLongType, static_cast<uint32_t>(height)},
      {279, kLongType, stripBytes},
      {284, kShortType, 1},
      {338, kShortType, kUnassociatedAlpha},  // written only with the alpha sample
  };
  std::vector<unsigned char> header(stripAt, 0);
  unsigned char *p = header.data();
  p[0] = p[1] = 'I';
  putLe16(p + 2, 42);
  putLe32(p + 4, 8);
  putLe16(p + 8, entryCount);
  p += 10;
  for (const Entry &e : entries) {
    if (e.tag == 338 && !alpha) break;
    putLe16(p, e.tag);
    putLe16(p + 2, e.type);
    // The three or four sizes of tag 258 take 6 or 8 bytes, more than the four-byte value field
    // holds, so that field carries a 32-bit offset although the type is SHORT.
    putLe32(p + 4, e.tag == 258 ? static_cast<uint32_t>(samples) : 1);
    // A SHORT value sits in the field's first two bytes.
    if (e.type == kShortType && e.tag != 258)
      putLe16(p + 8, e.value);
    else
      putLe32(p + 8, e.value);
    p += 12;
  }
  putLe32(p, 0);  // no further directory
  for (int i = 0; i < samples; ++i) putLe16(&header[sampleTable + 2 * i], static_cast<unsigned>(sampleBits));
  return header;
}

}  // namespace

// Always allows for eleven entries, so for three samples the limit is 12 bytes stricter than the
// real layout. For example, 30000 x 30000 with four samples needs about 3.6e9 bytes and fits at 8
// bits per sample, but not at 16.
bool QvTiffWriter::Fits(int width, int height, int channels, int bits) {
  const int64_t samples = channels > 3 ? 4 : 3, sampleBytes = bits > 32 ? 2 : 1;
  // The strip's offset and size are 32-bit fields, the sides 16-bit ones.
  const int64_t stripEnd = 8 + 2 + 12 * 11 + 4 + 2 * samples + int64_t{width} * height * samples * sampleBytes;
  return width >= 1 && height >= 1 && width <= 65535 && height <= 65535 && stripEnd <= UINT32_MAX;
}

QvTiffWriter::~QvTiffWriter() {
  std::free(buffer_);
  std::free(name_);
}

// Only records the settings; the file itself is created by Close through Write. The name is copied
// before the old one is freed, so a failed copy leaves the earlier settings intact.
int QvTiffWriter::Open(const char *name, int width, int height, int channels, int bits) {
  if (!name) return 0;
  char *copy = strdup(name);
  if (!copy) return 0;
  std::free(name_);
  name_ = copy;
  width_ = width;
  height_ = height;
  channels_ = channels;
  bits_ = bits;
  return 1;
}

// Takes ownership: the buffer is later released with free, so it must come from malloc or calloc.
// Passing the current buffer again keeps it.
void QvTiffWriter::SetBuffer(void *buffer) {
  if (buffer != buffer_) std::free(buffer_);
  buffer_ = buffer;
}

// Returns 0 when no buffer was set. Both pointers are cleared, so a second Close writes nothing
// and the destructor has nothing left to free.
int QvTiffWriter::Close() {
  int result = buffer_ ? Write(buffer_, width_, height_, channels_, bits_, name_) : 0;
  std::free(buffer_);
  std::free(name_);
  buffer_ = nullptr;
  name_ = nullptr;
  return result;
}

int QvTiffWriter::BeginRows() {
  if (width_ < 1 || height_ < 1) return 0;
  // Four samples per pixel whatever channels_ is, the layout Write reads. Zero filling leaves rows
  // that are never put black, with alpha 0.
  const size_t bytes = static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4 * SampleBytes();
  void *buffer = std::calloc(bytes, 1);
  if (!buffer) return 0;
  SetBuffer(buffer);
  return 1;
}

// Row 0 is the bottom of the picture, since Write emits the highest row first. A negative depth
// means the values already have the buffer's sample size; otherwise a depth above 32 marks them as
// 16-bit.
int QvTiffWriter::PutRow(const unsigned short *red, const unsigned short *green,
                         const unsigned short *blue, const unsigned short *alpha, int row,
                         int depth) {
  if (!buffer_ || row < 0 || row >= height_) return 0;
  const int sampleBytes = SampleBytes();
  const bool wideRows = depth < 0 ? sampleBytes == 2 : depth > 32;
  const unsigned short *channels[4] = {red, green, blue, channels_ >= 4 ? alpha : nullptr};
  const size_t start = static_cast<size_t>(width_) * 4 * static_cast<size_t>(row);
  for (int c = 0; c < 4; ++c) {
    const unsigned short *values = channels[c];
    for (int x = 0; x < width_; ++x) {
      const size_t at = start + static_cast<size_t>(x) * 4 + c;
      if (sampleBytes == 2) {
        // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535. A null
        // channel is filled with the maximum, so missing alpha is opaque.
        const unsigned v = values ? (wideRows ? values[x] : values[x] * 257u) : 65535u;
        static_cast<uint16_t *>(buffer_)[at] = static_cast<uint16_t>(v);
      } else {
        // 16-bit values keep their high byte: 0x1234 becomes 0x12.
        const unsigned v = values ? (wideRows ? values[x] >> 8 : values[x] & 0xffu) : 255u;
        static_cast<unsigned char *>(buffer_)[at] = static_cast<unsigned char>(v);
      }
    }
  }
  return 1;
}

int QvTiffWriter::Write(const void *buffer, int width, int height, int channels, int bits,
                        const char *name) {
  if (!buffer || !name || width < 1 || height < 1 || width > 65535 || height > 65535) return 0;
  const int samples = channels > 3 ? 4 : 3;
  const int sampleBytes = bits > 32 ? 2 : 1;
  // Checked before the file is opened, so a picture too large for the 32-bit fields creates no
  // file.
  if (!Fits(width, height, channels, bits)) {
    errno = EFBIG;
    return 0;
  }
  FILE *file = fileOpen(name, "wb");
  if (!file) return 0;
  std::vector<unsigned char> header = imageWriteTiffHeader(width, height, samples, 8 * sampleBytes);
  bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
  std::vector<unsigned char> row(static_cast<size_t>(width) * samples * sampleBytes);
  for (int y = height - 1; y >= 0 && ok; --y) {
    const size_t start = static_cast<size_t>(y) * width * 4;
    unsigned char *out = row.data();
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < samples; ++c) {
        // The source step is always four samples, even when only three are written; the fourth is
        // then skipped.
        size_t at = start + static_cast<size_t>(x) * 4 + c;
        if (sampleBytes == 1) {
          *out++ = static_cast<const unsigned char *>(buffer)[at];
        } else {
          putLe16(out, static_cast<const uint16_t *>(buffer)[at]);
          out += 2;
        }
      }
    ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  if (!ok) {
    const int reason = errno;  // the failed write's, kept through the clean-up
    fileDiscard(file);
    errno = reason;
    return 0;
  }
  // Buffered data may reach the disk only at closing, so a failure there also fails the write.
  return fileClose(file) == 0 ? 1 : 0;
}
