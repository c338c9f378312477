// Mesh settings, background and atmosphere records.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "mvxsettings.h"

namespace {

// Bytes are divided by 256, not 255, so 128 becomes exactly 0.5 and 255 becomes 0.99609375, just
// short of 1.
const float kAmbientByteToFloat = 1.0f / 256.0f; // the ambient light's own rule

// A record the caller already holds is kept and reused. A new one comes zeroed from calloc, so its
// pointers are null and InitBackgroundMvx may free the bitmap at once.
template <typename Record>
bool allocateRecord(Record **record) {
  if (!record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return false;
  }
  if (!*record) *record = static_cast<Record *>(std::calloc(1, sizeof(Record)));
  if (!*record) PushErrorMvx(MVX_ERR_NO_MEM);
  return *record != nullptr;
}

// Looks at direct children only, not deeper descendants. A null parent gives null, so lookups can
// be chained without checks between them.
MvxChunk *child(MvxChunk *parent, int tag) { return parent ? SearchSiblingMvx(parent->children, tag) : nullptr; }

const float *floats(MvxChunk *node) { return node ? static_cast<const float *>(LoadChunkDataMvx(node)) : nullptr; }

// Null input leaves the colour as it was, which is how defaults and earlier colours survive an
// absent chunk.
void copyColour(float out[3], const float *in) {
  if (in) std::memcpy(out, in, 3 * sizeof(float));
}

void copyByteColour(float out[3], MvxChunk *node, float factor) {
  auto *bytes = node ? static_cast<const uint8_t *>(LoadChunkDataMvx(node)) : nullptr;
  if (!bytes) return;
  for (int i = 0; i < 3; i++) out[i] = bytes[i] * factor;
}

// A missing chunk or missing data leaves *out alone, so the default must be set before the call.
void readFloat(float *out, MvxChunk *parent, int tag) {
  if (const float *value = floats(child(parent, tag))) *out = *value;
}

// Passes 0 for allowLibrary, so a material library root ends in error 6 here.
MvxChunk *meshData(MvxDatabase *database) {
  MvxChunk *root = CheckDatabaseMvx(database, 0);
  return root ? SearchSiblingMvx(root->children, 0x3D3D) : nullptr;
}

} // namespace

// Roots 0x4D4D and 0xC23D always pass; 0x3DAA passes only with allowLibrary nonzero. The returned
// chunk still belongs to the database.
MvxChunk *CheckDatabaseMvx(MvxDatabase *database, int allowLibrary) {
  if (!database) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return nullptr;
  }
  MvxChunk *root = database->root;
  if (!root) {
    PushErrorMvx(MVX_ERR_INVALID_DATABASE);
    return nullptr;
  }
  if (root->tag != 0x4D4D && root->tag != 0xC23D && !(allowLibrary && root->tag == 0x3DAA)) {
    PushErrorMvx(MVX_ERR_WRONG_DATABASE);
    return nullptr;
  }
  return root;
}

void InitMeshSetMvx(MvxMeshSet **record) {
  if (!allocateRecord(record)) return;
  MvxMeshSet &set = **record;
  // Clears what an earlier read left in a reused record before the nonzero defaults go in.
  set = MvxMeshSet{};
  set.masterScale = set.shadowValue1 = set.shadowValue2 = 1.0f;
  set.shadowMapSize = 512;
  set.shadowValue3 = 3.0f;
  for (float &c : set.ambient) c = 0.39216f;
}

