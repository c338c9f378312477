// The SkyLight kind: the sky object built at prepare, the receiver's
// irradiance and frame, its operations and its file records.
#include "skylight.h"

#include <cfloat>
#include <cmath>

#include "byteorder.h"
#include "geomvec.h"
#include "lightkindcommon.h"
#include "natlight.h"
#include "natvisibility.h"
#include "pool.h"
#include "procparams.h"
#include "qvmessage.h"
#include "shootstate.h"
#include "surflist.h"
#include "vecops.h"

using namespace kindcommon;
using qvgeom::axis;
using qvgeom::cross;
using qvgeom::scale;

namespace {

// Bits of the stored flags that the current natural light decides.
constexpr uint16_t kNaturalSkyBits = 0x0700;
// Half the largest float: the sky encloses everything.
constexpr float kSkyExtent = 1.7014117e38f;
// The sky flag that leaves shadow rays out.
constexpr uint16_t kSkyCastsNoShadows = 0x0200;

// Its element size is 0 until registration, which skyLightAlloc takes as a reason to refuse.
pool records;
bool registered = false;
color cachedPower{0, 0, 0};
uint32_t cachedPowerCount = 0;  // the change counter starts at 1: stale at first

// Per receiver, set by slot 9 on the thread shooting it: the sky irradiance
// on its plane, and its tangent, second tangent and normal.
thread_local float receiverIrradiance = 0.0f;
// Filled only when shadow rays will be cast; otherwise it keeps an earlier receiver's frame, which
// contribution then does not read.
thread_local vec3 receiverFrame[3];

skyLight *rec(void *K) { return static_cast<skyLight *>(K); }

// Without a sky object, before prepare or after finish, the irradiance is 0 and the light adds
// nothing.
float irradianceFor(const skyLight *s, const vec3 &normal) {
  return s->model ? skyIrradianceSamples(s->model, &normal) : 0.0f;
}

int contribution(const skyLight *s, float irradiance, const vec3 frame[3], const vec3 &point,
                 int noShadows, color *out) {
  colorSetGray(out, 0.0f);
  // Written as a negated comparison so that not a number is also turned away, with black as the
  // result.
  if (!(irradiance > 0.0f)) return 0;
  if (noShadows || solGetVisibilityMode() == 2) {
    colorScale(out, &s->skyColour, irradiance);
    return 1;
  }
  color transmitted;
  // The returned fraction serves only as a test for zero. The transmitted colour is already
  // averaged over blocked rays too: 50 white rays out of 100 give 0.5, and multiplying by the
  // fraction again would darken the point twice.
  if (!(skyVisibility(&point, frame, shootCurrentReceiver()->surface, &transmitted) > 0.0f))
    return 0;
  colorMultiplyScale(out, &s->skyColour, &transmitted, irradiance);
  return 1;
}

// ---- Slots ----

const char *typeName() { return "SkyLight"; }

// The copy starts empty, without sharing the sky object: each record frees its own, so a shared
// one would be freed twice. The copy needs its own prepare.
void *copy(void *K) { return K ? skyLightAlloc() : nullptr; }

int prepare(void *K) {
  skyLight *s = rec(K);
  // A second prepare without finish must not lose the first object.
  skyFree(s->model);
  s->model = skyCreate(natLightGet());
  s->skyColour = natLightGet()->skyColor;
  if (s->model) return 1;
  messageSetLastError("qvmsg", 12840);
  return 0;
}

// Clearing the pointer makes a repeated call harmless to the record, which freeRecord relies on
// when finish has already run.
void finish(void *K) {
  skyLight *s = rec(K);
  skyFree(s->model);
  s->model = nullptr;
}

void freeRecord(void *K) {
  finish(K);
  poolFree(&records, K);
}

// The cache holds power per unit area and is refreshed when the natural light's change counter
// moves. The area is read on each call: all surfaces in exterior mode, windows alone in interior
// mode.
void power(void *, color *out) {
  if (cachedPowerCount != natLightChangeCount()) {
    const naturalLight *nl = natLightGet();
    colorScale(&cachedPower, &nl->skyColor, nl->skyHorizontalIlluminance);
    cachedPowerCount = natLightChangeCount();
  }
  const float area = natLightIsExterior() ? surfListTotalArea() : surfListWindowArea();
  colorScale(out, &cachedPower, area);
}

void exitance(void *, color *out) { colorSetGray(out, 0.0f); }

void position(void *, vec3 *out) { *out = scale(natLightGet()->sunDirection, FLT_MAX); }

void directionFrom(void *, const vec3 *, vec3 *out) { *out = natLightGet()->sunDirection; }

// Must run on the thread that then calls irradianceAtVertex, and with the same noShadows, since
// the results are kept per thread and the frame is skipped when no rays are needed.
void receiverSetup(void *K, solSurface *receiver, int noShadows) {
  receiverIrradiance = irradianceFor(rec(K), receiver->normal);
  if (!noShadows && solGetVisibilityMode() != 2)
    skyLightFrame(&receiver->normal, receiver->axis, receiverFrame);
}

int isOn(void *) { return natLightIsOn() && natLightIsExterior(); }

int irradianceAt(void *K, shooterPair *, const vec3 *point, int noShadows, color *out) {
  const skyLight *s = rec(K);
  const vec3 *normal = shootCurrentReceiver()->normal;
  if (!normal) {
    colorSetGray(out, 0.0f);
    return 0;
  }
  vec3 frame[3];
  skyLightFrame(normal, geomVec3DominantAxis(normal), frame);
  return contribution(s, irradianceFor(s, *normal), frame, *point, noShadows, out);
}

// A surface with vertex normals gets irradiance and frame for the current normal; other vertices
// reuse what receiverSetup stored for the whole plane.
int irradianceAtVertex(void *K, shooterPair *, const elementVertex *vertex, int noShadows,
                       color *out) {
  const skyLight *s = rec(K);
  const shootReceiver *receiver = shootCurrentReceiver();
  if (receiver->surface && (receiver->surface->flags & SURF_NORMALS) && receiver->normal) {
    vec3 frame[3];
    skyLightFrame(receiver->normal, receiver->surface->axis, frame);
    return contribution(s, irradianceFor(s, *receiver->normal), frame, vertex->position,
                        noShadows, out);
  }
  return contribution(s, receiverIrradiance, receiverFrame, vertex->position, noShadows, out);
}

int boundForBox(void *, const box3 *, color *out) {
  colorSetGray(out, 0.0f);
  return 0;
}

void growBox(void *, const box3 *box, box3 *out) {
  const vec3 low{-kSkyExtent, -kSkyExtent, -kSkyExtent};
  const vec3 high{kSkyExtent, kSkyExtent, kSkyExtent};
  // The second call must start from out, not box, or the low corner would be lost. With half the
  // largest float on each side, the width of the box remains finite.
  geomBoxAddPoint(out, box, &low);
  geomBoxAddPoint(out, out, &high);
}

// ---- Registry row ----

light *createRow(void *K) { return skyLightCreate(rec(K)); }
void *readRow(FILE *stream, uint16_t *flags) { return skyLightRead(stream, flags); }
int writeRow(FILE *stream, void *K, uint16_t flags) { return skyLightWrite(stream, rec(K), flags); }

// The sky's shadow rays turn by the shared random sequence, which must be
// drawn in receiver order.
int litInParallel(const light *l) { return !skyLightDrawsRandom(l); }

}  // namespace

