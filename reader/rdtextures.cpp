// The texture section: the texture table of every version; names kept for
// the materials, which refer to textures by their sorted index.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "rdbytes.h"
#include "rdfindfile.h"
#include "rdsections.h"

namespace rd {

namespace {

constexpr float kGlLinear = 9729.0f;
constexpr float kGlLinearMipmapLinear = 9987.0f;

std::string fixedName(const unsigned char *field, size_t size) {
  const char *text = reinterpret_cast<const char *>(field);
  return std::string(text, strnlen(text, size));
}

// The codes a host is promised: minification 0 to 5, magnification 6
// (nearest) or 7 (linear). An index the table leaves unset (-1, as the
// sample's textures have it) or out of range is filtered as the system
// draws it: nearest.
int minificationCode(int32_t index) { return index >= 0 && index <= 5 ? int(index) : 0; }
int magnificationCode(int32_t index) { return index == 1 ? 7 : 6; }

}  // namespace

int readTextures(QvReader &reader, Stream &stream) {
  if (reader.version <= 3) return 1;
  unsigned char head[4];
  if (!stream.read(head, sizeof head)) return 0;
  const int tableVersion = getU16(head);
  const int count = getU16(head + 2);
  const size_t entrySize = tableVersion == 1 || tableVersion == 2 ? 148 : 140;
  if (!stream.canHold(uint64_t(count), entrySize)) return 0;
  reader.textureNames.reset(size_t(count));
  reader.textureCount = count;

  QvTextureReceiver *receiver = reader.TextureReceiver();
  const bool wanted = wants(receiver);
  if (wanted) receiver->Begin();
  for (int i = 0; i < count; i++) {
    unsigned char b[148];
    if (!stream.read(b, entrySize)) return 0;
    std::string name = fixedName(b, 128);
    int minification, magnification;
    if (tableVersion == 1) {
      // Version 1 stores the OpenGL filter enumerations as floats.
      float minFilter = getF32(b + 140), magFilter = getF32(b + 144);
      minification = minFilter == kGlLinear ? 4 : minFilter == kGlLinearMipmapLinear ? 5 : 0;
      magnification = magFilter == kGlLinear ? 1 : 0;
    } else if (tableVersion == 2) {
      minification = getI32(b + 140);
      magnification = getI32(b + 144);
    } else {
      minification = getI32(b + 132);
      magnification = getI32(b + 136);
    }
    if (!reader.textureNames.add(name)) return 0;
    if (!wanted) continue;
    receiver->SetName(name.c_str());
    std::string file = findFile(name, reader.texturePath ? reader.texturePath->c_str() : nullptr,
                                reader.path);
    receiver->SetFile(file.c_str());
    receiver->SetFilters(minificationCode(minification), magnificationCode(magnification));
    if (!receiver->Commit()) return 0;
  }
  std::stable_sort(reader.textureNames.items.begin(), reader.textureNames.items.end());
  return 1;
}

}  // namespace rd
