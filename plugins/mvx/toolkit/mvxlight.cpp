// Omni light and spotlight records.
#include <cstdlib>
#include <cstring>

#include "mvxlight.h"
#include "mvxmesh.h"
#include "mvxsettings.h"

// Scales a colour byte to 0 to 1: 255 gives 1.0 and 51 gives 0.2.
static const float kByteToFloat = 1.0f / 255.0f;

enum LightKind { OMNI, SPOT };

static MvxChunk *child(MvxChunk *parent, int tag) { return parent ? SearchSiblingMvx(parent->children, tag) : nullptr; }

static const float *floats(MvxChunk *node) { return node ? static_cast<const float *>(LoadChunkDataMvx(node)) : nullptr; }

// Leaves *out alone when the chunk is missing or can't be loaded, so callers put the default there
// first.
static void readFloat(float *out, MvxChunk *parent, int tag) {
  if (const float *value = floats(child(parent, tag))) *out = *value;
}

// The kind of light a named object holds; false when it holds none.
static bool lightKind(MvxChunk *object, LightKind *kind) {
  MvxChunk *light = child(object, 0x4600);
  if (!light) return false;
  *kind = child(light, 0x4610) ? SPOT : OMNI;
  return true;
}

static int countLights(MvxDatabase *database, LightKind wanted) {
  if (!CheckDatabaseMvx(database, 0)) return 0;
  UpdateObjectListMvx(database);
  int count = 0;
  LightKind kind;
  for (int i = 0; i < database->objects.count; i++)
    if (lightKind(database->objects.entries[i].chunk, &kind) && kind == wanted) count++;
  return count;
}

// The pointers are left dangling, so the caller must reset or free the record straight afterwards.
static void freeParts(MvxLight *light) {
  std::free(light->excluded);
  std::free(light->spot);
}

// Overwrites only what the file holds; fillLight has set the defaults before. The chunk's own data
// is five floats: the target's three, then hotspot and falloff.
static void fillSpot(MvxSpot *spot, MvxChunk *spotChunk) {
  if (const float *values = floats(spotChunk)) {
    std::memcpy(spot->target, values, sizeof spot->target);
    spot->hotspot = values[3];
    spot->falloff = values[4];
  }
  readFloat(&spot->values[0], spotChunk, 0x4656);
  readFloat(&spot->values[1], spotChunk, 0x4657);
  readFloat(&spot->values[2], spotChunk, 0x4658);
  spot->optionFlags[0] = child(spotChunk, 0x4627) != nullptr;
  spot->optionFlags[1] = child(spotChunk, 0x4651) != nullptr;
  spot->optionBytes[0] = child(spotChunk, 0x4650) != nullptr;
  spot->optionBytes[1] = child(spotChunk, 0x4652) != nullptr;
  if (MvxChunk *shadowChunk = child(spotChunk, 0x4641)) {
    // Set by the chunk's presence, even when its data can't be loaded and the default shadow
    // values stay.
    spot->localShadow = 1;
    if (auto *shadow = static_cast<const MvxShadow *>(LoadChunkDataMvx(shadowChunk))) {
      std::memcpy(spot->shadowValues, shadow->values, sizeof spot->shadowValues);
      spot->shadowMapSize = shadow->size;
    }
  }
  spot->castsShadows = child(spotChunk, 0x4630) || child(spotChunk, 0x4640);
  if (MvxChunk *bitmap = child(spotChunk, 0x4653)) {
    spot->hasBitmap = 1;
    // Copies at most 12 characters into 13 zeroed bytes, so the last byte is left as the
    // terminator.
    if (auto *name = static_cast<const char *>(LoadChunkDataMvx(bitmap))) std::strncpy(spot->bitmap, name, 12);
  }
}