const lightClass skyLightClass = {
    .typeName = typeName,
    .copy = copy,
    .prepare = prepare,
    .finish = finish,
    .freeRecord = freeRecord,
    .power = power,
    .exitance = exitance,
    .position = position,
    .directionFrom = directionFrom,
    .receiverSetup = receiverSetup,
    .saved = alwaysTrue,
    .natural = alwaysTrue,
    .isOn = isOn,
    .irradianceAt = irradianceAt,
    .irradianceAtVertex = irradianceAtVertex,
    .boundForBox = boundForBox,
    .cannotReach = alwaysFalse,
    .cullsBox = alwaysFalse,
    .growBox = growBox,
    .outline = alwaysFalse,
    .litInParallel = litInParallel,
};

// The tangent lies in the plane of axes k and j, as (-n[j], n[k]) / h, which is perpendicular to
// the normal. For (0, 0, 1) and k = 2 it is (0, 1, 0), and the second tangent is (-1, 0, 0). The
// normal must have unit length for the frame to be orthonormal.
void skyLightFrame(const vec3 *normal, int k, vec3 frame[3]) {
  const vec3 &n = *normal;
  int j = (k + 2) % 3;
  float h = std::sqrt(axis(n, k) * axis(n, k) + axis(n, j) * axis(n, j));
  // A vertex normal may lie across its surface's dominant axis.
  if (!(h > 0.0f)) {
    // For normal (1, 0, 0) and k = 2, both components used are 0 and the division would fail. The
    // dominant axis 0 gives h = 1.
    k = geomVec3DominantAxis(normal);
    j = (k + 2) % 3;
    h = std::sqrt(axis(n, k) * axis(n, k) + axis(n, j) * axis(n, j));
  }
  vec3 t{0, 0, 0};
  axis(t, k) = -axis(n, j) / h;
  axis(t, j) = axis(n, k) / h;
  frame[0] = t;
  frame[1] = cross(n, t);
  frame[2] = n;
}

