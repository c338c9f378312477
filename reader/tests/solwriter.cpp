/*
 * Appends the sections of a solution to one growing byte buffer, highest byte first, with the
 * layout chosen by the version numbers passed in. The small writers return the buffer so that
 * calls chain, and the section functions are such chains. There are no field offsets in them: the
 * order of the calls is the layout, so adding, dropping or moving one shifts all that follows.
 * Counts and lengths are mostly taken from the data passed in. The caller puts the sections in
 * file order, then writes the buffer to a scratch file.
 */
#include "solwriter.h"

#include "qvtest.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace fixture {

Bytes &Bytes::u8(int v) {
  data.push_back(static_cast<unsigned char>(v));
  return *this;
}
// The shift binds tighter than the mask, so this is (v >> 8) & 0xff. 0x1234 becomes 12 34, and
// bits above the sixteenth are dropped: 65536 is written as 0.
Bytes &Bytes::u16(int v) { return u8(v >> 8 & 0xff).u8(v & 0xff); }
Bytes &Bytes::u32(uint32_t v) { return u16(int(v >> 16)).u16(int(v & 0xffff)); }
// Copies the bit pattern rather than converting the value, so 1.0f goes out as 3f 80 00 00.
Bytes &Bytes::f32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return u32(bits);
}
Bytes &Bytes::f64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return u32(uint32_t(bits >> 32)).u32(uint32_t(bits));
}
Bytes &Bytes::zeros(size_t n) {
  data.insert(data.end(), n, 0);
  return *this;
}
// Grown, then copied into: gcc 12 at -O3 sees an impossible overflow in a
// range insert into a short vector.
namespace {
// The bytes must not lie inside `data` itself, since the resize can move its storage before the
// copy. The size test keeps memcpy from getting the null pointer an empty vector may return.
void put(std::vector<unsigned char> &data, const void *bytes, size_t size) {
  const size_t at = data.size();
  data.resize(at + size);
  if (size) std::memcpy(data.data() + at, bytes, size);
}
}  // namespace

Bytes &Bytes::text(const std::string &s) {
  put(data, s.data(), s.size());
  return *this;
}
// Fills exactly `size` bytes whatever the length of s: "32" in 8 bytes is two characters and six
// zeros. A longer text is cut, and one that fills the field has no NUL after it.
Bytes &Bytes::fixed(const std::string &s, size_t size) {
  std::string cut = s.substr(0, size);
  text(cut);
  return zeros(size - cut.size());
}
Bytes &Bytes::append(const Bytes &other) {
  put(data, other.data.data(), other.data.size());
  return *this;
}
// Overwrites bytes already written and never grows the buffer, so at + 1 must be below size().
void Bytes::putU16(size_t at, int v) {
  data[at] = static_cast<unsigned char>(v >> 8);
  data[at + 1] = static_cast<unsigned char>(v);
}
void Bytes::putU32(size_t at, uint32_t v) {
  putU16(at, int(v >> 16));
  putU16(at + 2, int(v & 0xffff));
}

void textHeader(Bytes &b) { b.line("Helvantrix Radiosity").line("!"); }

void binaryHeader(Bytes &b, const HeaderData &h) {
  if (h.version >= 9) {
    b.u16(h.version).u16(0).u32(h.surfaces).u32(h.patches).u32(h.nodes);
    for (uint32_t c : h.vertexCounts) b.u32(c);
    b.u32(7).f32x3(1, 2, 3).u32(0).u32(h.lights).u32(0).u32(2).u32(2);
    b.fixed("32", 8).fixed("104", 4).zeros(12);
    return;
  }
  // The short header has room for two vertex counts: the first one and the sum of all eight.
  // Counts of 8 in slot 0 and 5 in slot 4 are written as 8 and 13.
  uint32_t total = 0;
  for (uint32_t c : h.vertexCounts) total += c;
  b.u16(h.version).u16(0).u32(h.surfaces).u32(h.patches).u32(h.nodes);
  b.u32(h.vertexCounts[0]).u32(total).u32(7).f32x3(1, 2, 3).u32(0).u32(h.lights).u32(0);
  b.zeros(20);
}

