// The GLLight kind: set-up, its operations, and its file record.
#include "gllight.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "geompi.h"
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
using qvgeom::sub;

namespace {

// Keeps the records of lights described by OpenGL light parameters and carries out the operations
// on them through one table of functions. Every new record comes from glLightSetup: creation,
// copying and file reading all pass through it, so the operations rely on its limited values and
// precomputed cone cosines without testing them again. When directional is set, the position field
// holds the direction of travel, so code that uses it as a place must branch on that flag first.
// The records share one pool, which glLightRegister has to set up before the first light is made.
pool records;
bool registered = false;

using qvgeom::kPiF;
constexpr float kHalfPi = kPiF / 2;
constexpr float kMaxExponent = 128.0f;
// Above every cosine: a two-sided light's cone runs along no surface normal.
constexpr float kNoCone = 1.23456f;
// 1 / (pi x 0.06^2): turns a flux into the exitance of a disc of 6 cm radius.
constexpr float kExitancePerFlux = 88.41941678148665f;

glLight *rec(void *K) { return static_cast<glLight *>(K); }

const char *typeName() { return "GLLight"; }

// Running stored values through the set-up again leaves them as they are: they already lie within
// the limits, a cut-off of pi is above pi/2 and becomes pi again, and unitVector keeps a unit
// vector bit for bit.
void *copy(void *K) {
  const glLight *g = rec(K);
  return glLightSetup(g->directional, &g->colour, &g->position, &g->spotDirection,
                      g->spotExponent, g->cutoff, g->constantAttenuation, g->linearAttenuation,
                      g->quadraticAttenuation);
}

void freeRecord(void *K) { poolFree(&records, K); }

void power(void *K, color *out) {
  const glLight *g = rec(K);
  if (g->directional) {
    // Parallel light has no flux of its own, so its irradiance is taken over a sixth of the
    // scene's area, one face of a cube with that total area: 600 square units give 100 times the
    // colour.
    colorScale(out, &g->colour, surfListTotalArea() / 6.0f);
    return;
  }
  // Without a cone the spot factor is 1 in every direction: the whole sphere.
  if (g->cutoffCos < 0.0f) {
    colorScale(out, &g->colour, 4.0f * kPiF);
    return;
  }
  // Integral of cos^n over the cone's solid angle, with n1 = n + 1. For exponent 1 and a 60 degree
  // cut-off it is (1 - 0.25) x 2 pi / 2 = 0.75 pi, about 2.36 times the colour.
  const float n1 = g->spotExponent + 1.0f;
  colorScale(out, &g->colour, (1.0f - std::pow(g->cutoffCos, n1)) * 2.0f * kPiF / n1);
}

void exitance(void *K, color *out) {
  power(K, out);
  // Scales in place: out already holds the power and is both source and result.
  colorScale(out, out, kExitancePerFlux);
}

void position(void *K, vec3 *out) {
  const glLight *g = rec(K);
  *out = g->directional ? scale(g->position, -FLT_MAX) : g->position;
}

// Gives the direction from the point toward the light. For a directional light it is the reversed
// travel direction, the same at every point.
void directionFrom(void *K, const vec3 *point, vec3 *out) {
  const glLight *g = rec(K);
  if (g->directional) {
    *out = scale(g->position, -1.0f);
    return;
  }
  *out = sub(g->position, *point);
  geomVec3Normalize(out);
}

// A light without any attenuation is not attenuated (the divisor would be 0).
float attenuation(const glLight *g, float distance, float distance2) {
  // With constant 1, linear 0 and quadratic 0.25, a distance of 2 gives 1 + 0 + 1 = 2, which
  // halves the light. As no term is negative, the sum is 0 only when nothing contributes.
  const float a = g->constantAttenuation + g->linearAttenuation * distance +
                  g->quadraticAttenuation * distance2;
  return a > 0.0f ? a : 1.0f;
}

// Returns 1 with the light arriving at the point, or 0 with black. The cheap geometric tests come
// first and the shadow ray last, so no ray is cast for a point that faces away or lies outside the
// cone.
int irradiance(glLight *g, shooterPair *pair, const vec3 &point, int noShadows, color *out) {
  // The normal is that of the current receiver, which must therefore be set before this is called.
  const vec3 &normal = *shootCurrentReceiver()->normal;
  // Black from the start, so each early return below leaves a defined result.
  colorSetGray(out, 0.0f);
  color transmitted;
  if (g->directional) {
    // The position field is the direction of travel here, so light meeting the front of the
    // surface has a negative dot product, and the sign is turned.
    const float cosine = -dot(g->position, normal);
    if (!(cosine > 0.0f)) return 0;
    const vec3 towardLight = scale(g->position, -1.0f);
    if (!lightShadowToInfinity(&point, &towardLight, pair, noShadows, &transmitted)) return 0;
    colorMultiplyScale(out, &g->colour, &transmitted, cosine);
    return 1;
  }
  const vec3 d = sub(g->position, point);
  const float distance2 = dot(d, d);
  const float tolerance = geomGetDistanceTol();
  // Keeps the divisions by distance below away from zero; a point within the tolerance of the
  // light gets nothing.
  if (!(distance2 > tolerance * tolerance)) return 0;
  const float distance = std::sqrt(distance2);
  const float cosReceiver = dot(d, normal) / distance;
  if (!(cosReceiver > 0.0f)) return 0;
  float spot = 1.0f;
  // A negative cutoffCos marks a light without a cone, whose spot exponent is then ignored.
  if (g->cutoffCos >= 0.0f) {
    const float c = -dot(d, g->spotDirection) / distance;
    // The cone edge itself is dark. As cutoffCos is at least 0 here, pow only sees a positive
    // base. With a 60 degree cut-off and exponent 2, a cosine of 0.8 gives 0.64 and one of 0.4
    // gives 0.
    spot = c <= g->cutoffCos ? 0.0f : std::pow(c, g->spotExponent);
  }
  if (!(spot > 0.0f)) return 0;
  if (!lightShadowToPoint(&point, &g->position, pair, noShadows, &transmitted)) return 0;
  // Distance weakens the light only through the attenuation terms; there is no inverse square
  // unless the quadratic term supplies it.
  colorMultiplyScale(out, &g->colour, &transmitted,
                     spot / attenuation(g, distance, distance2) * cosReceiver);
  return 1;
}

int irradianceAt(void *K, shooterPair *pair, const vec3 *point, int noShadows, color *out) {
  return irradiance(rec(K), pair, *point, noShadows, out);
}

int irradianceAtVertex(void *K, shooterPair *pair, const elementVertex *vertex, int noShadows,
                       color *out) {
  return irradiance(rec(K), pair, vertex->position, noShadows, out);
}

// The bound leaves out the receiver cosine, the spot factor and shadows, each of which can only
// lower the result. With constant 1, quadratic 0.25 and a squared box distance of 16, the divisor
// is 1 + 4 = 5 and the bound a fifth of the colour.
int boundForBox(void *K, const box3 *box, color *out) {
  const glLight *g = rec(K);
  if (g->directional) {
    *out = g->colour;
    return 1;
  }
  float a = g->constantAttenuation;
  // The box distance matters only when a term depends on it, and its square root only for the
  // linear one.
  if (g->linearAttenuation > 0.0f || g->quadraticAttenuation > 0.0f) {
    const float distance2 = geomBoxPointDistance2(box, &g->position);
    a += g->quadraticAttenuation * distance2;
    if (g->linearAttenuation > 0.0f) a += g->linearAttenuation * std::sqrt(distance2);
  } else if (a <= 0.0f) {
    a = 1.0f;  // no attenuation at all
  }
  // Only a box at the light with no constant term leaves a = 0: no finite bound.
  colorScale(out, &g->colour, a > 0.0f ? 1.0f / a : FLT_MAX);
  return 1;
}

int cannotReach(void *K, solSurface *receiver) {
  const glLight *g = rec(K);
  // Light travelling along the surface or in the direction of its normal never meets the front
  // side.
  if (g->directional) return dot(g->position, receiver->normal) >= 0.0f;
  // The light lies on the receiver's plane or behind it.
  if (dot(receiver->normal, g->position) + receiver->offset <= 0.0f) return 1;
  if (!g->oneSided) return 0;
  // The limit is the sine of the cut-off. At 30 degrees it is 0.5: a spot direction less than 60
  // degrees from the normal keeps the whole cone within 90 degrees of it, so the cone can only
  // meet the back.
  return dot(g->spotDirection, receiver->normal) > g->coneCosLimit;
}

int cullsBox(void *K, const box3 *box) {
  const glLight *g = rec(K);
  if (g->directional || !g->oneSided) return 0;
  // The plane passes through the light at right angles to the spot direction. A cone narrower than
  // a hemisphere stays on its forward side, which is why lights that are not one-sided returned
  // above.
  return geomBoxPlaneOutside(box, &g->spotDirection, -dot(g->spotDirection, g->position));
}

void growBox(void *K, const box3 *box, box3 *out) {
  const glLight *g = rec(K);
  if (g->directional)
    geomBoxSweep(out, box, &g->position);
  else
    geomBoxAddPoint(out, box, &g->position);
}

int outline(void *K, vec3 *points) {
  const glLight *g = rec(K);
  // A directional light has no place to draw, so it writes no points and returns a count of 0.
  if (g->directional) return 0;
  points[0] = g->position;
  return 1;
}

// The address of this table also identifies the kind: solGetGLLightParams compares it before it
// trusts the type of a record.
const lightClass glLightClass = {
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
    .boundForBox = boundForBox,
    .cannotReach = cannotReach,
    .cullsBox = cullsBox,
    .growBox = growBox,
    .outline = outline,
    .litInParallel = nullptr,  // its receivers one after another
};

light *createRow(void *K) { return glLightCreate(rec(K)); }
void *readRow(FILE *stream, uint16_t *flags) { return glLightRead(stream, flags); }
int writeRow(FILE *stream, void *K, uint16_t flags) { return glLightWrite(stream, rec(K), flags); }

}  // namespace