skyLight *skyLightAlloc(void) {
  auto *s = records.elementSize ? static_cast<skyLight *>(poolAlloc(&records)) : nullptr;
  if (!s) {
    messageSetLastError("qvmsg", 12840);
    return nullptr;
  }
  *s = skyLight{};
  return s;
}

// Must agree with the conditions under which contribution and skyVisibility reach the random draw;
// litInParallel depends on the answer to keep the sequence in receiver order.
int skyLightDrawsRandom(const light *l) {
  if (!l || (l->flags & LIGHT_NO_SHADOWS) || solGetVisibilityMode() == 2) return 0;
  return (natLightGetSkyFlags() & kSkyCastsNoShadows) ? 0 : 1;
}

// On null the record still belongs to the caller, who has to free it.
light *skyLightCreate(skyLight *record) {
  light *l = lightNew(record, &skyLightClass);
  if (l) l->flags |= natLightGetSkyFlags();
  return l;
}

int skyLightWrite(FILE *stream, const skyLight *, uint16_t flags) {
  unsigned char b[SKY_LIGHT_RECORD_SIZE];
  be::putU16(b, flags);
  return writeBytes(stream, b, sizeof b);
}

// Files before version 7 hold a longer record with the flags at byte 240 instead of 0, so the
// buffer is sized for the longer one.
skyLight *skyLightRead(FILE *stream, uint16_t *flags) {
  unsigned char b[SKY_LIGHT_OLD_RECORD_SIZE];
  const bool old = lightFileVersion() < 7;
  if (!readBytes(stream, b, old ? SKY_LIGHT_OLD_RECORD_SIZE : SKY_LIGHT_RECORD_SIZE))
    return nullptr;
  skyLight *s = skyLightAlloc();
  if (s && flags) {
    // The natural light decides the bits in 0x0700 and the file the others: stored 0x0312 with
    // current sky flags 0x0200 gives 0x0212.
    const uint16_t stored = be::getU16(b + (old ? 240 : 0));
    *flags = static_cast<uint16_t>(natLightGetSkyFlags() | (stored & ~kNaturalSkyBits));
  }
  return s;
}

void skyLightRegister(void) {
  kindcommon::registerPool(&records, &registered, sizeof(skyLight), 8);
}

// Releases the records without calling finish, so sky objects have to be finished beforehand.
void skyLightUnregister(void) { poolFreeAll(&records); }

unsigned skyLightMemSize(void) { return poolMemSize(&records); }

lightKind skyLightKind(void) {
  lightKind row{};
  row.name = "SkyLight";
  row.letter = 'k';
  row.registerKind = skyLightRegister;
  row.records = &records;
  row.kind = &skyLightClass;
  row.create = createRow;
  row.read = readRow;
  row.write = writeRow;
  return row;
}
