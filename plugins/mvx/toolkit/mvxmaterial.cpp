// Material records and the material name list.
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "mvxmaterial.h"
#include "mvxsettings.h"

// Turns the 0xAFFF entries of a mesh database or material library into MvxMaterial records.
// UpdateMaterialListMvx caches a name and a chunk pointer for each entry, and the count and
// by-index calls refresh that list before using it. Filling a record has a fixed order: free the
// map data it owns, write the defaults, then let the entry's children overwrite what they carry.
// The small readers leave their target alone when a chunk or its data is missing, which is how a
// default survives.
static const float kByteToFloat = 1.0f / 255.0f;

// The map slots in record order: the first texture map, then the others.
static const int kMapTags[MVX_MAP_SLOTS] = {0xA200, 0xA204, 0xA210, 0xA220, 0xA230, 0xA33A, 0xA33C, 0xA33D,
                                            0xA33E, 0xA340, 0xA342, 0xA344, 0xA346, 0xA348, 0xA34A, 0xA34C};

static const int kOptionTags[6] = {0xA081, 0xA083, 0xA08C, 0xA08E, 0xA240, 0xA250};
static const int kMapFlagBits[6] = {3, 5, 6, 7, 8, 9};
static const int kMapColourTags[5] = {0xA360, 0xA362, 0xA364, 0xA366, 0xA368};

static MvxChunk *child(MvxChunk *parent, int tag) { return parent ? SearchSiblingMvx(parent->children, tag) : nullptr; }

static const float *floats(MvxChunk *node) { return node ? static_cast<const float *>(LoadChunkDataMvx(node)) : nullptr; }

static void readFloat(float *out, MvxChunk *parent, int tag) {
  if (const float *value = floats(child(parent, tag))) *out = *value;
}

static void byteColour(float out[3], MvxChunk *node) {
  auto *bytes = node ? static_cast<const uint8_t *>(LoadChunkDataMvx(node)) : nullptr;
  if (bytes)
    for (int i = 0; i < 3; i++) out[i] = bytes[i] * kByteToFloat;
}

static void floatColour(float out[3], MvxChunk *node) {
  if (const float *value = floats(node))
    for (int i = 0; i < 3; i++) out[i] = value[i] < 0 ? 0 : value[i] > 1 ? 1 : value[i];
}

// A material colour from its byte children (the gamma-corrected one last);
// converters that write float colours only are read from those, clamped.
static void materialColour(float out[3], MvxChunk *holder) {
  MvxChunk *bytes = child(holder, 0x0011), *gammaBytes = child(holder, 0x0012);
  if (bytes || gammaBytes) {
    // The second call overwrites the first, so 0x0012 wins when both are there. With either one
    // present the float children are not looked at.
    byteColour(out, bytes);
    byteColour(out, gammaBytes);
  } else {
    floatColour(out, child(holder, 0x0010));
    floatColour(out, child(holder, 0x0013));
  }
}

// A percentage child: an integer 0..100 scaled to 0..1, or a float as stored
// (converters write a transparency of 0.5 as 0.5, but a shininess of 12.5
// as 12.5: see share()).
static void percentage(float *out, MvxChunk *holder) {
  // An integer child settles the matter: the float child is not tried even if the integer's data
  // cannot be loaded. A stored 50 gives 0.5.
  if (MvxChunk *whole = child(holder, 0x0030)) {
    if (auto *value = static_cast<const int16_t *>(LoadChunkDataMvx(whole))) *out = *value * 0.01f;
  } else if (const float *value = floats(child(holder, 0x0031))) {
    *out = *value;
  }
}

// A share of the light (shininess, transparency, ...): held to 0..1, and
// one outside noted for the user with the material and the value read.
static void share(float *out, MvxChunk *holder, const char *material, const char *what) {
  // Starting from the current value lets a missing percentage keep the default and raise no note.
  // An integer 150 reads as 1.5, is held to 1 and noted; -20 ends as 0. A NaN fails both
  // comparisons, becomes 0 and is noted too.
  float read = *out;
  percentage(&read, holder);
  *out = read >= 0.0f && read <= 1.0f ? read : read > 1.0f ? 1.0f : 0.0f;
  if (*out != read) {
    char note[96];
    std::snprintf(note, sizeof note, "%s %s %g", material, what, double(read));
    NoteHeldShareMvx(note);
  }
}

// The ranges skip 0xA323, 0xA327 and the odd tags from 0xA329 up. They end before 0xA33A, which is
// a map slot in kMapTags.
static bool isExtraDataTag(int tag) {
  return (tag >= 0xA320 && tag <= 0xA322) || (tag >= 0xA324 && tag <= 0xA326) || tag == 0xA328 ||
         (tag >= 0xA32A && tag <= 0xA338 && tag % 2 == 0);
}

