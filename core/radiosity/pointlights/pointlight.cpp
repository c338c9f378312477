// The PointLight kind: set-up, its operations, and its file records.
#include "pointlight.h"

#include <cfloat>
#include <cmath>

#include "geompi.h"
#include "geomvec.h"
#include "lidframe.h"
#include "lidrecord.h"
#include "lightkindcommon.h"
#include "lightshadow.h"
#include "pool.h"
#include "qvmessage.h"
#include "shootstate.h"
#include "vecops.h"

using namespace kindcommon;
using qvgeom::dot;
using qvgeom::sub;

namespace {

// Keeps the records of lights that shine from one point with an intensity distribution held in the
// light's own frame, and carries out the operations on them. pointLightSetup gives each record its
// own distribution and derives the main axis, the cone limit and the emission, which the lighting
// and culling operations then read. The file readers turn older layouts, old spot records
// included, into the same kind of record, so nothing after them depends on the file version. The
// records share one pool, which pointLightRegister has to set up before the first light is made.
pool records;
bool registered = false;

constexpr float kHalfPi = qvgeom::kPiF / 2;
// Above every cosine: a two-sided light's cone runs along no surface normal.
constexpr float kNoCone = 1.23456f;
// 1 / (pi x 0.06^2): turns a flux into the exitance of a disc of 6 cm radius.
constexpr float kExitancePerFlux = 88.41941678148665f;
// What a distribution that cannot be copied falls back to.
constexpr float kFallbackCosField = 0.5f;          // 60 degrees
constexpr float kFallbackCosBeam = 0.70710678f;    // 45 degrees

pointLight *rec(void *K) { return static_cast<pointLight *>(K); }

const char *typeName() { return "PointLight"; }

// The emission, axis and cone limit are not passed on; the set-up derives them again from the same
// inputs.
void *copy(void *K) {
  const pointLight *p = rec(K);
  return pointLightSetup(&p->position, &p->filter, &p->colour, &p->distribution, &p->frame);
}

void freeRecord(void *K) {
  // The distribution must go first, while the record that holds it still belongs to this light.
  lidFree(&rec(K)->distribution);
  poolFree(&records, K);
}

void power(void *K, color *out) {
  // The emission holds the colour and the distribution the amount, so the flux is their product.
  colorScale(out, &rec(K)->emission, lidGetFlux(&rec(K)->distribution));
}

void exitance(void *K, color *out) {
  colorScale(out, &rec(K)->emission, lidGetFlux(&rec(K)->distribution) * kExitancePerFlux);
}

void position(void *K, vec3 *out) { *out = rec(K)->position; }

void directionFrom(void *K, const vec3 *point, vec3 *out) {
  *out = sub(rec(K)->position, *point);
  geomVec3Normalize(out);
}

// Returns 1 with the light arriving at the point, or 0 with black. The tests run from cheap to
// costly: distance, facing, distribution, and last the shadow ray.
int irradiance(pointLight *p, shooterPair *pair, const vec3 &point, int noShadows, color *out) {
  // This runs from the light to the point, the direction the distribution is looked up in, so the
  // receiver cosine below needs its sign turned.
  const vec3 d = sub(point, p->position);
  const float distance2 = dot(d, d);
  const float tolerance = geomGetDistanceTol();
  colorSetGray(out, 0.0f);
  // Keeps the divisions by the distance and its square away from zero.
  if (!(distance2 > tolerance * tolerance)) return 0;
  const float cosReceiver = -dot(d, *shootCurrentReceiver()->normal) / std::sqrt(distance2);
  if (!(cosReceiver > 0.0f)) return 0;
  vec3 local;
  // The distribution is defined relative to the light, so the direction is brought into the
  // light's frame before the lookup.
  lidFrameApply(&p->frame, &d, &local);
  const float intensity = lidIntensityAt(&p->distribution, &local);
  if (!(intensity > 0.0f)) return 0;
  color transmitted;
  if (!lightShadowToPoint(&point, &p->position, pair, noShadows, &transmitted)) return 0;
  // Inverse square law: an intensity of 100, a cosine of 0.5 and a distance of 2 give 100 x 0.5 /
  // 4 = 12.5 times the emission.
  colorMultiplyScale(out, &p->emission, &transmitted, intensity * cosReceiver / distance2);
  return 1;
}

int irradianceAt(void *K, shooterPair *pair, const vec3 *point, int noShadows, color *out) {
  return irradiance(rec(K), pair, *point, noShadows, out);
}

int irradianceAtVertex(void *K, shooterPair *pair, const elementVertex *vertex, int noShadows,
                       color *out) {
  return irradiance(rec(K), pair, vertex->position, noShadows, out);
}

// Leaves out the receiver cosine and shadows, which can only lower the result. An intensity of 100
// and a squared box distance of 25 give 4 times the emission.
int boundForBox(void *K, const box3 *box, color *out) {
  const pointLight *p = rec(K);
  const float distance2 = geomBoxPointDistance2(box, &p->position);
  const float intensity = lidGetIntensity(&p->distribution);
  // A box that holds the light has no finite bound.
  colorScale(out, &p->emission, distance2 > 0.0f ? intensity / distance2 : FLT_MAX);
  return 1;
}

// A light on the receiver's plane or behind it cannot light the front. For a one-sided light the
// cone is tested too: a half angle of 30 degrees gives a limit of 0.5, so a main axis less than 60
// degrees from the normal rules the receiver out.
int cannotReach(void *K, solSurface *receiver) {
  const pointLight *p = rec(K);
  if (dot(receiver->normal, p->position) + receiver->offset <= 0.0f) return 1;
  if (!p->oneSided) return 0;
  // Every direction of the cone then runs along the normal, away from the front.
  return dot(p->mainAxis, receiver->normal) > p->coneCosLimit;
}

int cullsBox(void *K, const box3 *box) {
  const pointLight *p = rec(K);
  if (!p->oneSided) return 0;
  // The plane passes through the light at right angles to its main axis; a cone narrower than a
  // hemisphere stays on the forward side.
  return geomBoxPlaneOutside(box, &p->mainAxis, -dot(p->mainAxis, p->position));
}

void growBox(void *K, const box3 *box, box3 *out) { geomBoxAddPoint(out, box, &rec(K)->position); }

// Writes one point, so the caller's array needs room for at least one, and returns that count.
int outline(void *K, vec3 *points) {
  points[0] = rec(K)->position;
  return 1;
}

// The address of this table identifies the kind, which solGetPointLightParams checks before it
// casts a record.
const lightClass pointLightClass = {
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
    .litInParallel = alwaysTrue,
};

// Makes the record from a distribution the reader built, which it then frees.
pointLight *setupFromRead(const vec3 &position, const color &filter, const color &colour,
                          lid &distribution, const lidFrame &frame) {
  pointLight *p = pointLightSetup(&position, &filter, &colour, &distribution, &frame);
  // Freed whether or not the set-up succeeded, as the record holds its own distribution and not
  // this one.
  lidFree(&distribution);
  return p;
}

light *createRow(void *K) { return pointLightCreate(rec(K)); }
void *readRow(FILE *stream, uint16_t *flags) { return pointLightRead(stream, flags); }
void *readSpotRow(FILE *stream, uint16_t *flags) { return pointLightReadSpot(stream, flags); }
int writeRow(FILE *stream, void *K, uint16_t flags) { return pointLightWrite(stream, rec(K), flags); }

}  // namespace