void GetMeshSetMvx(MvxDatabase *database, MvxMeshSet **record) {
  if (!record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  // Looked up before the record is initialised, so a bad database or one without mesh data leaves
  // the caller's record untouched.
  MvxChunk *data = meshData(database);
  if (!data) return;
  InitMeshSetMvx(record);
  // An error already pending also stops the read here, leaving the defaults, unless continuing is
  // switched on. In that mode a failed allocation gets past the first test, hence the null check.
  if (StopOnErrorMvx() || !*record) return;
  MvxMeshSet &set = **record;
  readFloat(&set.masterScale, data, 0x0100);
  readFloat(&set.shadowValue1, data, 0x1400);
  readFloat(&set.shadowValue2, data, 0x1460);
  readFloat(&set.shadowValue3, data, 0x1450);
  if (MvxChunk *size = child(data, 0x1420))
    if (auto *value = static_cast<const uint16_t *>(LoadChunkDataMvx(size))) set.shadowMapSize = int16_t(*value);
  copyColour(set.settingsPoint, floats(child(data, 0x1500)));
  // Two passes over the same colour: float chunk 0x0010, or else bytes 0x0011, then 0x0013, or
  // else 0x0012, which overwrites the first result when present. Bytes 64, 128, 192 in 0x0011 give
  // 0.25, 0.5, 0.75, and stay only if the second pass finds nothing.
  if (MvxChunk *ambient = child(data, 0x2100)) {
    if (MvxChunk *colour = child(ambient, 0x0010)) copyColour(set.ambient, floats(colour));
    else copyByteColour(set.ambient, child(ambient, 0x0011), kAmbientByteToFloat);
    if (MvxChunk *gamma = child(ambient, 0x0013)) copyColour(set.ambient, floats(gamma));
    else copyByteColour(set.ambient, child(ambient, 0x0012), kAmbientByteToFloat);
  }
}

void ReleaseMeshSetMvx(MvxMeshSet **record) {
  if (!record) return;
  std::free(*record);
  *record = nullptr;
}

void InitBackgroundMvx(MvxBackground **record) {
  if (!allocateRecord(record)) return;
  // The bitmap is owned and the reset below would lose its pointer. A record supplied by the
  // caller must therefore hold null or a malloc'd string here, not uninitialised memory.
  std::free((*record)->bitmap);
  **record = MvxBackground{};
  (*record)->gradientMidpoint = 0.5f;
}

void GetBackgroundMvx(MvxDatabase *database, MvxBackground **record) {
  if (!record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  MvxChunk *data = meshData(database);
  if (!data) return;
  InitBackgroundMvx(record);
  if (StopOnErrorMvx() || !*record) return;
  MvxBackground &background = **record;
  if (MvxChunk *bitmap = child(data, 0x1100)) {
    auto *name = static_cast<const char *>(LoadChunkDataMvx(bitmap));
    // The record gets its own copy, independent of the chunk's data. A chunk whose data can't be
    // loaded gives an empty string, while no chunk leaves null.
    background.bitmap = strdup(name ? name : "");
    if (!background.bitmap) PushErrorMvx(MVX_ERR_NO_MEM);
  }
  if (MvxChunk *solid = child(data, 0x1200)) {
    copyColour(background.solid, floats(child(solid, 0x0010)));
    // Read second so that 0x0013 wins over 0x0010 when both are there.
    copyColour(background.solid, floats(child(solid, 0x0013)));
  }
  if (MvxChunk *gradient = child(data, 0x1300)) {
    // The midpoint is the gradient chunk's own data, so it is looked up from the parent, while the
    // colours are its children.
    readFloat(&background.gradientMidpoint, data, 0x1300);
    // Each tag fills the slots from 0 in chain order, the second overwriting the first: three
    // 0x0010 colours and one 0x0013 change only gradient[0]. The slot limit keeps a fourth colour
    // from running past the array.
    for (int tag : {0x0010, 0x0013}) {
      int slot = 0;
      for (MvxChunk *c = gradient->children; c && slot < 3; c = c->next)
        if (c->tag == tag) copyColour(background.gradient[slot++], floats(c));
    }
  }
  // Chosen by the presence of a chunk alone, bitmap before solid before gradient, whether or not
  // the matching settings were found above.
  background.active = child(data, 0x1101)   ? MVX_BG_BITMAP
                      : child(data, 0x1201) ? MVX_BG_SOLID
                      : child(data, 0x1301) ? MVX_BG_GRADIENT
                                            : MVX_BG_NONE;
}

void ReleaseBackgroundMvx(MvxBackground **record) {
  if (!record || !*record) return;
  // Must go before the record, which holds the only pointer to it.
  std::free((*record)->bitmap);
  std::free(*record);
  *record = nullptr;
}

void InitAtmosphereMvx(MvxAtmosphere **record) {
  if (!allocateRecord(record)) return;
  MvxAtmosphere &atmosphere = **record;
  atmosphere = MvxAtmosphere{};
  atmosphere.fogFarPlane = atmosphere.cueFarPlane = 1000.0f;
  atmosphere.fogFarDensity = atmosphere.cueFarDimming = 100.0f;
  atmosphere.fogBackground = atmosphere.layerBackground = 1;
  atmosphere.layerUpperZ = 100.0f;
  atmosphere.layerDensity = 50.0f;
}

void GetAtmosphereMvx(MvxDatabase *database, MvxAtmosphere **record) {
  if (!record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  MvxChunk *data = meshData(database);
  if (!data) return;
  InitAtmosphereMvx(record);
  if (StopOnErrorMvx() || !*record) return;
  MvxAtmosphere &atmosphere = **record;
  if (MvxChunk *fog = child(data, 0x2200)) {
    if (const float *values = floats(fog)) {
      atmosphere.fogNearPlane = values[0];
      atmosphere.fogNearDensity = values[1];
      atmosphere.fogFarPlane = values[2];
      atmosphere.fogFarDensity = values[3];
    }
    copyColour(atmosphere.fogColour, floats(child(fog, 0x0010)));
    // The default of 1 lasts only when there is no fog chunk; once there is one, the presence of
    // 0x2210 decides.
    atmosphere.fogBackground = child(fog, 0x2210) ? 1 : 0;
  }
  if (MvxChunk *layer = child(data, 0x2302)) {
    if (auto *values = static_cast<const MvxLayeredFog *>(LoadChunkDataMvx(layer))) {
      atmosphere.layerLowerZ = values->lower;
      atmosphere.layerUpperZ = values->upper;
      atmosphere.layerDensity = values->density;
      // Bit 1 is tested first, so flags of 3 give 1, flags of 1 give 2, and neither bit gives 0.
      atmosphere.layerFalloff = (values->flags & 2) ? 1 : (values->flags & 1) ? 2 : 0;
      // Bit 20 holds the background switch: flags 0x100001 give background 1 and falloff 2.
      // Without loaded data the default of 1 stays.
      atmosphere.layerBackground = int((values->flags >> 20) & 1);
    }
    copyColour(atmosphere.layerColour, floats(child(layer, 0x0010)));
  }
  if (MvxChunk *cue = child(data, 0x2300)) {
    if (const float *values = floats(cue)) {
      atmosphere.cueNearPlane = values[0];
      atmosphere.cueNearDimming = values[1];
      atmosphere.cueFarPlane = values[2];
      atmosphere.cueFarDimming = values[3];
    }
    atmosphere.cueBackground = child(cue, 0x2310) ? 1 : 0;
  }
  // If several of these chunks are present, fog wins over layered fog, and layered fog over the
  // distance cue.
  atmosphere.active = child(data, 0x2201)   ? MVX_ATMO_FOG
                      : child(data, 0x2303) ? MVX_ATMO_LAYERED_FOG
                      : child(data, 0x2301) ? MVX_ATMO_DISTANCE_CUE
                                            : MVX_ATMO_NONE;
}

void ReleaseAtmosphereMvx(MvxAtmosphere **record) {
  if (!record) return;
  std::free(*record);
  *record = nullptr;
}