static MvxChunk *libraryHolder(MvxChunk *root) { return root->tag == 0x3DAA ? root : child(root, 0x3D3D); }

// Leaves the freed pointers in place, so the record must be overwritten or freed straight
// afterwards.
static void freeMaps(MvxMaterial *material) {
  for (MvxMap &map : material->maps) std::free(map.extraData);
}

static void fillMap(MvxMap *map, MvxChunk *mapChunk) {
  std::free(map->extraData); // a slot met twice keeps the later one
  map->extraData = nullptr;
  map->extraSize = 0;
  // Copying 12 characters leaves the 13th byte at the zero from setDefaults, which ends the name.
  // The file is read before the strength because share() puts it in its note.
  if (MvxChunk *file = child(mapChunk, 0xA300))
    if (auto *name = static_cast<const char *>(LoadChunkDataMvx(file))) std::strncpy(map->file, name, 12);
  share(&map->strength, mapChunk, map->file, "map strength");
  if (MvxChunk *flagsChunk = child(mapChunk, 0xA351))
    if (auto *value = static_cast<const uint16_t *>(LoadChunkDataMvx(flagsChunk))) {
      unsigned flags = *value;
      // Bit 0 clear gives 1 whatever bit 4 says: 0x10 gives 1, 0x11 gives 2 and 0x01 gives 3.
      map->tiling = !(flags & 1) ? 1 : (flags & 0x10) ? 2 : 3;
      map->mirror = (flags >> 1) & 1;
      for (int i = 0; i < 6; i++) map->flagBits[i] = (flags >> kMapFlagBits[i]) & 1;
      // Bit 9 takes precedence over bit 7, so 0x280 gives 2.
      map->tintKind = (flags & 0x200) ? 2 : (flags & 0x80) ? 1 : 0;
    }
  readFloat(&map->blur, mapChunk, 0xA353);
  readFloat(&map->scale[0], mapChunk, 0xA354);
  readFloat(&map->scale[1], mapChunk, 0xA356);
  readFloat(&map->offset[0], mapChunk, 0xA358);
  readFloat(&map->offset[1], mapChunk, 0xA35A);
  readFloat(&map->rotation, mapChunk, 0xA35C);
  for (int i = 0; i < 5; i++) byteColour(map->colours[i], child(mapChunk, kMapColourTags[i]));
  // The first extra data chunk ends the search, even an empty one. Its bytes are copied because
  // the chunk keeps its own, and extraSize is set after the copy so that a failed allocation
  // leaves size 0 with a null pointer.
  for (MvxChunk *c = mapChunk->children; c; c = c->next) {
    if (!isExtraDataTag(c->tag)) continue;
    auto *raw = static_cast<const MvxRawData *>(LoadChunkDataMvx(c));
    if (raw && raw->size > 0) {
      map->extraData = static_cast<unsigned char *>(std::malloc(raw->size));
      if (!map->extraData) {
        PushErrorMvx(MVX_ERR_NO_MEM);
        return;
      }
      std::memcpy(map->extraData, raw->bytes, raw->size);
      map->extraSize = int(raw->size);
    }
    break;
  }
}

// Overwrites the whole record, extraData pointers included, so freeMaps must already have run on a
// reused one.
static void setDefaults(MvxMaterial *material) {
  *material = MvxMaterial{};
  material->storedValue = 1.0f;
  material->shading = 3;
  for (MvxMap &map : material->maps) {
    map.tiling = 1;
    map.scale[0] = map.scale[1] = 1.0f;
  }
  material->reflectionValues[0] = 100;
  material->reflectionValues[1] = 1;
}