namespace {

// Writes only the length of a path list; the text follows later. 65535 stands for an absent list,
// while a present but empty one gives 0. Both forms take four bytes but place the length
// differently: 6 is 00 00 00 06 when wide and 00 06 00 00 otherwise.
void pathSlot(Bytes &b, bool present, const std::string &text, bool wide) {
  int length = present ? int(text.size()) : 65535;
  if (wide)
    b.u32(uint32_t(length));
  else
    b.u16(length).u16(0);
}

// The record grows with its version: each early return ends a shorter one, and version 6 ends at
// 116 bytes, without the last four words.
void oldDefaults(Bytes &b, const DefaultsData &d) {
  const int v = d.recordVersion;
  b.u16(v).u16(d.lengthUnit).u16(d.lightingUnit).u16(v >= 4 ? 8 : 0);
  // The ambient value and the integer beside it swap places from version 5 on; the size stays the
  // same.
  if (v <= 4)
    b.f32(d.ambient).i32(1);
  else
    b.i32(1).f32(d.ambient);
  b.f32(d.brightness).f32(d.contrast).f32(d.rayOffset).f32(d.tolerance).f32(d.minElement).f32(d.maxElement);
  b.f32(0.1f).f32(1.0f).f32(d.contrastThreshold).f32(0.5f).i32(24);
  for (int c : d.backgroundBytes) b.u16(c);
  if (v <= 4) {
    b.u16(0);  // 68 bytes
    return;
  }
  b.u16(d.fogFunction).f32x3(d.fogColour[0], d.fogColour[1], d.fogColour[2]).f32(d.fogDensity);
  b.u16(0);  // visibility mode
  if (v == 5) {
    b.u16(0);  // 88 bytes
    return;
  }
  b.u16(0).u16(6).u16(0);  // analysis grid on, precision, padding
  b.f32x3(0, 0, 0).f32x3(1, 1, 1);
  if (v >= 7) b.u16(1).u16(1).u16(0).u16(0);  // 124 bytes
}

}  // namespace

// Versions up to 7 have a fixed size and carry no path lists. From 8 on the record ends in
// variable text, so its size depends on the data.
void defaultsRecord(Bytes &b, const DefaultsData &d) {
  if (d.recordVersion <= 7) {
    oldDefaults(b, d);
    return;
  }
  const int v = d.recordVersion;
  b.u16(v).u16(d.lengthUnit).u16(d.lightingUnit).u16(8).u16(1).u16(0);
  b.f32(d.ambient).f32(d.brightness).f32(d.contrast).i32(1);
  b.f32x3(d.background[0], d.background[1], d.background[2]);
  b.f32(d.tolerance).f32(d.minElement).f32(d.maxElement).f32(d.contrastThreshold).u16(0).u16(1);
  b.f32(d.sourceMin).f32(d.sourceThreshold).f32(d.patchMin).f32(1e30f).f32(d.patchThreshold).f32(5);
  b.u16(1).u16(0).f32(d.rayOffset).u16(d.gridSize).u16(1).u16(1).u16(0).f32(0.5f);
  b.u16(d.fogFunction).u16(0).f32x3(d.fogColour[0], d.fogColour[1], d.fogColour[2]).f32(d.fogDensity);
  b.u16(0).u16(6).f32x3(0, 0, 0).f32x3(1, 1, 1);
  if (v >= 9) b.f32(d.preparationMinArea);
  // Both lengths come before both texts. With the default paths the slots hold 6 and 9, and 15
  // bytes of text follow without a separator, so the lengths alone tell where one ends.
  pathSlot(b, d.hasLidPaths, d.lidPaths, d.wideSlots);
  pathSlot(b, d.hasTexturePaths, d.texturePaths, d.wideSlots);
  if (d.hasLidPaths) b.text(d.lidPaths);
  if (d.hasTexturePaths) b.text(d.texturePaths);
  // These 20 bytes come after the texts, so their offset moves with the path lengths.
  if (v >= 10) b.u16(0).f32(100).u16(0).f32(100).u16(1).u16(0).u16(128).u16(128);
}