glLight *glLightSetup(int directional, const color *colour, const vec3 *position,
                      const vec3 *spotDirection, float spotExponent, float cutoff,
                      float constantAttenuation, float linearAttenuation,
                      float quadraticAttenuation) {
  // The element size stays 0 until the pool is registered, so a light made too early fails with
  // the same message as an exhausted pool.
  glLight *g = records.elementSize ? static_cast<glLight *>(poolAlloc(&records)) : nullptr;
  if (!g) {
    messageSetLastError("qvmsg", 12840);
    return nullptr;
  }
  g->directional = directional ? 1 : 0;
  g->colour = *colour;
  if (directional)
    unitVector(&g->position, position);
  else
    g->position = *position;
  g->spotDirection = vec3{0.0f, 0.0f, -1.0f};
  if (spotDirection) unitVector(&g->spotDirection, spotDirection);
  g->spotExponent = std::clamp(spotExponent, 0.0f, kMaxExponent);
  // 1.6 radians, just over pi/2, becomes pi, whose cosine of -1 is the mark for no cone; 0.5 is
  // kept as given.
  g->cutoff = cutoff < 0.0f ? 0.0f : (cutoff > kHalfPi ? kPiF : cutoff);
  g->constantAttenuation = std::max(constantAttenuation, 0.0f);
  g->linearAttenuation = std::max(linearAttenuation, 0.0f);
  g->quadraticAttenuation = std::max(quadraticAttenuation, 0.0f);
  // cos of the float nearest pi/2 is slightly negative, which would make a
  // hemisphere spot shine all round.
  g->cutoffCos = g->cutoff == kHalfPi ? 0.0f : std::cos(g->cutoff);
  // A cut-off of exactly pi/2 gives 0 and is not one-sided: cannotReach and cullsBox skip their
  // cone tests for it, while irradiance still darkens the rear half.
  g->oneSided = g->cutoffCos > 0.0f;
  g->coneCosLimit = g->oneSided ? std::cos(kHalfPi - g->cutoff) : kNoCone;
  return g;
}

