// LinearLight records: set-up, parameters, settings, the operation table
// (irradiance in linearlightwalk.cpp), registration and the solution API.
#include "linearlight.h"

#include <cmath>

#include "geomvec.h"
#include "lidframe.h"
#include "lightkindsetup.h"
#include "lightlists.h"
#include "linearlight_private.h"
#include "qvmessage.h"
#include "vecops.h"

using namespace qvgeom;

// Builds records for straight line lights in one pool and exposes them through a table of
// functions that take the record as an untyped pointer. Creation, copying and file reading all go
// through linearLightSetup, so length, direction and emission are derived the same way in each
// case. Registration has to come first, because set-up yields null while the pool has no element
// size. The two settings are process-wide, and the irradiance walk picks them up when it prepares
// a receiver or answers a point query.
pool linearLightRecords;

namespace {

// Exitance divides the flux by the length times 0.06 x pi squared.
constexpr float kTubeArea = 0.5921762508291906f;

float subdivisionThreshold = 10.0f;
// receiverSetup divides this by the receiver's average patch area, while irradianceAt uses it
// unscaled.
float minElementSize = 0.0f;

linearLight *rec(void *K) { return static_cast<linearLight *>(K); }

vec3 midpoint(const linearLight *l) { return scale(add(l->p0, l->p1), 0.5f); }

// ---- Slots ----

const char *typeName() { return "LinearLight"; }

// Runs set-up again from the stored inputs, so the copy owns its own distribution; passing the
// frame keeps the orientation from being aimed afresh. Null when the pool gives no record.
void *copy(void *K) {
  const linearLight *l = rec(K);
  return linearLightSetup(&l->p0, &l->p1, &l->filter, &l->colour, &l->distribution, &l->frame);
}

// The distribution goes first, since it is owned by the record and cannot be reached once the
// record is back in the pool.
void freeRecord(void *K) {
  linearLight *l = rec(K);
  lidFree(&l->distribution);
  poolFree(&linearLightRecords, l);
}

void power(void *K, color *out) {
  const linearLight *l = rec(K);
  colorScale(out, &l->emission, lidGetFlux(&l->distribution));
}

// With white emission, a flux of 3000 and a length of 1.2, the area is about 0.711 and the
// exitance about 4222.
void exitance(void *K, color *out) {
  const linearLight *l = rec(K);
  colorScale(out, &l->emission, lidGetFlux(&l->distribution) / (l->length * kTubeArea));
}

void position(void *K, vec3 *out) { *out = midpoint(rec(K)); }

// The result points from the receiver toward the light: a midpoint of (0, 0, 2) seen from the
// origin gives (0, 0, 1).
void directionFrom(void *K, const vec3 *point, vec3 *out) {
  *out = sub(midpoint(rec(K)), *point);
  geomVec3Normalize(out);
}

// The segment's axis-aligned box contains the segment, so the distance used is never longer than
// the real one. A power of 1000 at distance 5 gives 1000 / 25 = 40.
int boundForBox(void *K, const box3 *box, color *out) {
  const linearLight *l = rec(K);
  box3 segment;
  geomBoxFrom2Points(&segment, &l->p0, &l->p1);
  color powered;
  power(K, &powered);
  colorDivide(out, &powered, geomBoxDistance2(box, &segment));
  return 1;
}

// Testing the two ends is enough because a straight segment with both ends on or behind a plane
// has no point in front. With one end in front it returns 0, and findVisiblePart later cuts the
// segment at the plane.
int cannotReach(void *K, solSurface *receiver) {
  const linearLight *l = rec(K);
  const vec3 &n = receiver->normal;
  return dot(n, l->p0) + receiver->offset <= 0.0f && dot(n, l->p1) + receiver->offset <= 0.0f;
}

void growBox(void *K, const box3 *box, box3 *out) {
  geomBoxAddPoint(out, box, &rec(K)->p0);
  // Starts from out rather than box, otherwise the growth for p0 would be lost.
  geomBoxAddPoint(out, out, &rec(K)->p1);
}

int outline(void *K, vec3 *points) {
  points[0] = rec(K)->p0;
  points[1] = rec(K)->p1;
  return 2;
}

}  // namespace

// The address of this table also identifies the kind: solGetLinearLightParams compares against it.
const lightClass linearLightClass = {
    .typeName = typeName,
    .copy = copy,
    .prepare = alwaysTrue,
    .finish = noOp,
    .freeRecord = freeRecord,
    .power = power,
    .exitance = exitance,
    .position = position,
    .directionFrom = directionFrom,
    .receiverSetup = linearlight::receiverSetup,
    .saved = alwaysTrue,
    .natural = alwaysFalse,
    .isOn = alwaysTrue,
    .irradianceAt = linearlight::irradianceAt,
    .irradianceAtVertex = linearlight::irradianceAtVertex,
    .boundForBox = boundForBox,
    .cannotReach = cannotReach,
    .cullsBox = alwaysFalse,
    .growBox = growBox,
    .outline = outline,
    .litInParallel = alwaysTrue,
};