pointLight *pointLightSetup(const vec3 *position, const color *filter, const color *colour,
                            const lid *distribution, const lidFrame *frame) {
  // The element size stays 0 until the pool is registered, so a light made too early fails with
  // the same message as an exhausted pool.
  pointLight *p = records.elementSize ? static_cast<pointLight *>(poolAlloc(&records)) : nullptr;
  if (!p) {
    messageSetLastError("qvmsg", 12840);
    return nullptr;
  }
  p->position = *position;
  if (frame)
    p->frame = *frame;
  else
    lidFrameFromDirection(&p->frame, nullptr);
  // The axis comes from the frame just stored, so changing the frame of a finished record would
  // leave the axis stale.
  lidFrameAxis(&p->frame, &p->mainAxis);
  lidInit(&p->distribution);
  // An isotropic distribution is the default and stays when the caller passes none.
  lidMakeIsotropic(&p->distribution, 1.0f);
  // When the copy fails the light is still made, as a spot with the same flux, so its total output
  // is kept though its shape is lost.
  if (distribution && !lidCopy(&p->distribution, distribution))
    lidMakeSpot(&p->distribution, lidGetFlux(distribution), kFallbackCosField, kFallbackCosBeam);
  // Read only now that the distribution is final, since the copy or the fallback above may have
  // changed the angle.
  const float halfAngle = lidGetHalfAngle(&p->distribution);
  p->oneSided = halfAngle < kHalfPi;
  // The cosine of what is left to 90 degrees, which is the sine of the half angle: 45 degrees give
  // about 0.707.
  p->coneCosLimit = p->oneSided ? std::cos(kHalfPi - halfAngle) : kNoCone;
  // Lighting uses only this combined colour. The filter and colour are kept beside it because the
  // file record and pointLightGetParams need them apart.
  colorScaleToLuminance(&p->emission, filter, colour, 1.0f);
  p->filter = *filter;
  p->colour = *colour;
  return p;
}