// A fixed record of 192 bytes, the same for every format version. The numbers at the line ends are
// byte offsets from its start.
void viewRecord(Bytes &b, const ViewData &v) {
  b.u16(0).u16(0).u16(0).u16(0).u16(0).zeros(6);
  for (int i = 0; i < 5; i++) b.f64(1.0);  // 16 to 48
  b.u16(0).u16(v.kind).zeros(4);           // 56, 58
  b.f64(v.distance).f64(1).f64(1).f64(1);  // 64 to 88
  for (double w : v.window) b.f64(w);      // 96 to 120
  b.f64(v.nearPlane).f64(v.farPlane);
  for (double c : v.centre) b.f64(c);
  b.f64(v.azimuth).f64(v.inclination).f64(v.twist);
}

// An entry takes 148 bytes in table versions 1 and 2 and 140 in later ones, which drop the eight
// zero bytes. Version 1 writes the float filters and the others the integer pair, so a test must
// set the pair that its version uses.
void textureTable(Bytes &b, int tableVersion, const std::vector<TextureData> &textures) {
  b.u16(tableVersion).u16(int(textures.size()));
  for (const TextureData &t : textures) {
    b.fixed(t.name, 128).u16(1).u16(0);
    if (tableVersion == 1) {
      b.zeros(8).f32(t.minFilter).f32(t.magFilter);
    } else if (tableVersion == 2) {
      b.zeros(8).i32(t.minification).i32(t.magnification);
    } else {
      b.i32(t.minification).i32(t.magnification);
    }
  }
}

// Three record families: from table version 6 the name has its own length and follows the numbers;
// version 5 has 216 bytes; versions 1 to 4 share a start of 204 bytes and differ in the tail. The
// two versions are independent arguments, so the caller must choose a pair that belongs together.
void materialTable(Bytes &b, int fileVersion, int tableVersion, const std::vector<MaterialData> &materials) {
  if (fileVersion >= 4)
    b.u16(tableVersion).fixed("Rad Attr DB", 128).u16(int(materials.size()));
  else
    b.fixed("Rad Attr DB", 128).u16(int(materials.size()));
  for (const MaterialData &m : materials) {
    const float *d = m.diffuse, *g = m.glowColour;
    if (tableVersion >= 6) {
      // The 4 is the length of "tmpl", written after the name below; the two must change together.
      b.u16(int(m.name.size())).u16(4).u16(m.flags).u16(0);
      b.f32x3(d[0], d[1], d[2]).f32x3(g[0], g[1], g[2]).f32(m.glow);
      b.f32(m.kdr).f32(m.ksr).f32(m.kdt).f32(m.kst).f32(float(m.refraction)).i32(m.texture);
      b.f32x3(0.1f, 0.2f, 0.3f).f32x3(0.4f, 0.5f, 0.6f).f32(m.textureScale);
      if (tableVersion >= 8) b.f32(m.reflectanceScale).f32(m.colourBleed);
      // The tile size needs both the table version and the flag. With 0x2000 set in version 6
      // nothing is added.
      if (tableVersion >= 7 && (m.flags & 0x2000)) b.f32(m.tileWidth).f32(m.tileHeight);
      b.text(m.name).text("tmpl");
      continue;
    }
    b.fixed(m.name, 128).u16(m.flags).u16(0).f32x3(d[0], d[1], d[2]);
    if (tableVersion == 5) {
      b.f32x3(g[0], g[1], g[2]).f32(m.glow).f32(m.kdr).f32(m.ksr).f32(m.kdt).f32(m.kst).f64(m.refraction);
      b.i32(m.texture).zeros(24).f32(1);
      continue;
    }
    b.f32x3(9, 9, 9).f32x3(g[0], g[1], g[2]).f32(m.glow).f32(m.kdr).f32(m.ksr).f32(m.kdt).f32(m.kst).zeros(4);
    b.f64(m.refraction).f32(0.3f);  // absorption at 200
    // The tails bring the record to 208 bytes in versions 1 and 2, 216 in version 3 and 240 in
    // version 4. Versions 1 and 2 differ only in whether the last word is zero or the texture
    // index.
    if (tableVersion == 1) b.zeros(4);
    if (tableVersion == 2) b.i32(m.texture);
    if (tableVersion >= 3) b.f32(-1).i32(m.texture);
    if (tableVersion == 3) b.zeros(4);
    if (tableVersion == 4) b.zeros(28);
  }
}