// The object must hold a light chunk, which callers make sure of through lightKind, and the record
// must be zeroed, because the string copies count on the zeros for their terminators.
static void fillLight(MvxLight *light, MvxChunk *object, const char *name) {
  MvxChunk *lightChunk = child(object, 0x4600);
  std::strncpy(light->name, name, 10);
  for (float &c : light->colour) c = 0.70885f;
  light->multiplier = 1.0f;
  light->ranges[0] = 10.0f;
  light->ranges[1] = 100.0f;
  if (const float *position = floats(lightChunk)) std::memcpy(light->position, position, sizeof light->position);
  // The float colour comes first and the byte colour is a fallback for when that chunk is absent.
  // A float chunk that can't be loaded keeps the default colour and does not try the bytes.
  if (MvxChunk *colour = child(lightChunk, 0x0010)) {
    if (const float *values = floats(colour)) std::memcpy(light->colour, values, sizeof light->colour);
  } else if (MvxChunk *bytes = child(lightChunk, 0x0011)) {
    if (auto *values = static_cast<const uint8_t *>(LoadChunkDataMvx(bytes)))
      for (int i = 0; i < 3; i++) light->colour[i] = values[i] * kByteToFloat;
  }
  readFloat(&light->multiplier, lightChunk, 0x465B);
  light->optionFlags[0] = child(lightChunk, 0x4620) != nullptr;
  light->optionFlags[1] = child(lightChunk, 0x4625) != nullptr;
  readFloat(&light->ranges[0], lightChunk, 0x4659);
  readFloat(&light->ranges[1], lightChunk, 0x465A);

  // The names are counted first so that one block holds them all.
  int excluded = 0;
  for (MvxChunk *c = lightChunk->children; c; c = c->next) excluded += c->tag == 0x4654;
  if (excluded > 0) {
    light->excluded = static_cast<char (*)[11]>(std::calloc(size_t(excluded), sizeof *light->excluded));
    if (!light->excluded) {
      PushErrorMvx(MVX_ERR_NO_MEM);
      // The light is left without its spot part here, although the fields set so far stay filled.
      return;
    }
    // excludedCount rises only for names that load, so it may end below the number of rows
    // allocated, with no gaps between names.
    for (MvxChunk *c = lightChunk->children; c; c = c->next)
      if (c->tag == 0x4654)
        if (auto *text = static_cast<const char *>(LoadChunkDataMvx(c)))
          std::strncpy(light->excluded[light->excludedCount++], text, 10);
  }

  MvxChunk *spotChunk = child(lightChunk, 0x4610);
  if (!spotChunk) return;
  light->spot = static_cast<MvxSpot *>(std::calloc(1, sizeof(MvxSpot)));
  if (!light->spot) {
    PushErrorMvx(MVX_ERR_NO_MEM);
    return;
  }
  MvxSpot &spot = *light->spot;
  // Defaults must be in place before fillSpot runs. values[0] has none here, as calloc has already
  // made it 0.
  spot.target[0] = spot.target[1] = spot.target[2] = 1.0f;
  spot.hotspot = 44.0f;
  spot.falloff = 45.0f;
  spot.values[1] = spot.values[2] = 1.0f;
  spot.shadowValues[0] = 1.0f;
  spot.shadowValues[1] = 3.0f;
  spot.shadowMapSize = 512;
  fillSpot(&spot, spotChunk);
}

// Empties the record (allocating it when *record is null) and fills it.
static void fillRecord(MvxLight **record, MvxChunk *object, const char *name) {
  if (!*record) *record = static_cast<MvxLight *>(std::calloc(1, sizeof(MvxLight)));
  if (!*record) {
    PushErrorMvx(MVX_ERR_NO_MEM);
    return;
  }
  freeParts(*record);
  **record = MvxLight{};
  fillLight(*record, object, name);
}

// An index out of range, negative ones included, reports no error and leaves *record untouched.
static void lightByIndex(MvxDatabase *database, int index, MvxLight **record, LightKind wanted) {
  if (!record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  if (!CheckDatabaseMvx(database, 0)) return;
  UpdateObjectListMvx(database);
  LightKind kind;
  for (int i = 0, seen = 0; i < database->objects.count && index >= 0; i++) {
    const MvxNamedChunk &entry = database->objects.entries[i];
    // seen advances only for lights of the wanted kind, because the tests before it cut the
    // expression short. With omni, spot, omni and index 1 for OMNI, the first object takes seen to
    // 1, the second is skipped and the third matches.
    if (lightKind(entry.chunk, &kind) && kind == wanted && seen++ == index) {
      fillRecord(record, entry.chunk, entry.name);
      return;
    }
  }
}

// The first object with the name decides: if it isn't a light of the wanted kind, error 8 is
// pushed and no later object is tried. The comparison is case-sensitive.
static void lightByName(MvxDatabase *database, const char *name, MvxLight **record, LightKind wanted) {
  if (!name || !record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  if (!CheckDatabaseMvx(database, 0)) return;
  UpdateObjectListMvx(database);
  for (int i = 0; i < database->objects.count; i++) {
    const MvxNamedChunk &entry = database->objects.entries[i];
    if (std::strcmp(entry.name, name) != 0) continue;
    LightKind kind;
    if (!lightKind(entry.chunk, &kind) || kind != wanted) {
      PushErrorMvx(MVX_ERR_WRONG_OBJECT);
      return;
    }
    fillRecord(record, entry.chunk, entry.name);
    return;
  }
}

// Counts and indexes use the same kind test and list order, so indexes from 0 to count - 1 reach
// each light of a kind as long as the tree doesn't change.
int GetOmnilightCountMvx(MvxDatabase *database) { return countLights(database, OMNI); }
int GetSpotlightCountMvx(MvxDatabase *database) { return countLights(database, SPOT); }

void GetOmnilightByIndexMvx(MvxDatabase *database, int index, MvxLight **record) {
  lightByIndex(database, index, record, OMNI);
}

void GetSpotlightByIndexMvx(MvxDatabase *database, int index, MvxLight **record) {
  lightByIndex(database, index, record, SPOT);
}

void GetOmnilightByNameMvx(MvxDatabase *database, const char *name, MvxLight **record) {
  lightByName(database, name, record, OMNI);
}

void GetSpotlightByNameMvx(MvxDatabase *database, const char *name, MvxLight **record) {
  lightByName(database, name, record, SPOT);
}

// The parts go before the record, as their pointers are stored in it. Null is accepted at both
// levels, and a second call on the same pointer does nothing.
void ReleaseLightMvx(MvxLight **record) {
  if (!record || !*record) return;
  freeParts(*record);
  std::free(*record);
  *record = nullptr;
}
