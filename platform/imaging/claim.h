// What a file's header may claim before anything is allocated for it: a
// picture the kit holds, and no more samples than the file's bytes can
// expand to. The formats the kit decodes itself check their data exactly;
// the compressed ones bound it by their coding's best ratio.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kit {

// Pixels a picture read from a file may have, whatever the file holds: a
// square of 16384 (the largest texture), 1 GiB of RGBA. Saving is bounded by
// each format's own fields only.
constexpr uint64_t kMostPixels = uint64_t{1} << 28;

// Most bytes one stored byte expands to. Deflate: a match of 258 bytes in
// two bits. LZW: a code of w bits (at most 12) stands for at most 2^w bytes,
// under 2731 a byte. PackBits: a run of 128 bytes in two.
constexpr uint64_t kDeflateMostPerByte = 1032;
constexpr uint64_t kLzwMostPerByte = 2731;
constexpr uint64_t kPackBitsMostPerByte = 64;

// True for 1 to 65535 pixels a side and at most kMostPixels.
bool pictureFits(uint64_t width, uint64_t height);
// True when the whole file's bytes, each expanding to at most mostPerByte
// bytes, can hold `samples` bytes; also when the file's size is unknown.
bool samplesFit(FILE *file, uint64_t samples, uint64_t mostPerByte);

}  // namespace kit
