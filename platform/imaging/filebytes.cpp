/*
 * Gathers a stream in 64 KiB chunks, so no length is needed beforehand.
 */
#include "filebytes.h"

#include <new>

namespace kit {

bool readAll(FILE *file, std::vector<unsigned char> &bytes) {
  try {
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
      bytes.insert(bytes.end(), chunk, chunk + got);
  } catch (const std::bad_alloc &) {
    return false;
  }
  // A zero count may mean end or error.
  return !std::ferror(file);
}

}  // namespace kit
