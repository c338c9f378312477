// The material section: the attribute table of every record version, each
// record taken to the newest layout and handed to the material receiver.
#include <algorithm>
#include <cstring>

#include "rdbytes.h"
#include "rdsections.h"

namespace rd {

namespace {

// Where each record version keeps the fields the receiver gets; -1 for a
// field the version lacks (it then takes the upgrade's default). Versions 1
// to 5 hold the name in their first 128 bytes.
struct MaterialLayout {
  // Bytes read for the fixed part of a record. The buffer in readMaterial holds 240, the size of
  // version 4, so a longer row here needs a larger buffer there.
  int size;
  int flags;
  int diffuse;
  int glowColour;
  int glow;
  int kdr, ksr, kdt, kst;
  int refraction;
  bool refractionIsDouble;
  int texture;
  int textureScale;
  int reflectanceScale;
  int colourBleed;
};

// Indexed by version minus one, so versions 6 and 7 need a row each although their rows are equal;
// they differ only in the tile sizes that readMaterial takes after the fixed part.
const MaterialLayout kLayouts[] = {
    // version 1
    {208, 128, 132, 156, 168, 172, 176, 180, 184, 192, true, -1, -1, -1, -1},
    // version 2
    {208, 128, 132, 156, 168, 172, 176, 180, 184, 192, true, 204, -1, -1, -1},
    // version 3
    {216, 128, 132, 156, 168, 172, 176, 180, 184, 192, true, 208, -1, -1, -1},
    // version 4
    {240, 128, 132, 156, 168, 172, 176, 180, 184, 192, true, 208, -1, -1, -1},
    // version 5
    {216, 128, 132, 144, 156, 160, 164, 168, 172, 176, true, 184, -1, -1, -1},
    // versions 6 and 7
    {88, 4, 8, 20, 32, 36, 40, 44, 48, 52, false, 56, 84, -1, -1},
    {88, 4, 8, 20, 32, 36, 40, 44, 48, 52, false, 56, 84, -1, -1},
    // version 8
    {96, 4, 8, 20, 32, 36, 40, 44, 48, 52, false, 56, 84, 88, 92},
};
// Must equal the number of rows in kLayouts, since readMaterials lets versions up to this one
// index the table.
constexpr int kNewestTable = 8;

struct Material {
  std::string name;
  unsigned flags;
  float diffuse[3], glowColour[3];
  float glow, kdr, ksr, kdt, kst, refraction;
  int texture;
  float textureScale, reflectanceScale, colourBleed;
  float tileWidth = 1.0f, tileHeight = 1.0f;
};

float optionalF32(const unsigned char *b, int offset, float fallback) {
  return offset < 0 ? fallback : getF32(b + offset);
}

// Only the texture and the three scales are tested for -1. The other offsets are used as they
// stand, so every row must give them a real position.
void decode(const unsigned char *b, const MaterialLayout &l, Material &m) {
  m.flags = getU16(b + l.flags);
  getF32x3(b + l.diffuse, m.diffuse);
  getF32x3(b + l.glowColour, m.glowColour);
  m.glow = getF32(b + l.glow);
  m.kdr = getF32(b + l.kdr);
  m.ksr = getF32(b + l.ksr);
  m.kdt = getF32(b + l.kdt);
  m.kst = getF32(b + l.kst);
  m.refraction = l.refractionIsDouble ? float(getF64(b + l.refraction)) : getF32(b + l.refraction);
  m.texture = l.texture < 0 ? -1 : getI32(b + l.texture);
  m.textureScale = optionalF32(b, l.textureScale, 1.0f);
  m.reflectanceScale = optionalF32(b, l.reflectanceScale, 1.0f);
  m.colourBleed = optionalF32(b, l.colourBleed, 1.0f);
}

bool readText(Stream &stream, int length, std::string &out) {
  out.assign(size_t(length), '\0');
  return length == 0 || stream.read(out.data(), size_t(length));
}

// Leaves the stream at the start of the next record. A version 8 record with flag 0x2000, a name
// of 5 bytes and a second text of 3 takes 96 + 8 + 5 + 3 = 112 bytes.
bool readMaterial(Stream &stream, int tableVersion, Material &m) {
  const MaterialLayout &layout = kLayouts[tableVersion - 1];
  unsigned char b[240];
  if (!stream.read(b, size_t(layout.size))) return false;
  decode(b, layout, m);
  if (tableVersion < 6) {
    // The name may fill all 128 bytes without a terminator, so the search for its end stops there.
    m.name.assign(reinterpret_cast<const char *>(b), strnlen(reinterpret_cast<const char *>(b), 128));
    return true;
  }
  // These eight bytes are in the file only when the flag is set, and they come before the texts;
  // skipping them would shift everything that follows.
  if (tableVersion >= 7 && (m.flags & 0x2000)) {
    unsigned char tile[8];
    if (!stream.read(tile, sizeof tile)) return false;
    m.tileWidth = getF32(tile);
    m.tileHeight = getF32(tile + 4);
  }
  // Still has to be read, or the next record would start inside this text.
  std::string templateName;  // not passed on
  return readText(stream, getU16(b), m.name) && readText(stream, getU16(b + 2), templateName);
}

// Adds up independent flags: none set gives 2, 0x800 with 0x1000 gives 1 + 8 = 9, and all three
// give 1 + 4 + 8 = 13.
int materialCode(unsigned flags) {
  int code = flags & 0x800 ? 1 : 2;
  if (flags & 0x400) code += 4;
  if (flags & 0x1000) code += 8;
  return code;
}

int sendMaterial(QvReader &reader, QvMaterialReceiver *receiver, const Material &m) {
  receiver->SetName(m.name.c_str());
  receiver->SetDiffuse(m.diffuse);
  receiver->SetGlowColour(m.glowColour);
  // A stored glow value counts only when flag 0x10 is set; otherwise the receiver gets zero.
  receiver->SetGlow(m.flags & 0x10 ? m.glow : 0.0f);
  receiver->SetKdr(m.kdr);
  receiver->SetKsr(m.ksr);
  receiver->SetKdt(m.kdt);
  receiver->SetKst(m.kst);
  receiver->SetRefractionIndex(m.refraction);
  receiver->SetTextureScale(m.textureScale);
  receiver->SetReflectanceScale(m.reflectanceScale);
  receiver->SetColourBleed(m.colourBleed);
  const std::string *texture = (m.flags & 0x40) ? reader.textureNames.at(m.texture) : nullptr;
  receiver->SetTexture(texture ? texture->c_str() : nullptr);
  receiver->SetMaterialCode(materialCode(m.flags));
  return receiver->Commit();
}

}  // namespace

int readMaterials(QvReader &reader, Stream &stream) {
  unsigned char head[132];
  int tableVersion, count;
  // From version 4 on, the head starts with a two-byte table version, which moves the count from
  // offset 128 to 130.
  if (reader.version >= 4) {
    if (!stream.read(head, 132)) return 0;
    tableVersion = getU16(head);
    count = getU16(head + 130);
  } else {
    if (!stream.read(head, 130)) return 0;
    tableVersion = 1;
    count = getU16(head + 128);
  }
  // A version this reader has no layout for cannot be stepped over.
  if (tableVersion < 1 || tableVersion > kNewestTable) return 0;
  // Checked before the table is sized by the count. The fixed parts alone give the least the
  // records can take, as texts and tile sizes come on top.
  if (!stream.canHold(uint64_t(count), size_t(kLayouts[tableVersion - 1].size))) return 0;
  reader.materials.reset(size_t(count));
  reader.materialCount = count;

  QvMaterialReceiver *receiver = reader.MaterialReceiver();
  // Without a wanted receiver the records are still read, because reader.materials is filled from
  // them.
  const bool wanted = wants(receiver);
  if (wanted) receiver->Begin();
  for (int i = 0; i < count; i++) {
    Material m;
    if (!readMaterial(stream, tableVersion, m)) return 0;
    if (!reader.materials.add({m.name, m.flags, m.tileWidth, m.tileHeight})) return 0;
    if (wanted && !sendMaterial(reader, receiver, m)) return 0;
  }
  // Entries of equal name keep their file order. From here on, a position in items is no longer
  // the record's number in the file.
  std::stable_sort(reader.materials.items.begin(), reader.materials.items.end(),
                   [](const MaterialEntry &a, const MaterialEntry &b) { return a.name < b.name; });
  return 1;
}

}  // namespace rd
