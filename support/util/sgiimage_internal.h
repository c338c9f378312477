// Shared by the SGI image sources (library-internal).
#pragma once

#include <bit>
#include <cstddef>
#include <string>

#include "sgiimage.h"

// Hands an error text to the error function, or tells it as a ready text;
// the function's result, or 0.
int sgiReport(const char *text);
// sgiReport of a failed system call: the system's reason follows the text.
int sgiReportWithReason(const char *text);
// Why a read of the file came short, in words for a message: the system's
// reason when errno holds one, else where the file ends.
std::string sgiReadFailure(int fd);

// True when 16-bit values and tables differ in byte order between memory
// and the file.
inline bool sgiSwapNeeded(const sgiImage *image) {
  return (image->reverseBytes != 0) != (std::endian::native == std::endian::big);
}

inline int sgiBytesPerSample(const sgiImage *image) { return image->type & 0xff; }
inline int sgiStorage(const sgiImage *image) { return image->type >> 8; }

// Bytes that hold one stored row of x samples: verbatim 16-bit, or
// run-length at its worst (2 units per sample and the terminator, 2 bytes each).
inline std::size_t sgiWorkBytes(unsigned xSize) { return (2 * std::size_t(xSize) + 1) * 2; }

// sgiImageRleExpand that stops at the end of the input and refuses (-1)
// a row that would write more than outCapacity samples.
long sgiRleExpandBounded(const void *input, int inWidth, std::size_t inUnits, void *output,
                         int outWidth, std::size_t outCapacity);