void layerTable(Bytes &b, const std::vector<LayerData> &layers) {
  b.u16(int(layers.size()));
  for (const LayerData &l : layers) b.fixed(l.name, 128).u16(l.flags).u16(0).u32(1).u32(2).u32(3);
}

// The level sets the length: 92 bytes at level 0, 108 at 1, 114 at 2 and 116 at 3.
void naturalLight(Bytes &b, const NaturalData &n) {
  b.u16(1).u16(n.level).u16(n.on).u16(n.exterior).zeros(4);
  b.f64(n.north).f64(n.latitude).f64(n.longitude).i32(n.day).i32(n.saving).f32(n.time).zeros(4);
  b.f64(n.meridian).f32(n.skyCover);
  b.f32x3(n.sunColour[0], n.sunColour[1], n.sunColour[2]).f32x3(n.skyColour[0], n.skyColour[1], n.skyColour[2]);
  b.zeros(4);
  if (n.level >= 1) {
    b.u16(n.positionOverride).u16(n.illuminanceOverride).f32(n.altitude).f32(n.azimuth).f32(n.illuminance);
  }
  // Tested for equality because level 3 drops this word and has the two flag words at its end
  // instead.
  if (n.level == 2) b.u16(n.skyCastsShadows);
  if (n.level >= 2) b.f32(0.5f);
  if (n.level >= 3) b.u16(n.sunFlags).u16(n.skyFlags);
}

// Takes 16 bytes, or 12 in record version 1, which lacks the last word.
void isotropicDistribution(Bytes &b, float flux, int recordVersion) {
  b.u16(4900).u16(recordVersion).u16(0).u16(0).f32(flux);
  if (recordVersion > 1) b.u32(0);
}

void spotDistribution(Bytes &b, float flux, float beamCosine, float fieldCosine) {
  b.u16(4900).u16(5).u16(2).u16(0).f32(flux).u32(0).f32(beamCosine).f32(fieldCosine);
}

// The name length and both angle counts come first, since the three runs they describe follow
// without separators. The number of values is not written, so `values` has to match the angles by
// the caller's care.
void goniometricDistribution(Bytes &b, const GonioData &g) {
  const int v = g.recordVersion;
  b.u16(4900).u16(v).u16(3).u16(0).f32(1000);
  if (v > 1) b.u32(0);
  b.u16(int(g.file.size())).u16(int(g.vertical.size())).u16(int(g.horizontal.size()));
  if (v >= 3) b.u16(1);
  if (v >= 5) {
    b.u16(g.identity).u16(0);
    for (float f : g.frame) b.f32(f);
  }
  if (v >= 4) b.f32(g.multiplier);
  b.text(g.file);
  for (double a : g.vertical) b.f64(a);
  for (double a : g.horizontal) b.f64(a);
  for (float value : g.values) b.f32(value);
}

// A lamp takes 180 bytes from table version 5, 16 of them its distribution record, 184 in versions
// 3 and 4, and 176 before.
void lampTable(Bytes &b, int fileVersion, int tableVersion, int count) {
  if (fileVersion >= 7)
    b.u16(tableVersion).u16(count).fixed("lamps", 128);
  else
    b.fixed("lamps", 128).u16(count);
  for (int i = 0; i < count; i++) {
    if (tableVersion >= 5) {
      b.zeros(164);
      isotropicDistribution(b, 1000);
    } else {
      b.zeros(tableVersion >= 3 ? 184 : 176);
    }
  }
}

// Below format 7 both names are ignored and only the two letters are written.
void lightHead(Bytes &b, int fileVersion, const std::string &first, const std::string &second, int layer,
               char state, char kind) {
  if (fileVersion >= 7) b.line(first).line(second);
  if (fileVersion >= 10) b.u16(layer);
  b.u8(state).u8(kind);
}

