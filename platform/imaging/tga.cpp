// Truevision Targa: reads colour-mapped, true-colour and grey files, plain
// or run-length encoded, at 8, 15, 16, 24 and 32 bits; writes plain files:
// 8 bits colour-mapped, 16 bits as 5-5-5, 24 and 32 (with alpha) bits.
#include <algorithm>

#include "codecs.h"
#include "filebytes.h"
#include "imaging.h"
#include "palette.h"

namespace kit {
namespace {

enum { kHeader = 18 };
// The low two bits give the kind of picture and kRle is a flag added to it: type 10 is 8 + 2,
// run-length true colour.
enum { kMapped = 1, kTrueColor = 2, kGrey = 3, kRle = 8 };
enum { kTopOrigin = 0x20, kRightOrigin = 0x10 };

struct Header {
  int idLength, mapType, type, mapFirst, mapLength, mapBits;
  int width, height, bits, descriptor;
};

// h must point at 18 readable bytes or more, so both callers test the size first. Bytes 8 to 11
// are passed over.
Header parseHeader(const unsigned char *h) {
  return Header{h[0], h[1], h[2], static_cast<int>(le16(h + 3)), static_cast<int>(le16(h + 5)),
                h[7], static_cast<int>(le16(h + 12)), static_cast<int>(le16(h + 14)), h[16],
                h[17]};
}

bool plausible(const Header &h) {
  int base = h.type & ~kRle;
  if (h.mapType > 1 || (base != kMapped && base != kTrueColor && base != kGrey)) return false;
  if (h.type & ~(kRle | 3)) return false;
  if (h.width < 1 || h.height < 1) return false;
  // A colour map, which other kinds may carry too, has entries of a size colourOf reads.
  if (h.mapType == 1 && h.mapBits != 15 && h.mapBits != 16 && h.mapBits != 24 && h.mapBits != 32)
    return false;
  if (base == kMapped) {
    if (h.mapType != 1 || h.bits != 8 || h.mapLength < 1) return false;
  } else if (base == kGrey) {
    if (h.bits != 8) return false;
  } else if (h.bits != 15 && h.bits != 16 && h.bits != 24 && h.bits != 32) {
    return false;
  }
  // The top two descriptor bits mark interleaved rows, an order that tgaRead does not undo, so
  // files with them are refused.
  return (h.descriptor & 0xc0) == 0;
}

// The top three bits are repeated below the five, so both ends are exact: 0 stays 0, 16 gives 128
// + 4 = 132 and 31 gives 248 + 7 = 255.
unsigned char expand5(unsigned v) { return static_cast<unsigned char>((v << 3) | (v >> 2)); }

// One stored colour (little-endian B, G, R, A or 5-5-5) to RGBA.
void colourOf(const unsigned char *p, int bits, bool alpha, unsigned char *out) {
  if (bits == 15 || bits == 16) {
    unsigned v = le16(p);
    out[0] = expand5((v >> 10) & 31);
    out[1] = expand5((v >> 5) & 31);
    out[2] = expand5(v & 31);
    out[3] = alpha ? ((v & 0x8000) ? 255 : 0) : 255;
    return;
  }
  out[0] = p[2];
  out[1] = p[1];
  out[2] = p[0];
  out[3] = bits == 32 && alpha ? p[3] : 255;
}

}  // namespace

bool tgaRecognise(const unsigned char *head, size_t size) {
  return size >= kHeader && plausible(parseHeader(head));
}

int tgaRead(FILE *file, Picture &picture, bool headerOnly) {
  std::vector<unsigned char> b;
  if (!readAll(file, b) || b.size() < kHeader) return KIT_ERROR_READ;
  Header h = parseHeader(b.data());
  if (!plausible(h)) return KIT_ERROR_READ;
  const int base = h.type & ~kRle;
  const int alphaBits = h.descriptor & 15;
  // True-colour pixels of 32 bits have alpha whatever the descriptor says, but 16-bit values need
  // it to declare one alpha bit. A mapped file is judged by its map entries, since its pixels are
  // mere indices.
  const bool alpha = (h.bits == 32 && base == kTrueColor) || (h.bits == 16 && alphaBits == 1) ||
                     (base == kMapped && (h.mapBits == 32 || (h.mapBits == 16 && alphaBits == 1)));
  picture.storedBits = h.bits;
  picture.hasAlpha = alpha;
  // Size, depth and alpha come from the header alone, so this path succeeds even when the map or
  // the pixels are cut short.
  if (headerOnly) {
    picture.width = h.width;
    picture.height = h.height;
    return KIT_SUCCESS;
  }
  size_t at = kHeader + static_cast<size_t>(h.idLength);
  std::vector<unsigned char> map;  // RGBA entries
  // Grey and true-colour files may carry a map as well; it must still be stepped over to reach the
  // pixels.
  if (h.mapType == 1) {
    size_t entryBytes = (h.mapBits + 7) / 8;
    if (at + entryBytes * h.mapLength > b.size()) return KIT_ERROR_READ;
    map.resize(4 * static_cast<size_t>(h.mapLength));
    for (int i = 0; i < h.mapLength; ++i)
      colourOf(&b[at + entryBytes * i], h.mapBits, alpha, &map[4 * static_cast<size_t>(i)]);
    at += entryBytes * h.mapLength;
  }
  const size_t pixelBytes = (h.bits + 7) / 8;
  const size_t count = static_cast<size_t>(h.width) * h.height;
  // The pixels must be there before the picture is allocated: plain data
  // holds every pixel, run-length data at least one packet of at most 128
  // pixels, each a count byte and one pixel, per 128 pixels.
  const size_t left = at <= b.size() ? b.size() - at : 0;
  // For 300 pixels of 3 bytes, plain data needs 900 bytes, run-length data at least 3 packets of 4
  // bytes, so 12.
  const size_t least = h.type & kRle ? (count + 127) / 128 * (1 + pixelBytes) : count * pixelBytes;
  if (least > left) return KIT_ERROR_READ;
  if (!picture.allocate(h.width, h.height)) return KIT_ERROR_MEMORY;
  // Pixels in stored order; run-length packets may cross rows.
  std::vector<unsigned char> stored(count * pixelBytes);
  if (h.type & kRle) {
    size_t filled = 0;
    while (filled < count) {
      if (at >= b.size()) return KIT_ERROR_READ;
      unsigned packet = b[at++];
      // The low seven bits hold the count less one and the top bit marks a repeat: 0x83 is one
      // pixel used 4 times, 0x02 is 3 pixels stored in full.
      size_t n = (packet & 0x7f) + 1;
      // A last packet that runs past the picture is cut, which keeps the copy inside stored and
      // makes need cover just the pixels kept.
      if (n > count - filled) n = count - filled;
      bool repeat = packet & 0x80;
      size_t need = repeat ? pixelBytes : n * pixelBytes;
      if (at + need > b.size()) return KIT_ERROR_READ;
      for (size_t i = 0; i < n; ++i)
        std::copy_n(&b[at + (repeat ? 0 : i * pixelBytes)], pixelBytes,
                    &stored[(filled + i) * pixelBytes]);
      at += need;
      filled += n;
    }
  } else {
    if (at + stored.size() > b.size()) return KIT_ERROR_READ;
    std::copy_n(&b[at], stored.size(), stored.begin());
  }
  const bool topOrigin = h.descriptor & kTopOrigin;
  const bool rightOrigin = h.descriptor & kRightOrigin;
  for (int k = 0; k < h.height; ++k) {
    // Rows are stored bottom up unless the descriptor says otherwise: of 10 rows, the first stored
    // one goes to row 9.
    unsigned char *out = picture.row(topOrigin ? k : h.height - 1 - k);
    for (int i = 0; i < h.width; ++i) {
      int x = rightOrigin ? h.width - 1 - i : i;
      const unsigned char *p = &stored[(static_cast<size_t>(k) * h.width + i) * pixelBytes];
      unsigned char *o = out + 4 * static_cast<size_t>(x);
      if (base == kMapped) {
        // Pixel values count from mapFirst: with mapFirst 16, value 18 picks entry 2.
        int index = p[0] - h.mapFirst;
        if (index < 0 || index >= h.mapLength) {
          // Outside the map only alpha is set; the colour bytes stay as allocate left them.
          o[3] = 255;
          continue;
        }
        std::copy_n(&map[4 * static_cast<size_t>(index)], 4, o);
      } else if (base == kGrey) {
        o[0] = o[1] = o[2] = p[0];
        o[3] = 255;
      } else {
        colourOf(p, h.bits, alpha, o);
      }
    }
  }
  return KIT_SUCCESS;
}

int tgaWrite(FILE *file, PictureRows &rows, int bitsPerPixel, int) {
  ColourMap map;
  const bool mapped = bitsPerPixel == 8;
  if (mapped && !map.choose(rows, 256)) return KIT_ERROR_MEMORY;
  unsigned char header[kHeader] = {};
  header[2] = mapped ? kMapped : kTrueColor;
  if (mapped) {
    header[1] = 1;
    // The first index, bytes 3 and 4, stays 0 from the zeroed header, so pixel values index the
    // map directly.
    putLe16(header + 5, static_cast<unsigned>(map.entries));
    header[7] = 24;
  }
  putLe16(header + 12, static_cast<unsigned>(rows.width));
  putLe16(header + 14, static_cast<unsigned>(rows.height));
  header[16] = static_cast<unsigned char>(bitsPerPixel);
  // The low four bits count alpha bits. The top-origin bit stays clear, which is why the rows are
  // written from the last to the first.
  header[17] = bitsPerPixel == 32 ? 8 : (bitsPerPixel == 16 && rows.hasAlpha ? 1 : 0);
  if (!writeAll(file, header, kHeader)) return KIT_ERROR_WRITE;
  if (mapped) {
    for (int i = 0; i < map.entries; ++i) {
      const unsigned char *c = &map.palette[3 * static_cast<size_t>(i)];
      unsigned char entry[3] = {c[2], c[1], c[0]};
      if (!writeAll(file, entry, 3)) return KIT_ERROR_WRITE;
    }
  }
  const size_t pixelBytes = static_cast<size_t>(bitsPerPixel) / 8;
  std::vector<unsigned char> row(pixelBytes * rows.width);
  for (int k = 0; k < rows.height; ++k) {
    const unsigned char *in = rows.row(rows.height - 1 - k);
    if (mapped) {
      map.indexRow(in, rows.width, row.data());
    } else {
      for (int x = 0; x < rows.width; ++x, in += 4) {
        unsigned char *o = &row[pixelBytes * x];
        if (bitsPerPixel == 16) {
          // Keeps the top five bits of each channel: 255, 128, 0 becomes 31, 16, 0, stored as
          // 0x7e00.
          unsigned v = ((in[0] >> 3) << 10) | ((in[1] >> 3) << 5) | (in[2] >> 3);
          if (rows.hasAlpha && in[3] >= 128) v |= 0x8000;
          putLe16(o, v);
        } else {
          o[0] = in[2];
          o[1] = in[1];
          o[2] = in[0];
          if (bitsPerPixel == 32) o[3] = in[3];
        }
      }
    }
    if (!writeAll(file, row.data(), row.size())) return KIT_ERROR_WRITE;
  }
  return KIT_SUCCESS;
}

}  // namespace kit