// Children are taken in file order: 0xA085 and 0xA08A act on what was read before them.
static void fillMaterial(MvxMaterial *material, MvxChunk *entry) {
  // Once StopOnErrorMvx() returns nonzero the loop ends, and fields not reached keep their
  // defaults.
  for (MvxChunk *c = entry->children; c && !StopOnErrorMvx(); c = c->next) {
    switch (c->tag) {
    case 0xA000:
      if (auto *name = static_cast<const char *>(LoadChunkDataMvx(c))) std::strncpy(material->name, name, 16);
      break;
    case 0xA010: case 0xA020: case 0xA030: {
      float *colour = c->tag == 0xA010 ? material->ambient : c->tag == 0xA020 ? material->diffuse : material->specular;
      materialColour(colour, c);
      break;
    }
    // The note uses the name read so far, so a share standing before 0xA000 is noted with an empty
    // material name.
    case 0xA040: share(&material->shininess, c, material->name, "shininess"); break;
    case 0xA041: share(&material->shininessStrength, c, material->name, "shininess strength"); break;
    case 0xA050: share(&material->transparency, c, material->name, "transparency"); break;
    case 0xA052: percentage(&material->furtherPercentage, c); break;
    case 0xA053: share(&material->reflection, c, material->name, "reflection"); break;
    case 0xA084: share(&material->selfIllumination, c, material->name, "self-illumination"); break;
    // Acts on the value read so far: 0xA052 with 30 followed by 0xA08A gives -0.3, while the
    // opposite order gives 0.3.
    case 0xA08A: material->furtherPercentage = -material->furtherPercentage; break;
    case 0xA087:
      if (const float *value = floats(c)) material->storedValue = *value;
      break;
    case 0xA100:
      if (auto *value = static_cast<const int16_t *>(LoadChunkDataMvx(c))) material->shading = *value;
      break;
    case 0xA085: material->shading = 0; break;
    case 0xA080: material->selfIlluminated = 1; break;
    case 0xA088: material->faceMapped = 1; break;
    case 0xA310:
      if (auto *values = static_cast<const MvxAutoReflection *>(LoadChunkDataMvx(c))) {
        material->reflectionFlags = values->value;
        material->reflectionValues[0] = int(values->values[0]);
        material->reflectionValues[1] = int(values->values[1]);
      }
      break;
    default:
      for (int i = 0; i < 6; i++)
        if (c->tag == kOptionTags[i]) material->optionFlags[i] = 1;
      for (int i = 0; i < MVX_MAP_SLOTS; i++)
        if (c->tag == kMapTags[i]) fillMap(&material->maps[i], c);
      break;
    }
  }
}

void UpdateMaterialListMvx(MvxDatabase *database) {
  if (!database || !database->materialsStale || !database->root) return;
  MvxNameList &list = database->materials;
  for (int i = 0; i < list.count; i++) std::free(list.entries[i].name);
  std::free(list.entries);
  // Emptied before the allocation, so a failure leaves a valid empty list. materialsStale is then
  // still set and the next call tries again.
  list = MvxNameList{0, nullptr};
  MvxChunk *holder = libraryHolder(database->root);
  int count = 0;
  // Counts with the same test the fill loop uses, so the array has room for each entry added
  // there.
  for (MvxChunk *c = holder ? holder->children : nullptr; c; c = c->next) count += c->tag == 0xAFFF;
  if (count > 0) {
    list.entries = static_cast<MvxNamedChunk *>(std::calloc(size_t(count), sizeof(MvxNamedChunk)));
    if (!list.entries) {
      PushErrorMvx(MVX_ERR_NO_MEM);
      return;
    }
  }
  for (MvxChunk *c = holder ? holder->children : nullptr; c; c = c->next) {
    if (c->tag != 0xAFFF) continue;
    MvxChunk *nameChunk = child(c, 0xA000);
    auto *name = nameChunk ? static_cast<const char *>(LoadChunkDataMvx(nameChunk)) : nullptr;
    MvxNamedChunk &entry = list.entries[list.count++];
    entry.name = strdup(name ? name : "");
    // Borrowed from the database tree: the list frees its names but not the chunks.
    entry.chunk = c;
    if (!entry.name) PushErrorMvx(MVX_ERR_NO_MEM);
  }
  database->materialsStale = 0;
}

int GetMaterialCountMvx(MvxDatabase *database) {
  if (!CheckDatabaseMvx(database, 1)) return 0;
  UpdateMaterialListMvx(database);
  return database->materials.count;
}

void GetMaterialByIndexMvx(MvxDatabase *database, int index, MvxMaterial **record) {
  if (!record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  if (!CheckDatabaseMvx(database, 1)) return;
  UpdateMaterialListMvx(database);
  // Returns before allocating and without an error, so the caller's record stays as it was.
  if (index < 0 || index >= database->materials.count) return;
  if (!*record) *record = static_cast<MvxMaterial *>(std::calloc(1, sizeof(MvxMaterial)));
  if (!*record) {
    PushErrorMvx(MVX_ERR_NO_MEM);
    return;
  }
  // A new record is zeroed by calloc, so this frees null pointers there. A record passed in must
  // come from an earlier call, since its pointers are freed here.
  freeMaps(*record);
  setDefaults(*record);
  fillMaterial(*record, database->materials.entries[index].chunk);
}

void ReleaseMaterialMvx(MvxMaterial **record) {
  if (!record || !*record) return;
  freeMaps(*record);
  std::free(*record);
  *record = nullptr;
}
