// The SunLight kind: preparation from the natural light, its operations,
// the jittered rays of soft shadows and its file records.
#include "sunlight.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

#include "dirlight.h"
#include "geompi.h"
#include "geomvec.h"
#include "lightkindcommon.h"
#include "natlight.h"
#include "natvisibility.h"
#include "occlquery.h"
#include "pool.h"
#include "procparams.h"
#include "qvmessage.h"
#include "random.h"
#include "ray.h"
#include "shootstate.h"
#include "surflist.h"
#include "vecops.h"

using namespace kindcommon;
using qvgeom::add;
using qvgeom::cross;
using qvgeom::dot;
using qvgeom::scale;

static_assert(offsetof(sunLight, colour) == offsetof(dirLight, emission),
              "the DirLight's colour bound reads the sun's colour");

namespace {

// The sun's angular radius in radians.
constexpr float kSunRadius = 0.004652406417112299f;
constexpr int kSoftRays = 9;
constexpr float kSoftWeight = 0.11111111f;
constexpr float kTwoPi = 2.0f * qvgeom::kPiF;

pool records;
bool registered = false;
// The current receiver carries vertex normals: slot 14 faces each vertex anew.
// Per receiver, set by slot 9 on the thread shooting it.
thread_local bool perVertex = false;
thread_local bool facing = false;
thread_local color receiverColour{0, 0, 0};  // colour x (receiver normal . direction)
vec3 jitterU{0, 0, 0}, jitterV{0, 0, 0};
int jitterCounter = 0;  // never reset, so that successive points turn the pattern on
bool softShadows = true;
color cachedPower{0, 0, 0};
uint32_t cachedPowerCount = 0;  // the change counter starts at 1: stale at first

sunLight *rec(void *K) { return static_cast<sunLight *>(K); }

// A sun below the horizon lights nothing directly, whatever illuminance an
// override gives it: the ground between would take it all.
void sunColour(color *out) {
  const naturalLight *nl = natLightGet();
  colorScale(out, &nl->sunColor, nl->sunDirection.z < 0.0f ? 0.0f : nl->directNormalIlluminance);
}

// U and V span the sun's disc around d, each a sun radius long.
void jitterBasis(const vec3 &d) {
  vec3 u = std::fabs(d.x - d.y) >= 0.1f ? vec3{d.y, d.x, d.z} : vec3{1.0f, d.y, d.z};
  vec3 v = cross(d, u);
  // A sun on the horizon along a diagonal makes the first choice parallel to it.
  if (!geomVec3Normalize(&v)) {
    u = vec3{0, 0, 1};
    v = cross(d, u);
    geomVec3Normalize(&v);
  }
  u = cross(v, d);
  geomVec3Normalize(&u);
  jitterU = scale(u, kSunRadius);
  jitterV = scale(v, kSunRadius);
}

// One direction in the next of nine sectors of a circle of 0.7071 sun
// radii around the sun's centre, at a random angle within the sector.
vec3 jittered(const vec3 &d) {
  const float r = static_cast<float>(randomNext()) / 32768.0f;
  const float theta = (static_cast<float>(jitterCounter) + r) * kTwoPi / kSoftRays;
  jitterCounter = (jitterCounter + 1) % kSoftRays;
  return add(d, scale(add(scale(jitterU, std::cos(theta)), scale(jitterV, std::sin(theta))),
                      0.7071f));
}

void face(const sunLight *s, const vec3 &normal) {
  const float c = dot(normal, s->direction);
  if (c > 0.0f) {
    facing = true;
    colorScale(&receiverColour, &s->colour, c);
  } else {
    facing = false;
    colorSetGray(&receiverColour, 0.0f);
  }
}

bool unshadowed(int noShadows) { return noShadows || solGetVisibilityMode() == 2; }

// Without shadow rays the interior still sees the sun only through a window.
bool entersWithoutShadows(const vec3 &point, const sunLight *s, solSurface *receiver) {
  if (natLightIsExterior()) return true;
  ray r{};
  rayInit(&r, &point, &s->direction, 1, receiver);
  return rayHitsWindow(&r) != 0;
}

// ---- Slots ----

const char *typeName() { return "SunLight"; }

void *copy(void *K) { return K ? sunLightAlloc() : nullptr; }

int prepare(void *K) {
  sunLight *s = rec(K);
  s->direction = natLightGet()->sunDirection;
  sunColour(&s->colour);
  jitterBasis(s->direction);
  return 1;
}

void freeRecord(void *K) { poolFree(&records, K); }

void power(void *, color *out) {
  if (cachedPowerCount != natLightChangeCount()) {
    sunColour(&cachedPower);
    cachedPowerCount = natLightChangeCount();
  }
  const vec3 toSun = natLightGet()->sunDirection;
  // Inside, the sun enters through the windows that face it from outside.
  const vec3 away = scale(toSun, -1.0f);
  const float area = natLightIsExterior() ? surfListProjectedArea(&toSun, 0)
                                          : surfListProjectedArea(&away, 1);
  colorScale(out, &cachedPower, area);
}

void exitance(void *, color *out) { colorSetGray(out, 0.0f); }

void position(void *, vec3 *out) { *out = scale(natLightGet()->sunDirection, FLT_MAX); }

void directionFrom(void *, const vec3 *, vec3 *out) { *out = natLightGet()->sunDirection; }

void receiverSetup(void *K, solSurface *receiver, int) {
  perVertex = (receiver->flags & SURF_NORMALS) != 0;
  if (!perVertex) face(rec(K), receiver->normal);
}

int isOn(void *) { return natLightIsOn(); }

int cannotReach(void *K, solSurface *receiver) {
  return dot(rec(K)->direction, receiver->normal) <= 0.0f;
}

void growBox(void *K, const box3 *box, box3 *out) {
  const vec3 travel = scale(rec(K)->direction, -1.0f);
  geomBoxSweep(out, box, &travel);
}

// ---- Registry row ----

light *createRow(void *K) { return sunLightCreate(rec(K)); }
void *readRow(FILE *stream, uint16_t *flags) { return sunLightRead(stream, flags); }
int writeRow(FILE *stream, void *K, uint16_t flags) { return sunLightWrite(stream, rec(K), flags); }

}  // namespace

