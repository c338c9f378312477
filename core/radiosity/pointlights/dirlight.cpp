// The DirLight kind: set-up, its operations, and its file records.
#include "dirlight.h"

#include <cfloat>

#include "geomvec.h"
#include "lightkindcommon.h"
#include "lightshadow.h"
#include "pool.h"
#include "qvmessage.h"
#include "shootstate.h"
#include "surflist.h"
#include "vecops.h"

using namespace kindcommon;
using qvgeom::dot;
using qvgeom::scale;

namespace {

// Holds the records of this kind. Its elementSize stays 0 until dirLightRegister has run, and
// dirLightSetup relies on that to refuse work on a pool not yet set up.
pool records;
bool registered = false;

dirLight *rec(void *K) { return static_cast<dirLight *>(K); }

const char *typeName() { return "DirLight"; }

// Rebuilds the record from the stored inputs through dirLightSetup, so the emission is computed
// afresh and the copy has its own pool slot. It returns null when the pool is exhausted.
void *copy(void *K) {
  const dirLight *d = rec(K);
  return dirLightSetup(&d->direction, &d->filter, &d->colour, d->value);
}

void freeRecord(void *K) { poolFree(&records, K); }

// The light falls on every visible surface alike.
void power(void *K, color *out) { colorScale(out, &rec(K)->emission, surfListTotalArea()); }

void exitance(void *K, color *out) { *out = rec(K)->emission; }

// A point as far back along the light as a float reaches.
void position(void *K, vec3 *out) { *out = scale(rec(K)->direction, -FLT_MAX); }

// The way to the light is the same from every point, so the point is ignored and the direction of
// travel is reversed.
void directionFrom(void *K, const vec3 *, vec3 *out) { *out = scale(rec(K)->direction, -1.0f); }

// Shared by the point and vertex entries below. The normal comes from the current receiver of the
// shooting state, not from an argument, so that receiver must be set first. Returns 1 with the
// light received, or 0 with black.
int irradiance(dirLight *d, shooterPair *pair, const vec3 &point, int noShadows, color *out) {
  // The direction points away from the light, hence the minus: light travelling along (0, 0, -1)
  // onto a normal of (0, 0, 1) gives a cosine of 1.
  const float cosine = -dot(d->direction, *shootCurrentReceiver()->normal);
  // Set before the early returns, so that the caller's sum gets black and not an old value.
  colorSetGray(out, 0.0f);
  // Written as a negation so that a NaN cosine is turned away too. It also spares the shadow test
  // for surfaces facing away.
  if (!(cosine > 0.0f)) return 0;
  const vec3 towardLight = scale(d->direction, -1.0f);
  color transmitted;
  // The light has no position to aim at, so the shadow test runs without an end. What lies in
  // between may tint the light, and that colour multiplies the emission below.
  if (!lightShadowToInfinity(&point, &towardLight, pair, noShadows, &transmitted)) return 0;
  colorMultiplyScale(out, &d->emission, &transmitted, cosine);
  return 1;
}

int irradianceAt(void *K, shooterPair *pair, const vec3 *point, int noShadows, color *out) {
  return irradiance(rec(K), pair, *point, noShadows, out);
}

int irradianceAtVertex(void *K, shooterPair *pair, const elementVertex *vertex, int noShadows,
                       color *out) {
  return irradiance(rec(K), pair, vertex->position, noShadows, out);
}

// The light arrives at the back of the surface, or along it.
int cannotReach(void *K, solSurface *receiver) {
  // Equality counts as unreachable, in step with irradiance, which turns away a cosine of 0.
  return dot(rec(K)->direction, receiver->normal) >= 0.0f;
}

// Sweeps along the direction of travel, the side on which the box casts its shadow.
void growBox(void *K, const box3 *box, box3 *out) { geomBoxSweep(out, box, &rec(K)->direction); }

// The address of this table also identifies the kind: solGetDirLightParams compares against it
// before casting a record. C++ requires the entries in the order in which lightClass declares
// them.
const lightClass dirLightClass = {
    .typeName = typeName,
    .copy = copy,
    .prepare = alwaysTrue,
    .finish = noOp,
    .freeRecord = freeRecord,
    .power = power,
    .exitance = exitance,
    .position = position,
    .directionFrom = directionFrom,
    .receiverSetup = noOp,
    .saved = alwaysTrue,
    .natural = alwaysFalse,
    .isOn = alwaysTrue,
    .irradianceAt = irradianceAt,
    .irradianceAtVertex = irradianceAtVertex,
    .boundForBox = dirLightColorBound,
    .cannotReach = cannotReach,
    .cullsBox = alwaysFalse,
    .growBox = growBox,
    .outline = alwaysFalse,
    .litInParallel = alwaysTrue,
};

light *createRow(void *K) { return dirLightCreate(rec(K)); }
void *readRow(FILE *stream, uint16_t *flags) { return dirLightRead(stream, flags); }
int writeRow(FILE *stream, void *K, uint16_t flags) { return dirLightWrite(stream, rec(K), flags); }

}  // namespace