// ---- Records ----

linearLight *linearLightSetup(const vec3 *p0, const vec3 *p1, const color *filter,
                              const color *colour, const lid *distribution,
                              const lidFrame *frame) {
  auto *l = linearLightRecords.elementSize
                ? static_cast<linearLight *>(poolAlloc(&linearLightRecords))
                : nullptr;
  if (!l) {
    messageSetLastError("qvmsg", 12840);
    return nullptr;
  }
  *l = linearLight{};
  l->p0 = *p0;
  l->p1 = *p1;
  const vec3 along = sub(*p1, *p0);
  l->length = length(along);
  // A segment of no length keeps its zero vector, which avoids dividing by zero; the irradiance
  // walk returns 0 for such a light.
  l->direction = l->length > 0.0f ? scale(along, 1.0f / l->length) : along;
  colorScaleToLuminance(&l->emission, filter, colour, 1.0f);
  lidInit(&l->distribution);
  // Serves as the distribution when none is given. If a copy fails, the fallback below takes the
  // source's flux, so total power survives although the shape is lost.
  lidMakeIsotropic(&l->distribution, 1.0f);
  if (distribution && !lidCopy(&l->distribution, distribution))
    lidMakeIsotropic(&l->distribution, lidGetFlux(distribution));
  if (frame)
    l->frame = *frame;
  else
    lidFrameFromTarget(&l->frame, p0, p1, nullptr, 1);
  // The inputs are kept unscaled because copying and writing need them; emission alone could not
  // give them back.
  l->filter = *filter;
  l->colour = *colour;
  return l;
}

light *linearLightCreate(void *record) { return lightNew(record, &linearLightClass); }

int linearLightGetParams(const linearLight *l, vec3 *p0, vec3 *p1, color *filter, color *colour,
                         const lid **distribution, lidFrame *frame) {
  if (!l) return 0;
  if (p0) *p0 = l->p0;
  if (p1) *p1 = l->p1;
  if (filter) *filter = l->filter;
  if (colour) *colour = l->colour;
  // Hands out a pointer into the record, not a copy, so it must not be used after the record is
  // freed.
  if (distribution) *distribution = &l->distribution;
  if (frame) *frame = l->frame;
  return 1;
}

// ---- Settings ----

void linearLightSetSubdivisionThreshold(float threshold) { subdivisionThreshold = threshold; }
float linearLightGetSubdivisionThreshold(void) { return subdivisionThreshold; }
void linearLightSetMinElementSize(float size) { minElementSize = size; }
float linearLightGetMinElementSize(void) { return minElementSize; }

// ---- Registration ----

void linearLightRegister(void) {
  static bool registered = false;
  kindcommon::registerPool(&linearLightRecords, &registered, sizeof(linearLight), 16);
}
unsigned linearLightMemSize(void) { return poolMemSize(&linearLightRecords); }
void linearLightUnregister(void) { poolFreeAll(&linearLightRecords); }

// ---- Solution API ----

light *solCreateLinearLight(uint16_t flags, const vec3 *p0, const vec3 *p1, const color *filter,
                            const color *colour, const lid *distribution, const lidFrame *frame,
                            layer *onLayer) {
  linearLight *record = linearLightSetup(p0, p1, filter, colour, distribution, frame);
  return kindcommon::createListed(record, &linearLightClass, flags, onLayer);
}

int solGetLinearLightParams(const light *l, uint16_t *flags, vec3 *p0, vec3 *p1, color *filter,
                            color *colour, const lid **distribution, lidFrame *frame) {
  // The kind must be checked before the cast below, as the record pointer carries no type.
  if (!l || l->kind != &linearLightClass) return 0;
  if (flags) *flags = l->flags;
  return linearLightGetParams(static_cast<const linearLight *>(l->record), p0, p1, filter, colour,
                              distribution, frame);
}

lightKind linearLightKind(void) {
  lightKind row{};
  row.name = "LinearLight";
  // This letter marks the kind in saved files, so changing it would break reading of existing
  // ones.
  row.letter = 'l';
  row.registerKind = linearLightRegister;
  row.records = &linearLightRecords;
  row.kind = &linearLightClass;
  row.create = linearLightCreate;
  row.read = linearLightRead;
  row.write = linearLightWrite;
  return row;
}