light *glLightCreate(glLight *record) { return lightNew(record, &glLightClass); }

int glLightGetParams(const glLight *record, int *directional, color *colour, vec3 *position,
                     vec3 *spotDirection, float *spotExponent, float *cutoff,
                     float *constantAttenuation, float *linearAttenuation,
                     float *quadraticAttenuation) {
  // The values are the limited ones in the record, not those first passed in: a cut-off of 2 comes
  // back as pi, and a directional light returns its unit direction as the position.
  if (!record) return 0;
  if (directional) *directional = record->directional;
  if (colour) *colour = record->colour;
  if (position) *position = record->position;
  if (spotDirection) *spotDirection = record->spotDirection;
  if (spotExponent) *spotExponent = record->spotExponent;
  if (cutoff) *cutoff = record->cutoff;
  if (constantAttenuation) *constantAttenuation = record->constantAttenuation;
  if (linearAttenuation) *linearAttenuation = record->linearAttenuation;
  if (quadraticAttenuation) *quadraticAttenuation = record->quadraticAttenuation;
  return 1;
}

int glLightWrite(FILE *stream, const glLight *record, uint16_t flags) {
  // The offsets must match those in glLightRead, as the bytes are laid out by hand and not copied
  // from the struct.
  unsigned char b[GL_LIGHT_RECORD_SIZE];
  be::putU16(b, flags);
  be::putU16(b + 2, static_cast<uint16_t>(record->directional));
  putColor(b + 4, record->colour);
  putVec3(b + 16, record->position);
  putVec3(b + 28, record->spotDirection);
  be::putF32(b + 40, record->spotExponent);
  be::putF32(b + 44, record->cutoff);
  be::putF32(b + 48, record->constantAttenuation);
  be::putF32(b + 52, record->linearAttenuation);
  be::putF32(b + 56, record->quadraticAttenuation);
  return writeBytes(stream, b, sizeof b);
}