// Flag 0x20 widens the indices and counts here and in the patch headers from 16 to 32 bits. The
// trees are copied in as they are, so they must have been built with the same width.
void surfaceRecord(Bytes &b, int fileVersion, const SurfaceData &s) {
  const bool wide = s.flags & 0x20;
  // The total covers both kinds of vertex. With five subdivision colours and four positioned
  // vertices the counts written are 4 and 9.
  const uint32_t vertices = uint32_t(s.subdivisionColours.size() + s.positioned.size());
  b.u16(s.flags).u16(0).f32x3(s.normal[0], s.normal[1], s.normal[2]).f32(s.offset);
  if (wide) {
    b.i32(s.material).i32(s.layer).u32(uint32_t(s.trees.size())).u32(uint32_t(s.positioned.size())).u32(vertices);
  } else {
    b.u16(s.material).u16(s.layer).u16(int(s.trees.size())).u16(int(s.positioned.size())).u16(int(vertices)).u16(0);
  }
  if (!s.orientation.empty()) {
    // The first entry is a flags word kept as a float and is written as an integer; the loop
    // therefore starts at 1.
    b.u16(int(s.orientation[0])).u16(0);
    for (size_t i = 1; i < s.orientation.size(); i++) b.f32(s.orientation[i]);
    if (fileVersion < 9) b.zeros(8);
  }
  size_t index = 0;
  // One index runs through both loops, so normals and texture coordinates are listed with the
  // subdivision vertices first. When its flag is set, a list needs an entry for every vertex of
  // both kinds.
  auto extras = [&](size_t i) {
    if (s.flags & 0x100) b.f32x3(s.normals[i][0], s.normals[i][1], s.normals[i][2]);
    if (s.flags & 0x200) b.f32x3(s.texCoords[i][0], s.texCoords[i][1], s.texCoords[i][2]);
  };
  for (const auto &c : s.subdivisionColours) {
    b.f32x3(c[0], c[1], c[2]);
    if (fileVersion == 6) b.zeros(12);
    extras(index++);
  }
  for (const auto &p : s.positioned) {
    for (float f : p) b.f32(f);
    if (fileVersion == 6) b.zeros(12);
    extras(index++);
  }
  for (size_t t = 0; t < s.trees.size(); t++) {
    // A tree without an announced count gets 1, which is right for a single leaf. Setting another
    // number lets a test announce a count that differs from the tree.
    const uint32_t announced = t < s.announced.size() ? s.announced[t] : 1;
    if (wide)
      b.u32(0).u32(0).u32(0).u32(0).f32(1).u32(announced);
    else
      b.u16(0).u16(0).u16(0).u16(0).f32(1).u16(int(announced)).u16(0);
    b.append(s.trees[t]);
  }
}

// Takes 29 bytes, or 45 when wide: the letter, eight indices and three floats.
Bytes leaf(bool wide, std::array<uint32_t, 4> c, std::array<uint32_t, 4> m) {
  Bytes b;
  b.text("l");
  for (uint32_t v : c) wide ? b.u32(v) : b.u16(int(v));
  for (uint32_t v : m) wide ? b.u32(v) : b.u16(int(v));
  b.f32x3(0, 0, 0);
  return b;
}

// The subtrees follow the letter directly in the order a, b, c, d, with no length or count, so
// nesting calls gives a depth-first stream.
Bytes node(const Bytes &a, const Bytes &b, const Bytes &c, const Bytes &d) {
  Bytes n;
  n.text("i").append(a).append(b).append(c).append(d);
  return n;
}

// The folder object is made on the first call and shared by all later ones; it is destroyed at
// normal program exit.
const std::string &scratchFolder() {
  static QvScratchDir dir;
  return dir.path();
}

// A second call with the same name replaces the earlier file. Throws if the file cannot be opened.
std::string writeFile(const Bytes &b, const std::string &name) {
  std::string path = scratchFolder() + "/" + name;
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  fwrite(b.data.data(), 1, b.data.size(), f);
  fclose(f);
  return path;
}

}  // namespace fixture
