// The attribute table's binary and text forms and the attribute file.
#include "attrfile.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "attrtable.h"
#include "byteorder.h"
#include "fileio.h"
#include "parse_error.h"
#include "qvmessage.h"
#include "scenefile.h"
#include "texture.h"
#include "texturetable.h"

namespace {

// The version both writers produce and the highest both readers accept. It is also the last index
// of kLayouts, so raising it needs a new row there, and the text reader compares with version 8 by
// number.
constexpr int kNewestVersion = 8;
// Two bytes of version, 128 of table name and two of record count.
constexpr int kHeaderSize = 132;
// The old header has no version: the name starts at 0 and the count sits at 128.
constexpr int kOldHeaderSize = 130;
constexpr int kNameField = 128;

// Where each binary record version keeps its fields (-1: absent). Versions 1
// to 5 hold the name in the record; from 6 on it follows with its length.
struct RecordLayout {
  // Bytes in the fixed part of a record. readRecord reads them into a 240-byte buffer, which is
  // the size of the largest row.
  int size;
  int flags, diffuse, glow, glowLuminance, specular, transmittance;
  int refraction;
  // Versions 1 to 5 store the index as an 8-byte double, later ones as a 4-byte float.
  bool refractionIsDouble;
  int texture, bump, noise, textureScale, reflectanceScale, colorBleed;
};

// Indexed directly by version; row 0 is empty because versions start at 1. Values follow the
// member order of RecordLayout. In rows 6 to 8 the first field starts at 4, after the two 16-bit
// lengths of the name and the template name.
const RecordLayout kLayouts[kNewestVersion + 1] = {
    {},
    {208, 128, 132, 156, 168, 176, 184, 192, true, -1, -1, -1, -1, -1, -1},
    {208, 128, 132, 156, 168, 176, 184, 192, true, 204, -1, -1, -1, -1, -1},
    {216, 128, 132, 156, 168, 176, 184, 192, true, 208, -1, -1, -1, -1, -1},
    {240, 128, 132, 156, 168, 176, 184, 192, true, 208, 212, 224, -1, -1, -1},
    {216, 128, 132, 144, 156, 164, 172, 176, true, 184, 188, 200, -1, -1, -1},
    {88, 4, 8, 20, 32, 40, 48, 52, false, 56, 60, 72, 84, -1, -1},
    {88, 4, 8, 20, 32, 40, 48, 52, false, 56, 60, 72, 84, -1, -1},
    {96, 4, 8, 20, 32, 40, 48, 52, false, 56, 60, 72, 84, 88, 92},
};

// A record of any version in the newest form.
struct AttrRecord {
  // The initial values stand in for whatever an older version does not store, so readRecord can
  // simply skip absent fields.
  std::string name, templateName;
  bool hasTemplate = false;
  uint16_t flags = 0;
  color diffuse{}, glow{};
  float glowLuminance = 0, specular = 0, transmittance = 0, refraction = 1;
  // An index into the texture table, with -1 for no texture.
  int32_t texture = -1;
  // Height, width and clamp, in the order storeRecord copies them into the attr; noise is
  // magnitude, frequency and layers.
  float bump[3] = {-0.75f, 40.0f, 1.0f};
  float noise[3] = {0.4f, 1.0f, 1.0f};
  float textureScale = 1, reflectanceScale = 1, colorBleed = 1;
  float tile[2] = {1, 1};
};

color getColor(const unsigned char *p) {
  return {be::getF32(p), be::getF32(p + 4), be::getF32(p + 8)};
}

void putColor(unsigned char *p, const color &c) {
  be::putF32(p, c.r);
  be::putF32(p + 4, c.g);
  be::putF32(p + 8, c.b);
}

void getFloats(const unsigned char *p, float *out, int n) {
  for (int i = 0; i < n; ++i) out[i] = be::getF32(p + 4 * i);
}

// A length of 0 succeeds without touching the file. A short read fails, leaving out at the
// requested size.
bool readBytes(FILE *f, std::string &out, int n) {
  out.assign(static_cast<std::size_t>(n), '\0');
  return n == 0 || std::fread(out.data(), 1, static_cast<std::size_t>(n), f) == static_cast<std::size_t>(n);
}

// The version must already be checked against 1 to kNewestVersion, since it picks the row
// unchecked. From version 6 on, the fixed part is followed by the optional tile size, the name and
// the template name, in that order, so the reads below cannot be swapped.
bool readRecord(FILE *f, int version, AttrRecord &r) {
  const RecordLayout &l = kLayouts[version];
  unsigned char buffer[240];
  if (std::fread(buffer, static_cast<std::size_t>(l.size), 1, f) != 1) return false;
  r.flags = be::getU16(buffer + l.flags);
  r.diffuse = getColor(buffer + l.diffuse);
  r.glow = getColor(buffer + l.glow);
  r.glowLuminance = be::getF32(buffer + l.glowLuminance);
  r.specular = be::getF32(buffer + l.specular);
  r.transmittance = be::getF32(buffer + l.transmittance);
  r.refraction = l.refractionIsDouble ? static_cast<float>(be::getF64(buffer + l.refraction))
                                      : be::getF32(buffer + l.refraction);
  if (l.texture >= 0) r.texture = be::getI32(buffer + l.texture);
  if (l.bump >= 0) getFloats(buffer + l.bump, r.bump, 3);
  if (l.noise >= 0) getFloats(buffer + l.noise, r.noise, 3);
  if (l.textureScale >= 0) r.textureScale = be::getF32(buffer + l.textureScale);
  if (l.reflectanceScale >= 0) r.reflectanceScale = be::getF32(buffer + l.reflectanceScale);
  if (l.colorBleed >= 0) r.colorBleed = be::getF32(buffer + l.colorBleed);
  // Here the name fills the first 128 bytes of the record and nothing follows it, so the function
  // is done.
  if (version <= 5) {
    char name[NAMED_MAX_NAME + 1];
    sceneFieldToName(buffer, kNameField, name);
    r.name = name;
    return true;
  }
  int nameLength = be::getU16(buffer);
  int templateLength = be::getU16(buffer + 2);
  // The tile size is present only if the record's own flag says so. Version 6 has no such bytes,
  // and reading them there would swallow the start of the name.
  if (version >= 7 && (r.flags & ATTR_TILE_SIZE)) {
    unsigned char tile[8];
    if (std::fread(tile, 8, 1, f) != 1) return false;
    getFloats(tile, r.tile, 2);
  }
  if (!readBytes(f, r.name, nameLength) || !readBytes(f, r.templateName, templateLength))
    return false;
  // An empty template name in the file means that there is none, which storeRecord turns into a
  // null pointer.
  r.hasTemplate = templateLength > 0;
  return true;
}

// Turns a record into an attr of the table, returning null if the table gives none. The version
// still matters here: it tells which flags and values the file really held and which are just the
// defaults of AttrRecord.
attr *storeRecord(attrTable *table, textureTable *textures, int version, AttrRecord &r) {
  attr *a = attrTableAdd(table, r.name.c_str());
  if (!a) return nullptr;
  attrSetMaterial(a, &r.diffuse, r.specular, r.transmittance, r.refraction, r.reflectanceScale,
                  r.colorBleed);
  attrSetGlow(a, &r.glow, r.glowLuminance);
  // The file refers to textures by index, so the texture table must already be loaded, in the
  // order it had when the index was written.
  texture *t = (r.texture != -1 && textures) ? textureTableGet(textures, r.texture) : nullptr;
  if (t) {
    attrSetTexture(a, t);
    // The on/off state is applied after the texture is set, so that the state from the file is the
    // one that remains.
    attrEnableTexture(a, r.flags & ATTR_TEXTURE_ON);
  } else {
    attrSetTexture(a, nullptr);
  }
  a->textureScale = r.textureScale;
  // The attr owns its template name as malloc memory. The old one is released before the pointer
  // is replaced.
  std::free(a->templateName);
  a->templateName = nullptr;
  if (r.hasTemplate) a->templateName = strdup(r.templateName.c_str());
  if (version > 3) {
    a->flags |= r.flags & (ATTR_BUMP | ATTR_NOISE);
    // Copies three floats starting at bumpHeight, so height, width and clamp must stay adjacent
    // and in this order in attr. The same holds for the noise fields below.
    std::memcpy(&a->bumpHeight, r.bump, sizeof r.bump);
    std::memcpy(&a->noiseMagnitude, r.noise, sizeof r.noise);
  }
  // Takes over just bits 10 to 12 of the stored flags, from version 5 on.
  if (version > 4) a->flags |= r.flags & 0x1c00;
  // Versions before 7 have no tile size of their own, so the size of the texture is used if it is
  // known.
  if (version < 7) {
    if (t && (t->flags & TEXTURE_SIZE_VALID)) attrSetTileSize(a, t->size[0], t->size[1]);
  } else if (r.flags & ATTR_TILE_SIZE) {
    attrSetTileSize(a, r.tile[0], r.tile[1]);
  }
  return a;
}

// Writes the newest layout, whose offsets must match the last row of kLayouts. The result is 0 as
// soon as one write falls short, which can leave part of a record in the file.
int writeRecord(FILE *f, attr *a, textureTable *textures) {
  // 96 bytes of fixed part and room for the 8 bytes of an optional tile size.
  unsigned char buffer[104] = {};
  std::size_t nameLength = std::strlen(a->base.name);
  std::size_t templateLength = a->templateName ? std::strlen(a->templateName) : 0;
  // Both lengths are stored in 16 bits and without a terminator, so the reader depends on them to
  // find the next record.
  be::putU16(buffer, static_cast<uint16_t>(nameLength));
  be::putU16(buffer + 2, static_cast<uint16_t>(templateLength));
  be::putU16(buffer + 4, a->flags);
  putColor(buffer + 8, a->diffuse);
  putColor(buffer + 20, a->glowColor);
  be::putF32(buffer + 32, a->glowLuminance);
  // The places at 36 and 44 are filled with -1; the reader has no field for them. The text form
  // does the same with K_dr and K_dt.
  be::putF32(buffer + 36, -1.0f);
  be::putF32(buffer + 40, a->specularReflectance);
  be::putF32(buffer + 44, -1.0f);
  be::putF32(buffer + 48, a->specularTransmittance);
  be::putF32(buffer + 52, a->refractionIndex);
  // A missing texture or a missing texture table is written as -1.
  be::putI32(buffer + 56, a->texture && textures ? textureTableIndexOf(textures, a->texture) : -1);
  const float values[] = {a->bumpHeight, a->bumpWidth, a->bumpClamp, a->noiseMagnitude,
                          a->noiseFrequency, a->noiseLayers, a->textureScale, a->reflectanceScale,
                          a->colorBleed};
  // Nine floats from offset 60 on. Texture scale is number 6, so it lands at 60 + 24 = 84, where
  // the version 8 row expects it.
  for (int i = 0; i < 9; ++i) be::putF32(buffer + 60 + 4 * i, values[i]);
  std::size_t size = 96;
  if (a->flags & ATTR_TILE_SIZE) {
    be::putF32(buffer + 96, a->tileWidth);
    be::putF32(buffer + 100, a->tileHeight);
    // The tile size goes out with the fixed part in one write, but the reader fetches it
    // separately after testing the flag.
    size = 104;
  }
  if (std::fwrite(buffer, size, 1, f) != 1) return 0;
  if (nameLength && std::fwrite(a->base.name, nameLength, 1, f) != 1) return 0;
  if (templateLength && std::fwrite(a->templateName, templateLength, 1, f) != 1) return 0;
  return 1;
}

}  // namespace