glLight *glLightRead(FILE *stream, uint16_t *flags) {
  unsigned char b[GL_LIGHT_RECORD_SIZE];
  if (!readBytes(stream, b, sizeof b)) return nullptr;
  const color colour = getColor(b + 4);
  const vec3 position = getVec3(b + 16), spotDirection = getVec3(b + 28);
  // The flags are handed out before the set-up runs, so they may be filled in even when the result
  // is null.
  if (flags) *flags = be::getU16(b);
  return glLightSetup(be::getU16(b + 2), &colour, &position, &spotDirection, be::getF32(b + 40),
                      be::getF32(b + 44), be::getF32(b + 48), be::getF32(b + 52),
                      be::getF32(b + 56));
}

unsigned glLightMemSize(void) { return poolMemSize(&records); }

void glLightUnregister(void) { poolFreeAll(&records); }

void glLightRegister(void) {
  // The registered flag lives next to the pool so that the shared helper can tell a first call
  // from a repeated one.
  kindcommon::registerPool(&records, &registered, sizeof(glLight), 16);
}

lightKind glLightKind(void) {
  lightKind row{};
  row.name = "GLLight";
  row.letter = 'g';
  row.registerKind = glLightRegister;
  row.records = &records;
  row.kind = &glLightClass;
  row.create = createRow;
  row.read = readRow;
  row.write = writeRow;
  return row;
}

light *solCreateGLLight(uint16_t flags, int directional, const color *colour,
                        const vec3 *position, const vec3 *spotDirection, float spotExponent,
                        float cutoff, float constantAttenuation, float linearAttenuation,
                        float quadraticAttenuation, layer *onLayer) {
  glLight *g = glLightSetup(directional, colour, position, spotDirection, spotExponent, cutoff,
                            constantAttenuation, linearAttenuation, quadraticAttenuation);
  return createListed(g, &glLightClass, flags, onLayer);
}

int solGetGLLightParams(const light *l, uint16_t *flags, int *directional, color *colour,
                        vec3 *position, vec3 *spotDirection, float *spotExponent, float *cutoff,
                        float *constantAttenuation, float *linearAttenuation,
                        float *quadraticAttenuation) {
  // The kind must match before the cast below, because the record pointer itself carries no type.
  if (!l || l->kind != &glLightClass) return 0;
  if (flags) *flags = l->flags;
  return glLightGetParams(static_cast<const glLight *>(l->record), directional, colour, position,
                          spotDirection, spotExponent, cutoff, constantAttenuation,
                          linearAttenuation, quadraticAttenuation);
}