const lightClass sunLightClass = {
    .typeName = typeName,
    .copy = copy,
    .prepare = prepare,
    .finish = noOp,
    .freeRecord = freeRecord,
    .power = power,
    .exitance = exitance,
    .position = position,
    .directionFrom = directionFrom,
    .receiverSetup = receiverSetup,
    .saved = alwaysTrue,
    .natural = alwaysTrue,
    .isOn = isOn,
    .irradianceAt = sunLightIllumination,
    .irradianceAtVertex = sunLightIlluminationSharp,
    .boundForBox = dirLightColorBound,
    .cannotReach = cannotReach,
    .cullsBox = alwaysFalse,
    .growBox = growBox,
    .outline = alwaysFalse,
    .litInParallel = alwaysTrue,
};

int sunLightIlluminationSharp(void *K, shooterPair *, const elementVertex *vertex, int noShadows,
                              color *out) {
  sunLight *s = rec(K);
  shootReceiver *receiver = shootCurrentReceiver();
  if (perVertex && receiver->normal) face(s, *receiver->normal);
  colorSetGray(out, 0.0f);
  if (!facing) return 0;
  const vec3 &point = vertex->position;
  if (unshadowed(noShadows)) {
    if (!entersWithoutShadows(point, s, receiver->surface)) return 0;
    *out = receiverColour;
    return 1;
  }
  color transmitted;
  if (!(sunVisibility(&point, receiver->surface, &s->direction, &transmitted) > 0.0f)) return 0;
  colorMultiply(out, &receiverColour, &transmitted);
  return 1;
}

int sunLightIllumination(void *K, shooterPair *, const vec3 *point, int noShadows, color *out) {
  sunLight *s = rec(K);
  shootReceiver *receiver = shootCurrentReceiver();
  colorSetGray(out, 0.0f);
  if (!receiver->normal) return 0;
  const float c = dot(*receiver->normal, s->direction);
  if (!(c > 0.0f)) return 0;
  if (unshadowed(noShadows)) {
    if (!entersWithoutShadows(*point, s, receiver->surface)) return 0;
    colorScale(out, &s->colour, c);
    return 1;
  }
  color transmitted;
  if (!softShadows) {
    if (!(sunVisibility(point, receiver->surface, &s->direction, &transmitted) > 0.0f)) return 0;
    colorMultiplyScale(out, &s->colour, &transmitted, c);
    return 1;
  }
  color sum{0, 0, 0};
  bool through = false;
  for (int i = 0; i < kSoftRays; ++i) {
    const vec3 d = jittered(s->direction);
    if (sunVisibility(point, receiver->surface, &d, &transmitted) > 0.0f) {
      colorAddScaled(&sum, &sum, &transmitted, kSoftWeight);
      through = true;
    }
  }
  if (!through) return 0;
  colorMultiplyScale(out, &s->colour, &sum, c);
  return 1;
}

sunLight *sunLightAlloc(void) {
  auto *s = records.elementSize ? static_cast<sunLight *>(poolAlloc(&records)) : nullptr;
  if (!s) {
    messageSetLastError("qvmsg", 12840);
    return nullptr;
  }
  *s = sunLight{};
  return s;
}

light *sunLightCreate(sunLight *record) {
  light *l = lightNew(record, &sunLightClass);
  if (l) l->flags |= natLightGetSunFlags();
  return l;
}

int sunLightWrite(FILE *stream, const sunLight *, uint16_t flags) {
  unsigned char b[SUN_LIGHT_RECORD_SIZE] = {};
  be::putU16(b + 4, flags);
  return writeBytes(stream, b, sizeof b);
}

sunLight *sunLightRead(FILE *stream, uint16_t *flags) {
  unsigned char b[SUN_LIGHT_OLD_RECORD_SIZE];
  const bool old = lightFileVersion() < 7;
  if (!readBytes(stream, b, old ? SUN_LIGHT_OLD_RECORD_SIZE : SUN_LIGHT_RECORD_SIZE))
    return nullptr;
  sunLight *s = sunLightAlloc();
  if (s && flags) *flags = be::getU16(b + (old ? 24 : 4));
  return s;
}

void sunLightSetSoftShadows(int on) { softShadows = on != 0; }

void sunLightRegister(void) {
  kindcommon::registerPool(&records, &registered, sizeof(sunLight), 8);
}

void sunLightUnregister(void) { poolFreeAll(&records); }

unsigned sunLightMemSize(void) { return poolMemSize(&records); }

lightKind sunLightKind(void) {
  lightKind row{};
  row.name = "SunLight";
  row.letter = 'u';
  row.registerKind = sunLightRegister;
  row.records = &records;
  row.kind = &sunLightClass;
  row.create = createRow;
  row.read = readRow;
  row.write = writeRow;
  return row;
}
