// The binary form of a texture table, a section of solution files:
// big-endian fields, written and read one by one.
#include <cstdio>
#include <cstring>
#include <string>

#include "byteorder.h"
#include "texturetable.h"
#include "texturering.h"
#include "texturetableentry.h"

namespace {

constexpr int kVersion = 3;
constexpr size_t kHeaderSize = 4;
constexpr size_t kNameSize = 128;
// 128 name bytes, 2 of flags, 2 left zero, then two 4-byte filter indices: 128 + 4 + 8 = 140. The
// older entries add two 4-byte size floats, giving 148.
constexpr size_t kEntrySize = 140;     // version 3
constexpr size_t kOldEntrySize = 148;  // versions 1 and 2
constexpr int kMaxEntries = 32767;     // the count is a 16-bit field

void putEntry(unsigned char *entry, const texture *t) {
  std::memset(entry, 0, kEntrySize);
  // strncpy writes no terminator when the name fills its 128 bytes; nameOf allows for that by
  // stopping at the field's end.
  std::strncpy(reinterpret_cast<char *>(entry), t->base.name, kNameSize);
  be::putU16(entry + 128, 0);  // flags are not kept in this form
  be::putI32(entry + 132, t->minFilter);
  be::putI32(entry + 136, t->magFilter);
}

std::string nameOf(const unsigned char *entry) {
  const void *end = std::memchr(entry, 0, kNameSize);
  size_t length = end ? static_cast<size_t>(static_cast<const unsigned char *>(end) - entry)
                      : kNameSize;
  return std::string(reinterpret_cast<const char *>(entry), length);
}

// Bytes 132 to 139 hold the size in versions 1 and 2 but the filter indices otherwise. The older
// filters follow at 140 and 144, as indices in version 2 and as OpenGL floats in version 1.
texture *makeTexture(textureTable *table, const unsigned char *entry, int version) {
  std::string name = nameOf(entry);
  uint16_t flags = be::getU16(entry + 128);
  if (version == 1 || version == 2) {
    float width = be::getF32(entry + 132), height = be::getF32(entry + 136);
    int minIndex, magIndex;
    if (version == 2) {
      minIndex = be::getI32(entry + 140);
      magIndex = be::getI32(entry + 144);
    } else {
      minIndex = textureMinFilterFromGL(be::getF32(entry + 140));
      magIndex = textureMagFilterFromGL(be::getF32(entry + 144));
    }
    return textureTableMakeEntry(table, name.c_str(), minIndex, magIndex, flags, width, height);
  }
  return textureTableMakeEntry(table, name.c_str(), be::getI32(entry + 132),
                               be::getI32(entry + 136), flags, -1.0f, -1.0f);
}

}  // namespace

int textureTableWrite(FILE *stream, textureTable *table) {
  int count = textureTableCount(table);
  // Checked before the header goes out, so a table too large for the 16-bit count writes nothing.
  if (count > kMaxEntries) return 0;
  unsigned char header[kHeaderSize];
  be::putI16(header, kVersion);
  be::putI16(header + 2, static_cast<int16_t>(count));
  if (std::fwrite(header, 1, kHeaderSize, stream) != kHeaderSize) return 0;
  bool failed = false;
  textureTableForEach(table, [&](texture *t) {
    // The walk cannot be broken off, so after a failed write the remaining visits do nothing.
    if (failed) return;
    unsigned char entry[kEntrySize];
    putEntry(entry, t);
    failed = std::fwrite(entry, 1, kEntrySize, stream) != kEntrySize;
  });
  return failed ? 0 : 1;
}

int textureTableRead(FILE *stream, textureTable *table) {
  unsigned char header[kHeaderSize];
  if (std::fread(header, 1, kHeaderSize, stream) != kHeaderSize) return 0;
  int version = be::getI16(header);
  int count = be::getI16(header + 2);
  // Recorded before the entries are read, so it stays set when one of them fails.
  textureTableSetReadVersion(version);
  size_t entrySize = (version == 1 || version == 2) ? kOldEntrySize : kEntrySize;
  for (int i = 0; i < count; ++i) {
    // Sized for the longer, older entry, so it holds either form.
    unsigned char entry[kOldEntrySize];
    if (std::fread(entry, 1, entrySize, stream) != entrySize || !makeTexture(table, entry, version)) {
      textureTableFree(table);
      return 0;
    }
  }
  textureTableSort(table);
  return 1;
}
