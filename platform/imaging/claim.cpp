/*
 * Weighs a header's claimed dimensions and sample count against fixed limits and the file's real
 * length.
 */
#include "claim.h"

#include <sys/stat.h>

namespace kit {

bool pictureFits(uint64_t width, uint64_t height) {
  // The sides are tested first, so the product cannot wrap.
  return width >= 1 && height >= 1 && width <= 65535 && height <= 65535 &&
         width * height <= kMostPixels;
}

bool samplesFit(FILE *file, uint64_t samples, uint64_t mostPerByte) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  // By division, so that no product wraps.
  const uint64_t needed = samples / mostPerByte + (samples % mostPerByte != 0);
  return needed <= static_cast<uint64_t>(st.st_size);
}

}  // namespace kit
