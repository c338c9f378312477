// Run-length rows of SGI images, and the byte swaps of the handle.
#include <cstdint>
#include <cstring>

#include "qvmessage.h"
#include "sgiimage_internal.h"

namespace {

bool validWidth(int width) { return width == 1 || width == 2; }

// The index counts units, not bytes; 16-bit units are read in memory byte order, so rows from a
// file must be swapped beforehand.
unsigned unitAt(const void *buffer, int width, std::size_t i) {
  return width == 1 ? static_cast<const uint8_t *>(buffer)[i] : static_cast<const uint16_t *>(buffer)[i];
}

void putUnit(void *buffer, int width, std::size_t i, unsigned value) {
  if (width == 1)
    static_cast<uint8_t *>(buffer)[i] = static_cast<uint8_t>(value);
  else
    static_cast<uint16_t *>(buffer)[i] = static_cast<uint16_t>(value);
}

// Largest count given to one control unit. Longer stretches are split: 300 equal samples become
// repeats of 126, 126 and 48.
const unsigned kMaxRun = 126;

}  // namespace

int sgiImageRleCompress(const void *input, int inWidth, void *output, int outWidth, int count) {
  if (!validWidth(inWidth) || !validWidth(outWidth)) {
    sgiReport(messageFormat("qvmsg", 20375, (int)inWidth, (int)outWidth));
    return 0;
  }
  // Samples are cut to the output width before they are compared, so 0x101 and 0x201 count as
  // equal when the output is 8-bit.
  const unsigned mask = outWidth == 1 ? 0xffu : 0xffffu;
  auto sample = [&](std::size_t i) { return unitAt(input, inWidth, i) & mask; };
  const std::size_t end = count > 0 ? static_cast<std::size_t>(count) : 0;
  std::size_t in = 0, out = 0;
  while (in < end) {
    // A literal stretch runs up to the first three equal samples; near the
    // end of the row it leaves the last one or two samples to repeats.
    std::size_t start = in;
    // For five distinct samples a to e, scan stops at 5 and the literal covers a, b and c; d and e
    // follow as repeats of one. That makes nine units: 0x83 a b c 1 d 1 e 0. With one or two
    // samples left the literal is empty.
    std::size_t scan = in + 2;
    while (scan < end && (sample(scan - 2) != sample(scan - 1) || sample(scan - 1) != sample(scan)))
      ++scan;
    in = scan - 2;
    for (std::size_t left = in - start; left > 0;) {
      unsigned n = left > kMaxRun ? kMaxRun : static_cast<unsigned>(left);
      left -= n;
      // Bit 7 marks a literal of n samples; a control unit without it is followed by one sample to
      // repeat n times.
      putUnit(output, outWidth, out++, 0x80 | n);
      while (n--) putUnit(output, outWidth, out++, sample(start++));
    }
    // A repeat stretch: the sample and all equal samples after it.
    unsigned value = sample(in);
    std::size_t runStart = in++;
    while (in < end && sample(in) == value) ++in;
    for (std::size_t left = in - runStart; left > 0;) {
      unsigned n = left > kMaxRun ? kMaxRun : static_cast<unsigned>(left);
      left -= n;
      putUnit(output, outWidth, out++, n);
      putUnit(output, outWidth, out++, value);
    }
  }
  putUnit(output, outWidth, out++, 0);
  return static_cast<int>(out);
}

long sgiRleExpandBounded(const void *input, int inWidth, std::size_t inUnits, void *output,
                         int outWidth, std::size_t outCapacity) {
  // Neither index passes its limit, so the subtractions below cannot wrap. Input that ends without
  // a terminator still yields the samples decoded so far.
  std::size_t in = 0, out = 0;
  while (in < inUnits) {
    unsigned unit = unitAt(input, inWidth, in++);
    // Bits above 7 of a 16-bit unit are ignored, and 0x80 ends the row just as 0 does.
    std::size_t n = unit & 0x7f;
    if (n == 0) break;
    if (n > outCapacity - out) return -1;
    if (unit & 0x80) {
      if (n > inUnits - in) return -1;
      while (n--) putUnit(output, outWidth, out++, unitAt(input, inWidth, in++));
    } else {
      if (in >= inUnits) return -1;
      unsigned value = unitAt(input, inWidth, in++);
      while (n--) putUnit(output, outWidth, out++, value);
    }
  }
  return static_cast<long>(out);
}

int sgiImageRleExpand(const void *input, int inWidth, void *output, int outWidth) {
  if (!validWidth(inWidth) || !validWidth(outWidth)) {
    sgiReport(messageFormat("qvmsg", 20376, (int)inWidth, (int)outWidth));
    return -1;
  }
  // No limits apply here: the input must contain its terminator and the output must have room for
  // the whole row.
  return static_cast<int>(
      sgiRleExpandBounded(input, inWidth, SIZE_MAX, output, outWidth, SIZE_MAX));
}

void sgiImageSwapShorts(void *buffer, long bytes) {
  unsigned char *p = static_cast<unsigned char *>(buffer);
  // A trailing odd byte stays as it is.
  for (long i = 0; i + 1 < bytes; i += 2) std::swap(p[i], p[i + 1]);
}

void sgiImageSwapLongs(void *buffer, long bytes) {
  unsigned char *p = static_cast<unsigned char *>(buffer);
  for (long i = 0; i + 3 < bytes; i += 4) {
    std::swap(p[i], p[i + 3]);
    std::swap(p[i + 1], p[i + 2]);
  }
}

void sgiImageSwapHeader(sgiImage *image) {
  // The swap is unconditional, so a second call restores the numbers.
  if (!image) return;
  for (uint16_t *field : {&image->magic, &image->type, &image->dimension, &image->xSize,
                          &image->ySize, &image->zSize})
    sgiImageSwapShorts(field, 2);
  for (uint32_t *field : {&image->minimum, &image->maximum, &image->wastedBytes, &image->colormap})
    sgiImageSwapLongs(field, 4);
}