light *pointLightCreate(pointLight *record) { return lightNew(record, &pointLightClass); }

int pointLightGetParams(const pointLight *record, vec3 *position, vec3 *target, color *filter,
                        color *colour, const lid **distribution, lidFrame *frame) {
  if (!record) return 0;
  if (position) *position = record->position;
  // The target is not stored; this is a point on the main axis ahead of the light, so it need not
  // be the point the light was first aimed at.
  if (target) *target = qvgeom::add(record->position, record->mainAxis);
  if (filter) *filter = record->filter;
  if (colour) *colour = record->colour;
  // Points into the record, which keeps ownership: do not free it, or use it after the light is
  // gone.
  if (distribution) *distribution = &record->distribution;
  if (frame) *frame = record->frame;
  return 1;
}

int pointLightWrite(FILE *stream, const pointLight *record, uint16_t flags) {
  // Bytes 36 to 39 and 42 to 47 hold no field; the zero fill gives them a fixed value in the file.
  unsigned char b[POINT_LIGHT_RECORD_SIZE] = {};
  putVec3(b, record->position);
  putColor(b + 12, record->filter);
  putColor(b + 24, record->colour);
  be::putU16(b + 40, flags);
  for (int i = 0; i < 9; ++i) be::putF64(b + 48 + 8 * i, record->frame.m[i]);
  if (!writeBytes(stream, b, sizeof b)) return 0;
  // The distribution follows the fixed part directly, and pointLightRead takes them in the same
  // order. A failure here leaves the fixed part already written to the stream.
  if (!lidBinaryWrite(&record->distribution, stream)) {
    messageSetLastError("qvmsg", 12843);
    return 0;
  }
  return 1;
}

pointLight *pointLightRead(FILE *stream, uint16_t *flags) {
  const int version = lightFileVersion();
  lid distribution;
  // Initialised before anything can fail, so that lidFree below has a valid distribution to work
  // on.
  lidInit(&distribution);
  lidFrame frame;
  if (version >= 8) {
    unsigned char b[POINT_LIGHT_RECORD_SIZE];
    if (!readBytes(stream, b, sizeof b)) return nullptr;
    if (!lidBinaryRead(&distribution, stream)) {
      // A failed read may have filled part of the distribution, so it is released before leaving.
      lidFree(&distribution);
      return nullptr;
    }
    for (int i = 0; i < 9; ++i) frame.m[i] = static_cast<float>(be::getF64(b + 48 + 8 * i));
    if (flags) *flags = be::getU16(b + 40);
    return setupFromRead(getVec3(b), getColor(b + 12), getColor(b + 24), distribution, frame);
  }
  OldRecord old;
  if (!readOldRecord(stream, version, old)) return nullptr;
  // An isotropic light pointing down with the stored intensity.
  lidFrameFromDirection(&frame, nullptr);
  lidMakeIsotropic(&distribution, 1.0f);
  lidSetIntensity(&distribution, old.value);
  if (flags) *flags = old.flags;
  return setupFromRead(old.vector, old.filter, old.colour, distribution, frame);
}

