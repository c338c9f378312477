// Windows BMP: reads files of 1, 4, 8, 16, 24 and 32 bits per pixel with
// every header version (bit fields included), and run-length compressed
// files of 4 and 8 bits; writes uncompressed 1, 4, 8 and 24 bits with the
// 40-byte header.
#include <cstdint>
#include <cstring>

#include <algorithm>

#include "codecs.h"
#include "filebytes.h"
#include "imaging.h"
#include "palette.h"

namespace kit {
namespace {

enum { kFileHeader = 14, kCoreHeader = 12, kInfoHeader = 40 };
enum { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

struct Layout {
  int width = 0, height = 0;
  bool topDown = false;
  int bits = 0, compression = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  size_t paletteAt = 0, paletteEntries = 0, entryBytes = 4;
  size_t pixelsAt = 0;
};

// Scales a bit-field value to 0..255.
unsigned char fieldValue(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  uint64_t max = mask >> shift;
  return static_cast<unsigned char>(((pixel & mask) >> shift) * uint64_t{255} / max);
}

int parseLayout(const std::vector<unsigned char> &b, Layout &l) {
  if (b.size() < kFileHeader + 4) return KIT_ERROR_READ;
  l.pixelsAt = le32(&b[10]);
  uint32_t headerSize = le32(&b[14]);
  // Compared in the width of sizes: the sum of a 32-bit field would wrap.
  if (headerSize < kCoreHeader || headerSize > b.size() - kFileHeader) return KIT_ERROR_READ;
  const unsigned char *h = &b[kFileHeader];
  if (headerSize == kCoreHeader) {
    l.width = static_cast<int>(le16(h + 4));
    l.height = static_cast<int>(le16(h + 6));
    l.bits = static_cast<int>(le16(h + 10));
    l.entryBytes = 3;
  } else {
    if (headerSize < kInfoHeader) return KIT_ERROR_READ;
    l.width = static_cast<int32_t>(le32(h + 4));
    l.height = static_cast<int32_t>(le32(h + 8));
    l.bits = static_cast<int>(le16(h + 14));
    l.compression = static_cast<int>(le32(h + 16));
    l.paletteEntries = le32(h + 32);
  }
  if (l.height < 0) {
    if (l.height == INT32_MIN) return KIT_ERROR_READ;  // has no positive counterpart
    l.topDown = true;
    l.height = -l.height;
  }
  size_t afterHeader = kFileHeader + headerSize;
  if (l.compression == kBitFields || l.compression == kAlphaBitFields) {
    int count = l.compression == kAlphaBitFields ? 4 : 3;
    // Version 4 and later headers hold all four masks; the 40-byte header
    // is followed by them.
    size_t at = headerSize >= 56 ? kFileHeader + 40 : afterHeader;
    if (headerSize >= 56) count = 4;
    if (b.size() < at + 4 * count) return KIT_ERROR_READ;
    for (int i = 0; i < count; ++i) l.masks[i] = le32(&b[at + 4 * i]);
    if (headerSize < 56) afterHeader += 4 * count;
  } else if (l.compression == kRle8 || l.compression == kRle4) {
    if (l.bits != (l.compression == kRle8 ? 8 : 4)) return KIT_ERROR_READ;
  } else if (l.compression != kRgb) {
    return KIT_ERROR_READ;
  } else if (l.bits == 16) {
    l.masks[0] = 0x7c00;
    l.masks[1] = 0x03e0;
    l.masks[2] = 0x001f;
  } else if (l.bits == 32) {
    l.masks[0] = 0xff0000;
    l.masks[1] = 0xff00;
    l.masks[2] = 0xff;
  }
  if (l.bits <= 8 && l.paletteEntries == 0) l.paletteEntries = size_t{1} << l.bits;
  if (l.bits > 8) l.paletteEntries = 0;
  l.paletteAt = afterHeader;
  bool known = l.bits == 1 || l.bits == 4 || l.bits == 8 || l.bits == 16 || l.bits == 24 ||
               l.bits == 32;
  if (!known || l.width < 1 || l.height < 1) return KIT_ERROR_READ;
  return KIT_SUCCESS;
}

// The colour of a palette index into an RGBA pixel; an index beyond the
// palette gives black, as other readers show it.
void putIndex(const std::vector<unsigned char> &b, const Layout &l, size_t index, unsigned char *out) {
  out[3] = 255;
  if (index >= l.paletteEntries) return;
  const unsigned char *entry = &b[l.paletteAt + index * l.entryBytes];
  out[0] = entry[2];
  out[1] = entry[1];
  out[2] = entry[0];
}

void decodeRow(const unsigned char *in, const Layout &l, const std::vector<unsigned char> &b,
               unsigned char *out) {
  for (int x = 0; x < l.width; ++x, out += 4) {
    if (l.bits <= 8) {
      int perByte = 8 / l.bits;
      int shift = 8 - l.bits * (x % perByte + 1);
      putIndex(b, l, (in[x / perByte] >> shift) & ((1 << l.bits) - 1), out);
    } else if (l.bits == 24) {
      const unsigned char *p = in + 3 * x;
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      out[3] = 255;
    } else {
      uint32_t pixel = l.bits == 16 ? le16(in + 2 * x) : le32(in + 4 * x);
      out[0] = fieldValue(pixel, l.masks[0]);
      out[1] = fieldValue(pixel, l.masks[1]);
      out[2] = fieldValue(pixel, l.masks[2]);
      out[3] = l.masks[3] ? fieldValue(pixel, l.masks[3]) : 255;
    }
  }
}

// Expands run-length data into the allocated picture. Pixels the data skips
// take index 0; data past the picture's edges is dropped. False when the
// data is cut short.
bool expandRle(const std::vector<unsigned char> &b, const Layout &l, Picture &picture) {
  const bool four = l.compression == kRle4;
  for (int y = 0; y < l.height; ++y)
    for (int x = 0; x < l.width; ++x) putIndex(b, l, 0, picture.row(y) + 4 * x);
  long x = 0, k = 0;  // k: stored row, the first at the bottom
  auto put = [&](unsigned index) {
    if (x >= 0 && x < l.width && k >= 0 && k < l.height)
      putIndex(b, l, index, picture.row(l.topDown ? k : l.height - 1 - k) + 4 * x);
    ++x;
  };
  for (size_t at = l.pixelsAt; k < l.height;) {
    if (at + 2 > b.size()) return false;
    const unsigned count = b[at], value = b[at + 1];
    at += 2;
    if (count > 0) {  // a run of one index, or of two alternating ones
      for (unsigned i = 0; i < count; ++i) put(four ? (i % 2 ? value & 15 : value >> 4) : value);
    } else if (value == 0) {  // end of the row
      x = 0;
      ++k;
    } else if (value == 1) {  // end of the picture
      break;
    } else if (value == 2) {  // skip right and up
      if (at + 2 > b.size()) return false;
      x += b[at];
      k += b[at + 1];
      at += 2;
    } else {  // `value` indices as they are, padded to an even byte count
      const size_t bytes = four ? (value + 1) / 2 : value;
      if (at + bytes > b.size()) return false;
      for (unsigned i = 0; i < value; ++i)
        put(four ? (i % 2 ? b[at + i / 2] & 15 : b[at + i / 2] >> 4) : b[at + i]);
      at += (bytes + 1) & ~size_t{1};
    }
  }
  return true;
}

}  // namespace

bool bmpRecognise(const unsigned char *head, size_t size) {
  return size >= 18 && head[0] == 'B' && head[1] == 'M';
}

int bmpRead(FILE *file, Picture &picture, bool headerOnly) {
  std::vector<unsigned char> b;
  if (!readAll(file, b)) return KIT_ERROR_READ;
  Layout l;
  int result = parseLayout(b, l);
  if (result != KIT_SUCCESS) return result;
  picture.storedBits = l.bits;
  picture.hasAlpha = l.masks[3] != 0;
  if (headerOnly) {
    picture.width = l.width;
    picture.height = l.height;
    return KIT_SUCCESS;
  }
  // The palette and every row must lie in the file before anything is
  // allocated; checked by division, so that no product can wrap.
  if (l.paletteAt > b.size() || l.paletteEntries > (b.size() - l.paletteAt) / l.entryBytes ||
      l.pixelsAt > b.size())
    return KIT_ERROR_READ;
  if (l.compression == kRle8 || l.compression == kRle4) {
    // A run of two bytes paints at most 255 pixels. The end-of-picture code
    // could let a tiny file ask for any size, so a picture far larger than
    // its bytes could paint is refused before it is allocated.
    constexpr uint64_t kPixelsPerByte = 256;
    if (uint64_t(l.width) * uint64_t(l.height) > kPixelsPerByte * (b.size() - l.pixelsAt + 1))
      return KIT_ERROR_READ;
    if (!picture.allocate(l.width, l.height)) return KIT_ERROR_MEMORY;
    return expandRle(b, l, picture) ? KIT_SUCCESS : KIT_ERROR_READ;
  }
  size_t stride = ((static_cast<size_t>(l.width) * l.bits + 31) / 32) * 4;
  if (static_cast<size_t>(l.height) > (b.size() - l.pixelsAt) / stride) return KIT_ERROR_READ;
  if (!picture.allocate(l.width, l.height)) return KIT_ERROR_MEMORY;
  for (int k = 0; k < l.height; ++k) {
    int y = l.topDown ? k : l.height - 1 - k;
    decodeRow(&b[l.pixelsAt + stride * k], l, b, picture.row(y));
  }
  return KIT_SUCCESS;
}

int bmpWrite(FILE *file, PictureRows &rows, int bitsPerPixel, int) {
  ColourMap map;
  if (bitsPerPixel <= 8 && !map.choose(rows, 1 << bitsPerPixel)) return KIT_ERROR_MEMORY;
  const int entries = bitsPerPixel <= 8 ? map.entries : 0;
  const size_t stride = ((static_cast<size_t>(rows.width) * bitsPerPixel + 31) / 32) * 4;
  const size_t pixelsAt = kFileHeader + kInfoHeader + 4 * static_cast<size_t>(entries);
  const size_t total = pixelsAt + stride * rows.height;
  // The header's sizes are 32-bit fields.
  if (total > UINT32_MAX) return KIT_ERROR_SIZE;
  unsigned char header[kFileHeader + kInfoHeader] = {};
  header[0] = 'B';
  header[1] = 'M';
  putLe32(header + 2, static_cast<uint32_t>(total));
  putLe32(header + 10, static_cast<uint32_t>(pixelsAt));
  unsigned char *h = header + kFileHeader;
  putLe32(h, kInfoHeader);
  putLe32(h + 4, static_cast<uint32_t>(rows.width));
  putLe32(h + 8, static_cast<uint32_t>(rows.height));
  putLe16(h + 12, 1);
  putLe16(h + 14, static_cast<unsigned>(bitsPerPixel));
  putLe32(h + 20, static_cast<uint32_t>(stride * rows.height));
  putLe32(h + 24, 2835);  // 72 dots per inch
  putLe32(h + 28, 2835);
  putLe32(h + 32, static_cast<uint32_t>(entries));
  if (!writeAll(file, header, sizeof header)) return KIT_ERROR_WRITE;
  for (int i = 0; i < entries; ++i) {
    const unsigned char *c = &map.palette[3 * static_cast<size_t>(i)];
    unsigned char entry[4] = {c[2], c[1], c[0], 0};
    if (!writeAll(file, entry, 4)) return KIT_ERROR_WRITE;
  }
  std::vector<unsigned char> row(stride), indices(bitsPerPixel <= 8 ? rows.width : 0);
  for (int k = 0; k < rows.height; ++k) {
    std::fill(row.begin(), row.end(), 0);
    const unsigned char *in = rows.row(rows.height - 1 - k);
    if (bitsPerPixel == 24) {
      for (int x = 0; x < rows.width; ++x) {
        row[3 * x] = in[4 * x + 2];
        row[3 * x + 1] = in[4 * x + 1];
        row[3 * x + 2] = in[4 * x];
      }
    } else {
      map.indexRow(in, rows.width, indices.data());
      const int perByte = 8 / bitsPerPixel;
      for (int x = 0; x < rows.width; ++x) {
        int shift = 8 - bitsPerPixel * (x % perByte + 1);
        row[x / perByte] |= static_cast<unsigned char>(indices[x] << shift);
      }
    }
    if (!writeAll(file, row.data(), stride)) return KIT_ERROR_WRITE;
  }
  return KIT_SUCCESS;
}

}  // namespace kit
