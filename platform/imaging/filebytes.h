// Whole-file reading for the formats the kit decodes itself.
#pragma once

#include <cstdio>
#include <vector>

namespace kit {

// Reads the rest of the file; false on a read error or when memory runs out.
bool readAll(FILE *file, std::vector<unsigned char> &bytes);
// Writes the bytes; false on a failed write.
inline bool writeAll(FILE *file, const void *data, size_t size) {
  return size == 0 || std::fwrite(data, 1, size, file) == size;
}

}  // namespace kit