// Turns an old spot record into a PointLight with a spot distribution. The two layouts share only
// the position and target in the first 24 bytes; the fields after them differ in order and
// meaning.
pointLight *pointLightReadSpot(FILE *stream, uint16_t *flags) {
  const int version = lightFileVersion();
  if (version >= 8) {
    // From version 8 on, spots are saved as 'p' records, so an 's' in such a file is an error.
    messageSetLastError("qvmsg", 12845, static_cast<int>('s'));
    return nullptr;
  }
  unsigned char b[76];
  float cosField, cosBeam, intensity;
  color filter, colour;
  // Stays 0 for versions 1 and 2, whose records end before the flags.
  uint16_t stored = 0;
  if (version == 7) {
    if (!readBytes(stream, b, 68)) return nullptr;
    cosField = be::getF32(b + 24);
    cosBeam = be::getF32(b + 28);
    filter = getColor(b + 32);
    colour = getColor(b + 44);
    intensity = be::getF32(b + 56);
    stored = be::getU16(b + 64);
  } else {
    // Half angles and intensity as products of two factors; colour before filter.
    if (!readBytes(stream, b, version <= 2 ? 72 : 76)) return nullptr;
    // Version 7 stores cosines, older versions angles, so these are converted: factors 0.5 and 1
    // give 0.5 radians, a cosine of about 0.878.
    cosField = std::cos(be::getF32(b + 24) * be::getF32(b + 28));
    cosBeam = std::cos(be::getF32(b + 32) * be::getF32(b + 36));
    colour = getColor(b + 40);
    filter = getColor(b + 52);
    intensity = be::getF32(b + 64) * be::getF32(b + 68);
    if (version > 2) stored = be::getU16(b + 72);
  }
  const vec3 position = getVec3(b);
  // The record stores a target point, and the frame needs a direction, so the position is
  // subtracted.
  const vec3 aim = sub(getVec3(b + 12), position);
  lidFrame frame;
  lidFrameFromDirection(&frame, &aim);
  lid distribution;
  lidInit(&distribution);
  // Made with a flux of 1 for its shape only; the file holds an intensity, which the next call
  // sets.
  lidMakeSpot(&distribution, 1.0f, cosField, cosBeam);
  lidSetIntensity(&distribution, intensity);
  if (flags) *flags = stored;
  return setupFromRead(position, filter, colour, distribution, frame);
}

unsigned pointLightMemSize(void) { return poolMemSize(&records); }

void pointLightUnregister(void) { poolFreeAll(&records); }

void pointLightRegister(void) {
  kindcommon::registerPool(&records, &registered, sizeof(pointLight), 16);
}

lightKind pointLightKind(void) {
  lightKind row{};
  row.name = "PointLight";
  row.letter = 'p';
  // Lets the registry send old 's' records to this kind through readOld, while new ones are
  // written under 'p'.
  row.oldLetter = 's';
  row.registerKind = pointLightRegister;
  row.records = &records;
  row.kind = &pointLightClass;
  row.create = createRow;
  row.read = readRow;
  row.readOld = readSpotRow;
  row.write = writeRow;
  return row;
}

light *solCreatePointLight(uint16_t flags, const vec3 *position, const color *filter,
                           const color *colour, const lid *distribution, const lidFrame *frame,
                           layer *onLayer) {
  pointLight *p = pointLightSetup(position, filter, colour, distribution, frame);
  return createListed(p, &pointLightClass, flags, onLayer);
}

int solGetPointLightParams(const light *l, uint16_t *flags, vec3 *position, vec3 *target,
                           color *filter, color *colour, const lid **distribution,
                           lidFrame *frame) {
  // The kind must match before the cast below, because the record pointer itself carries no type.
  if (!l || l->kind != &pointLightClass) return 0;
  if (flags) *flags = l->flags;
  return pointLightGetParams(static_cast<const pointLight *>(l->record), position, target, filter,
                             colour, distribution, frame);
}