int attrWriteTableBinary(FILE *f, attrTable *table, textureTable *textures) {
  unsigned char header[kHeaderSize] = {};
  int count = attrTableCount(table);
  be::putU16(header, kNewestVersion);
  // The header is zeroed, so a short name is padded with zeros. A name of 128 characters or more
  // fills the field with no terminator, which is why the reader passes the field's length.
  if (table->name) std::strncpy(reinterpret_cast<char *>(header + 2), table->name, kNameField);
  be::putU16(header + 130, static_cast<uint16_t>(count));
  if (std::fwrite(header, kHeaderSize, 1, f) != 1) return 0;
  namedRecord *head = table->core.head;
  if (!head) return 1;
  // The records form a ring: the last one points back to the head. The loop therefore tests after
  // the step, and an empty table has returned before it.
  namedRecord *r = head;
  do {
    if (!writeRecord(f, reinterpret_cast<attr *>(r), textures)) return 0;
    r = r->next;
  } while (r != head);
  return 1;
}

// Passing no texture table selects the old header and version 1 records, so the argument decides
// the format as well as the lookup. A wrong version returns before the table is touched; a bad
// record frees the table again.
int attrReadTableBinary(FILE *f, attrTable *table, textureTable *textures, int dropDefault) {
  unsigned char header[kHeaderSize];
  int version = 1, count = 0;
  char name[NAMED_MAX_NAME + 1];
  if (textures) {
    if (std::fread(header, kHeaderSize, 1, f) != 1) return 0;
    version = be::getU16(header);
    sceneFieldToName(header + 2, kNameField, name);
    count = be::getU16(header + 130);
  } else {
    if (std::fread(header, kOldHeaderSize, 1, f) != 1) return 0;
    sceneFieldToName(header, kNameField, name);
    count = be::getU16(header + 128);
  }
  // Guards the index into kLayouts as well as refusing files that are too new.
  if (version < 1 || version > kNewestVersion) return 0;
  attrSetReadVersion(version);
  attrTableInit(table, name);
  // This has to come before the records are read, or it would delete an attr of that name that
  // came from the file.
  if (dropDefault) attrTableDelete(table, attrTableFind(table, ".Default Attr"));
  for (int i = 0; i < count; ++i) {
    AttrRecord record;
    if (!readRecord(f, version, record) || !storeRecord(table, textures, version, record)) {
      // Attrs stored so far go with the table, so after this failure the caller has no partial
      // table to use.
      attrTableFree(table);
      return 0;
    }
  }
  // Sorting waits until all records are in.
  attrTableSort(table);
  return 1;
}