dirLight *dirLightSetup(const vec3 *direction, const color *filter, const color *colour,
                        float value) {
  vec3 unit;
  // Checked before a record is taken from the pool, so a zero direction leaves nothing to give
  // back.
  if (!unitVector(&unit, direction)) {
    messageSetLastError("qvmsg", 12838);
    return nullptr;
  }
  dirLight *d = records.elementSize ? static_cast<dirLight *>(poolAlloc(&records)) : nullptr;
  if (!d) {
    messageSetLastError("qvmsg", 12840);
    return nullptr;
  }
  d->direction = unit;
  colorScaleToLuminance(&d->emission, filter, colour, value);
  // The inputs are kept beside the emission because they cannot be recovered from the product, and
  // both copying and writing need them.
  d->filter = *filter;
  d->colour = *colour;
  d->value = value;
  return d;
}

light *dirLightCreate(dirLight *record) { return lightNew(record, &dirLightClass); }

int dirLightGetParams(const dirLight *record, vec3 *direction, color *filter, color *colour,
                      float *value) {
  if (!record) return 0;
  if (direction) *direction = record->direction;
  if (filter) *filter = record->filter;
  if (colour) *colour = record->colour;
  if (value) *value = record->value;
  return 1;
}

int dirLightWrite(FILE *stream, const dirLight *record, uint16_t flags) {
  // Starts as zeros, so the bytes not written below, 40 to 43 and 46 to 47, go out as 0. The
  // emission is not stored; reading computes it again.
  unsigned char b[DIR_LIGHT_RECORD_SIZE] = {};
  putVec3(b, record->direction);
  putColor(b + 12, record->filter);
  putColor(b + 24, record->colour);
  // Three triples of 12 bytes each come first, which puts the value at 36.
  be::putF32(b + 36, record->value);
  be::putU16(b + 44, flags);
  return writeBytes(stream, b, sizeof b);
}

dirLight *dirLightRead(FILE *stream, uint16_t *flags) {
  OldRecord stored;
  if (!readOldRecord(stream, lightFileVersion(), stored)) return nullptr;
  // Filled before the set-up, so the flags may have changed even when the result is null.
  if (flags) *flags = stored.flags;
  return dirLightSetup(&stored.vector, &stored.filter, &stored.colour, stored.value);
}

// The cosine is at most 1, so the full emission serves as the bound. Records of the SunLight are
// read through this cast as well, so direction and emission must keep their places at the start of
// the struct.
int dirLightColorBound(void *K, const box3 *, color *out) {
  *out = static_cast<const dirLight *>(K)->emission;
  return 1;
}

unsigned dirLightMemSize(void) { return poolMemSize(&records); }

void dirLightUnregister(void) { poolFreeAll(&records); }

void dirLightRegister(void) {
  kindcommon::registerPool(&records, &registered, sizeof(dirLight), 16);
}

lightKind dirLightKind(void) {
  // Starts zeroed, so a field not assigned below is zero or null.
  lightKind row{};
  row.name = "DirLight";
  row.letter = 'd';
  row.registerKind = dirLightRegister;
  row.records = &records;
  row.kind = &dirLightClass;
  row.create = createRow;
  row.read = readRow;
  row.write = writeRow;
  return row;
}

light *solCreateDirLight(uint16_t flags, const vec3 *direction, const color *filter,
                         const color *colour, float value, layer *onLayer) {
  // A null from the set-up is passed straight on, and the call then returns null.
  return createListed(dirLightSetup(direction, filter, colour, value), &dirLightClass, flags,
                       onLayer);
}

int solGetDirLightParams(const light *l, uint16_t *flags, vec3 *direction, color *filter,
                         color *colour, float *value) {
  // The kind is compared first, since the cast of the record below is valid only for this kind.
  if (!l || l->kind != &dirLightClass) return 0;
  if (flags) *flags = l->flags;
  return dirLightGetParams(static_cast<const dirLight *>(l->record), direction, filter, colour,
                           value);
}