namespace {

constexpr char kHeaderKind[] = "Helvantrix Attribute Table";

// The word is consumed even if it differs, so a caller cannot try another word at the same place.
bool wordIs(FILE *f, const char *expected) {
  char word[128];
  return sceneReadWord(f, word, sizeof word) && std::strcmp(word, expected) == 0;
}

// Allocates with malloc because the attr's strings are released with free. The result is null if
// memory runs out.
char *copyText(const char *text) {
  std::size_t n = std::strlen(text) + 1;
  char *copy = static_cast<char *>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

}  // namespace

int attrWriteHeaderAscii(FILE *f, const char *name) {
  return std::fprintf(f, "%s (V%d)\n\nAttribute Table: %s\n", kHeaderKind, kNewestVersion,
                      name ? name : "");
}

// The order and spelling of these lines are what attrReadAscii expects for the newest version, so
// the two must change together. Textures are written by name here, not by index as in the binary
// form. The result is that of the last print alone.
int attrWriteAscii(FILE *f, attr *a, const char *prefix) {
  std::fprintf(f, "%sAttr: %s\n", prefix, a->base.name ? a->base.name : "_NIL");
  // The two highest of the 16 flag bits are left out of the file.
  std::fprintf(f, "%s\tFlags: 0x%x\n", prefix, a->flags & 0x3fff);
  std::fprintf(f, "%s\tDiffuse: ", prefix);
  colorPrint(f, &a->diffuse.r);
  std::fprintf(f, "\n%s\tGlow: ", prefix);
  colorPrint(f, &a->glowColor.r);
  std::fprintf(f, " %.16g\n", a->glowLuminance);
  std::fprintf(f, "%s\tK_dr: %.16g\n", prefix, -1.0);
  std::fprintf(f, "%s\tK_sr: %.16g\n", prefix, a->specularReflectance);
  std::fprintf(f, "%s\tK_dt: %.16g\n", prefix, -1.0);
  std::fprintf(f, "%s\tK_st: %.16g\n", prefix, a->specularTransmittance);
  std::fprintf(f, "%s\tRefraction Index: %.16g\n", prefix, a->refractionIndex);
  std::fprintf(f, "%s\tReflectance Scale: %.16g\n", prefix, a->reflectanceScale);
  std::fprintf(f, "%s\tColor Bleed: %.16g\n", prefix, a->colorBleed);
  std::fprintf(f, "%s\tBumpHeight: %.16g BumpWidth: %.16g BumpClamp: %.16g\n", prefix,
               a->bumpHeight, a->bumpWidth, a->bumpClamp);
  std::fprintf(f, "%s\tNoiseMag: %.16g NoiseFreq: %.16g NoiseLayers: %.16g\n", prefix,
               a->noiseMagnitude, a->noiseFrequency, a->noiseLayers);
  std::fprintf(f, "%s\tTexture: %s\n", prefix, a->texture ? a->texture->base.name : "_NIL");
  std::fprintf(f, "%s\tTexture Scale: %.16g\n", prefix, a->textureScale);
  // The reader looks for this line only when the same bit is set in the Flags line.
  if (a->flags & ATTR_TILE_SIZE)
    std::fprintf(f, "%s\tTile Size: %.16g %.16g\n", prefix, a->tileWidth, a->tileHeight);
  return std::fprintf(f, "%s\tTemplate Name: %s\n", prefix,
                      a->templateName ? a->templateName : "_NIL");
}

// With all set to 0 only attrs marked RECORD_WRITE are written. The mark is cleared on each attr
// written, so a second such call skips it until it is marked again.
int attrWriteTableAscii(FILE *f, attrTable *table, int all) {
  attrWriteHeaderAscii(f, table->name);
  int count = attrTableCount(table);
  for (int i = 0; i < count; ++i) {
    attr *a = attrTableGet(table, i);
    if (!all && !(a->flags & RECORD_WRITE)) continue;
    a->flags &= ~RECORD_WRITE;
    attrWriteAscii(f, a, "\t");
  }
  // The closing words are required by attrReadTableAscii, which reports an error without them.
  return std::fprintf(f, "\nTable End\n\n");
}

// Keeps the Flags value as it stood in the file, including bits that attrReadAscii does not copy
// to the attr. It is shared by all reads and overwritten by each one.
static unsigned lastReadFlags = 0;

unsigned attrLastReadFlags(void) { return lastReadFlags; }

// Reads one attr, starting after the word "Attr:", with the version set beforehand through
// attrSetReadVersion. The lines are parsed into locals first and the table is touched only when
// all have been read, so a syntax error adds no half-filled attr.
int attrReadAscii(FILE *f, attrTable *table) {
  int version = attrGetReadVersion();
  char name[513];
  long start = std::ftell(f);
  int got = sceneReadLineName(f, name, sizeof name);
  if (got < 0) {
    std::fseek(f, start, SEEK_SET);  // the error is told with the name's line
    return parseError(f, 0, 6537, int(sizeof name) - 1);
  }
  // A missing name and the word UNNAMED both stand for the empty name.
  if (got == 0 || std::strcmp(name, "UNNAMED") == 0) name[0] = '\0';
  // BYLAYER and BYBLOCK are reserved, so neither can name an attr in a table.
  if (std::strcmp(name, "BYLAYER") == 0) return parseError(f, 0, 6413);
  if (std::strcmp(name, "BYBLOCK") == 0) return parseError(f, 0, 6414);

  unsigned short flags = 0;
  color diffuse, glow, ignored;
  float glowLuminance, specular, transmittance, refraction, unused;
  float reflectanceScale = 1, colorBleed = 1, textureScale = 1;
  float bump[3] = {-0.75f, 40.0f, 1.0f}, noise[3] = {0.4f, 1.0f, 1.0f}, tile[2] = {1, 1};
  if (std::fscanf(f, " Flags: 0x%hx", &flags) != 1) return parseError(f, 0, 6415);
  lastReadFlags = flags;
  if (std::fscanf(f, " Diffuse: %g %g %g", &diffuse.r, &diffuse.g, &diffuse.b) != 3)
    return parseValueError(f, "Diffuse:", 3, 6416);
  if (!parseValueEnds(f, "Diffuse:", 3, 6416)) return 0;
  // Up to version 4 there is a specular color here. It is read to get past it and then dropped.
  if (version <= 4) {
    if (std::fscanf(f, " Specular: %g %g %g", &ignored.r, &ignored.g, &ignored.b) != 3)
      return parseValueError(f, "Specular:", 3, 6417);
    if (!parseValueEnds(f, "Specular:", 3, 6417)) return 0;
  }
  if (std::fscanf(f, " Glow: %g %g %g %g", &glow.r, &glow.g, &glow.b, &glowLuminance) != 4)
    return parseValueError(f, "Glow:", 4, 6418);
  if (!parseValueEnds(f, "Glow:", 4, 6418)) return 0;
  if (std::fscanf(f, " K_dr: %g K_sr: %g K_dt: %g K_st: %g", &unused, &specular, &unused,
                  &transmittance) != 4)
    return parseError(f, 0, 6419);
  // From version 5 on the refraction index stands alone; before that an absorption coefficient
  // follows on the line, which is read and ignored.
  if (version >= 5) {
    if (std::fscanf(f, " Refraction Index: %g", &refraction) != 1)
      return parseValueError(f, "Refraction Index:", 1, 6421);
    if (!parseValueEnds(f, "Refraction Index:", 1, 6421)) return 0;
  } else if (std::fscanf(f, " Refraction Index: %g Absorption Coeff: %g", &refraction, &unused) !=
             2) {
    return parseError(f, 0, 6420);
  }
  if (version == 8) {
    if (std::fscanf(f, " Reflectance Scale: %g", &reflectanceScale) != 1)
      return parseValueError(f, "Reflectance Scale:", 1, 6533);
    if (!parseValueEnds(f, "Reflectance Scale:", 1, 6533)) return 0;
    if (std::fscanf(f, " Color Bleed: %g", &colorBleed) != 1)
      return parseValueError(f, "Color Bleed:", 1, 6534);
    if (!parseValueEnds(f, "Color Bleed:", 1, 6534)) return 0;
  }
  if ((version == 3 || version == 4) && std::fscanf(f, " Roughness: %g", &unused) != 1)
    return parseError(f, 0, 6422);
  if (version >= 4) {
    if (std::fscanf(f, " BumpHeight: %g BumpWidth: %g BumpClamp: %g", &bump[0], &bump[1],
                    &bump[2]) != 3)
      return parseError(f, 0, 6423);
    if (std::fscanf(f, " NoiseMag: %g NoiseFreq: %g NoiseLayers: %g", &noise[0], &noise[1],
                    &noise[2]) != 3)
      return parseError(f, 0, 6424);
  }
  // Stays empty for version 1, which has no texture line, and for the word _NIL, so both end up as
  // no texture.
  char textureName[129] = "";
  if (version >= 2) {
    if (!wordIs(f, "Texture:")) return parseError(f, 0, 6425);
    if (!sceneReadName(f, textureName, sizeof textureName, 6426)) return 0;
    if (std::strcmp(textureName, "_NIL") == 0) textureName[0] = '\0';
  }
  if (version >= 5) {
    if (std::fscanf(f, " Texture Scale: %g", &textureScale) != 1)
      return parseValueError(f, "Texture Scale:", 1, 6427);
    if (!parseValueEnds(f, "Texture Scale:", 1, 6427)) return 0;
  }
  if (version >= 7 && (flags & ATTR_TILE_SIZE)) {
    if (std::fscanf(f, " Tile Size: %g %g", &tile[0], &tile[1]) != 2)
      return parseValueError(f, "Tile Size:", 2, 6428);
    if (!parseValueEnds(f, "Tile Size:", 2, 6428)) return 0;
  }
  char templateName[513] = "";
  if (version >= 6) {
    char word[128];
    if (std::fscanf(f, " Template %127s", word) != 1 || std::strcmp(word, "Name:") != 0)
      return parseError(f, 0, 6429);
    if (!sceneReadName(f, templateName, sizeof templateName, 6430)) return 0;
    if (std::strcmp(templateName, "_NIL") == 0) templateName[0] = '\0';
  }

  // Adding a name that the table already holds may give back the existing attr, which is what the
  // duplicate test below relies on.
  attr *a = attrTableAdd(table, name);
  if (!a) return parseError(f, 0, 6431);
  // Every attr read in this pass holds a (possibly empty) texture name until
  // the table is resolved, so a second block of the same name is caught.
  if (a->textureName) return parseError(f, 0, 6432, a->base.name);
  if (!attrSetMaterial(a, &diffuse, specular, transmittance, refraction, reflectanceScale,
                       colorBleed)) {
    // Values that the material refuses make the whole attr go, so the table keeps none with a
    // half-set material.
    attrTableDelete(table, a);
    return parseError(f, 0, 6433);
  }
  attrSetGlow(a, &glow, glowLuminance);
  // Copies bits 6 and 8 to 12 of the flags in the file. The full value remains available through
  // attrLastReadFlags.
  a->flags |= flags & 0x1f40;
  // Only the name is kept for now; attrReadTableAscii turns it into a texture once all attrs are
  // read, then frees it.
  a->textureName = copyText(textureName);
  // Without a texture name there is nothing to enable, whatever the file's flags say.
  if (!*textureName) a->flags &= ~ATTR_TEXTURE_ON;
  a->textureScale = textureScale;
  std::free(a->templateName);
  a->templateName = *templateName ? copyText(templateName) : nullptr;
  if (version >= 4) {
    std::memcpy(&a->bumpHeight, bump, sizeof bump);
    std::memcpy(&a->noiseMagnitude, noise, sizeof noise);
  }
  if (version >= 7 && (flags & ATTR_TILE_SIZE)) attrSetTileSize(a, tile[0], tile[1]);
  return 1;
}

// Reads the header, then the attrs, then resolves their texture names. On a failure after the
// table is initialised, the attrs read so far stay in it, unlike in the binary reader.
int attrReadTableAscii(FILE *f, attrTable *table, textureTable *textures) {
  long start = std::ftell(f);
  if (std::fscanf(f, " ") == EOF || std::feof(f)) return parseError(f, 0, 6408);
  char line[129];
  long headerAt;
  if (!sceneReadHeaderLine(line, sizeof line, f, &headerAt)) return parseError(f, 0, 6409);
  int version = sceneHeaderVersion(line, kHeaderKind);
  if (!sceneRefuseNewerHeader(f, headerAt, line, version, kNewestVersion)) return 0;
  attrSetReadVersion(version);
  // Version 0 means the line was not a version header, so it is read again as the "Attribute
  // Table:" line. attrReadAscii then takes the same branches as for version 1.
  if (version == 0) std::fseek(f, start, SEEK_SET);
  char word[128];
  if (std::fscanf(f, " Attribute %127s", word) != 1 || std::strcmp(word, "Table:") != 0)
    return parseError(f, 0, 6412);
  char name[129];
  if (!sceneReadName(f, name, sizeof name, 6410)) return 0;
  attrTableInit(table, name);

  int ok = 1;
  // The loop ends at the first word other than "Attr:". That word stays in the buffer and is
  // checked against "Table" at the end.
  while (ok && sceneReadWord(f, word, sizeof word) && std::strcmp(word, "Attr:") == 0)
    ok = attrReadAscii(f, table);

  // Runs even after a failed attr, so that no temporary texture name outlives this call.
  int count = attrTableCount(table);
  for (int i = 0; i < count; ++i) {
    attr *a = attrTableGet(table, i);
    if (!a->textureName) continue;
    texture *t = *a->textureName && textures ? textureTableFind(textures, a->textureName) : nullptr;
    std::free(a->textureName);
    a->textureName = nullptr;
    // The state is saved before the texture is set and put back afterwards. A name not found in
    // the texture table gives a null texture.
    int enabled = a->flags & ATTR_TEXTURE_ON;
    attrSetTexture(a, t);
    attrEnableTexture(a, enabled);
    if (version < 7 && t && (t->flags & TEXTURE_SIZE_VALID))
      attrSetTileSize(a, t->size[0], t->size[1]);
  }
  // The error has already been reported by attrReadAscii, so the check for the closing words must
  // not add another.
  if (!ok) return 0;
  if (std::strcmp(word, "Table") != 0 || !wordIs(f, "End")) return parseError(f, 0, 6411);
  return 1;
}

int attrWriteFile(const char *name, attrTable *table, textureTable *textures) {
  FILE *f = fileOpen(name, "w");
  if (!f) {
    messageSetLastError("qvmsg", 6406, name);
    return 0;
  }
  std::fprintf(f, "\n");
  // Textures go first because the reader needs their table complete before it can look up the
  // names used by the attrs.
  textureTableWriteAscii(f, textures, 1);
  attrWriteTableAscii(f, table, 1);
  return sceneFinishWrite(f, name);
}

int attrReadFile(const char *name, attrTable *table, textureTable *textures) {
  parseErrorReset();
  FILE *f = fileOpen(name, "rb");
  if (!f) return parseError(nullptr, 0, 6407, name ? name : "");
  // Stays alive until the function returns, so errors from both tables are reported under this
  // file name. A standard name is passed as null.
  const ParseErrorFileScope named(sceneIsStandardName(name) ? nullptr : name);
  // The texture table's reader takes the next line as its header: skip the
  // empty line the writer puts first.
  if (std::fscanf(f, " ") == EOF) std::clearerr(f);
  // If the texture table fails, the attr table is not read at all. The file is closed either way.
  int ok = textureTableReadAscii(f, textures) && attrReadTableAscii(f, table, textures);
  fileClose(f);
  return ok;
}

// Warns once per name. The "attr" line in front of the key keeps it apart from the same name used
// for another kind of record.
void attrWarnUnknownName(FILE *f, long position, const char *name) {
  if (parseWarningFirst((std::string("attr\n") + name).c_str())) parseWarning(f, position, 6543, name);
}
