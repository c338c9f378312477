// AreaLight records: set-up, parameters, settings, the operation table
// (irradiance in arealightwalk.cpp), registration and the solution API.
#include "arealight.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "arealight_private.h"
#include "emitterreach.h"
#include "geompi.h"
#include "geomtri.h"
#include "geomvec.h"
#include "lightkindsetup.h"
#include "lidframe.h"
#include "lightlists.h"
#include "mesh.h"
#include "qvmessage.h"
#include "surftree.h"
#include "vecops.h"

using namespace qvgeom;

// Manages the life of area lights, from set-up through shooting to release. areaLightSetup derives
// plane, area, emission and power from corners, colours and distribution, and the operation table
// lets the general light code call the slots through an untyped record pointer. Before a light is
// shot, prepare builds the root patch in the record's own node pool; finish releases that tree,
// and the record can be prepared again. Records come from one shared pool, which must be
// registered before the first set-up.
pool areaLightRecords;

namespace {

using qvgeom::kPiF;

// Shared by all area lights and read without a lock, so change these settings while no thread is
// shooting.
float subdivisionThreshold = 10.0f;
float minElementArea = 0.0f;
float separationFactor = 1.5f;

areaLight *rec(void *K) { return static_cast<areaLight *>(K); }

// Loops over the corners must stop at this count: a triangle's fourth corner stays zero and would
// pull results towards the origin.
int cornerCount(const areaLight *a) { return a->triangle ? 3 : 4; }

vec3 centroid(const areaLight *a) {
  vec3 c;
  pointsCentroid(cornerCount(a), a->corners, &c);
  return c;
}

// ---- Slots ----

const char *typeName() { return "AreaLight"; }

// Runs the set-up again on the stored inputs, so the copy owns its distribution and starts without
// a tree. A triangle passes null for the fourth corner, since its zero entry would otherwise be
// taken for a real corner.
void *copy(void *K) {
  const areaLight *a = rec(K);
  return areaLightSetup(&a->corners[0], &a->corners[1], &a->corners[2],
                        a->triangle ? nullptr : &a->corners[3], &a->filter, &a->colour,
                        &a->distribution, &a->frame);
}

int prepare(void *K) {
  areaLight *a = rec(K);
  // A reset, not a clear: a second prepare without finish must not lose the blocks.
  poolReset(&a->nodes);
  // Cleared before the allocation, so that a failure leaves no pointer into the reset pool.
  a->root = nullptr;
  emitterUpdateOffset();
  auto *root = static_cast<areaLightNode *>(poolAlloc(&a->nodes));
  if (!root) {
    messageSetLastError("qvmsg", 12840);
    return 0;
  }
  vec3 moved[4];
  for (int i = 0; i < cornerCount(a); ++i) moved[i] = add(a->corners[i], a->offset);
  // The plane offset travels as its bit pattern, not as a converted number: 1.0f is passed as
  // 0x3F800000.
  emitterPatchInit(&root->patch, cornerCount(a), moved, &a->normal,
                   std::bit_cast<uint32_t>(a->planeOffset), a->area);
  root->light = a;
  root->parent = nullptr;
  std::fill(root->children, root->children + 4, nullptr);
  a->root = root;
  return 1;
}

// The root lives in the node pool, so its pointer is dropped with the blocks; position then falls
// back to the corners' centroid.
void finish(void *K) {
  areaLight *a = rec(K);
  poolFreeAll(&a->nodes);
  a->root = nullptr;
}

// The distribution and the nodes are owned by the record and must go first, while the record's
// memory is still valid.
void freeRecord(void *K) {
  areaLight *a = rec(K);
  lidFree(&a->distribution);
  poolFreeAll(&a->nodes);
  poolFree(&areaLightRecords, a);
}

void power(void *K, color *out) { *out = rec(K)->power; }

// Yields the exitance field divided by pi: with flux 100 and area 2 the emission is scaled by 100
// / (2 pi), about 15.9, while the field uses 50.
void exitance(void *K, color *out) {
  const areaLight *a = rec(K);
  colorScale(out, &a->emission, lidGetFlux(&a->distribution) / (a->area * kPiF));
}

void position(void *K, vec3 *out) {
  const areaLight *a = rec(K);
  *out = a->root ? *emitterPatchCentre(&a->root->patch) : centroid(a);
}

void directionFrom(void *K, const vec3 *point, vec3 *out) {
  *out = sub(centroid(rec(K)), *point);
  geomVec3Normalize(out);
}

int boundForBox(void *K, const box3 *box, color *out) {
  const areaLight *a = rec(K);
  colorDivide(out, &a->power, geomBoxDistance2(box, &a->box));
  return 1;
}

// Tests the light against the receiver's plane, then, for a one-sided light, the receiver's box
// against the light's plane, and last whether both share a plane.
int cannotReach(void *K, solSurface *receiver) {
  const areaLight *a = rec(K);
  if (geomBoxPlaneOutside(&a->box, &receiver->normal, receiver->offset)) return 1;
  box3 box;
  if (a->oneSided && emitterReceiverBox(receiver, &box) &&
      geomBoxPlaneOutside(&box, &a->normal, a->planeOffset))
    return 1;
  // A receiver in the emitter's own plane, facing either way.
  const float c = dot(a->normal, receiver->normal);
  // The light's offset is already raised by one tolerance, so exactly coplanar surfaces differ by
  // that much; the second tolerance leaves room for real deviation. For opposite normals the
  // offsets have opposite signs, hence the sum.
  const float cosTol = geomGetAngleCos(), twoTol = 2.0f * geomGetDistanceTol();
  if (c >= cosTol && std::fabs(a->planeOffset - receiver->offset) <= twoTol) return 1;
  if (c <= -cosTol && std::fabs(a->planeOffset + receiver->offset) <= twoTol) return 1;
  return 0;
}

// A light that emits to both sides never culls a box here.
int cullsBox(void *K, const box3 *box) {
  const areaLight *a = rec(K);
  return a->oneSided && geomBoxPlaneOutside(box, &a->normal, a->planeOffset);
}

void growBox(void *K, const box3 *box, box3 *out) { geomBoxUnion(out, box, &rec(K)->box); }

// The caller's array needs room for four points; the return value tells how many were written.
int outline(void *K, vec3 *points) {
  const areaLight *a = rec(K);
  std::copy(a->corners, a->corners + cornerCount(a), points);
  return cornerCount(a);
}

}  // namespace

const lightClass areaLightClass = {
    .typeName = typeName,
    .copy = copy,
    .prepare = prepare,
    .finish = finish,
    .freeRecord = freeRecord,
    .power = power,
    .exitance = exitance,
    .position = position,
    .directionFrom = directionFrom,
    .receiverSetup = arealight::receiverSetup,
    .saved = alwaysTrue,
    .natural = alwaysFalse,
    .isOn = alwaysTrue,
    .irradianceAt = arealight::irradianceAt,
    .irradianceAtVertex = arealight::irradianceAtVertex,
    .boundForBox = boundForBox,
    .cannotReach = cannotReach,
    .cullsBox = cullsBox,
    .growBox = growBox,
    .outline = outline,
    .litInParallel = alwaysTrue,
};

float arealight::separation() { return separationFactor; }

// ---- Records ----

areaLight *areaLightSetup(const vec3 *p0, const vec3 *p1, const vec3 *p2, const vec3 *p3,
                          const color *filter, const color *colour, const lid *distribution,
                          const lidFrame *frame) {
  // An element size of zero means that the pool was never registered, and nothing may be allocated
  // from it.
  auto *a = areaLightRecords.elementSize ? static_cast<areaLight *>(poolAlloc(&areaLightRecords))
                                         : nullptr;
  if (!a) {
    messageSetLastError("qvmsg", 12840);
    return nullptr;
  }
  *a = areaLight{};
  poolInit(&a->nodes, sizeof(areaLightNode), 64);
  a->corners[0] = *p0;
  a->corners[1] = *p1;
  a->corners[2] = *p2;
  float d = 0.0f;
  // The comparison is exact. areaLightGetParams returns p2 as p3 for a triangle, so its output fed
  // back in gives a triangle again.
  if (!p3 || (p3->x == p2->x && p3->y == p2->y && p3->z == p2->z)) {
    a->triangle = 1;
    geomTriPlane(&a->normal, &d, p0, p1, p2);
    a->area = geomTriArea(p0, p1, p2);
    geomBoxFrom3Points(&a->box, p0, p1, p2);
  } else {
    a->corners[3] = *p3;
    geomQuadPlane(&a->normal, &d, p0, p1, p2, p3);
    a->area = geomQuadArea(p0, p1, p2, p3, nullptr);
    geomBoxFrom4Points(&a->box, p0, p1, p2, p3);
  }
  const float tol = geomGetDistanceTol();
  // Offset and shift belong together: for normal (0,0,-1) at z = 3, d is 3; with tolerance 0.001
  // the offset becomes 3.001 and the moved corners lie at z = 3.001, again on the plane.
  a->planeOffset = d + tol;
  a->offset = scale(a->normal, -tol);
  colorScaleToLuminance(&a->emission, filter, colour, 1.0f);
  lidInit(&a->distribution);
  lidMakeDiffuse(&a->distribution, 1.0f);
  // A failed copy keeps the flux, so the light loses its directional shape but not its power.
  if (distribution && !lidCopy(&a->distribution, distribution))
    lidMakeDiffuse(&a->distribution, lidGetFlux(distribution));
  // Must follow the choice of distribution, whose half angle decides it.
  a->oneSided = lidGetHalfAngle(&a->distribution) <= kPiF / 2.0f;
  if (frame)
    a->frame = *frame;
  else
    lidFrameFromPolygon(&a->frame, cornerCount(a), a->corners);
  // Flux 500 on area 2 gives a power of 500 and an exitance of 250 times the emission.
  colorScale(&a->power, &a->emission, lidGetFlux(&a->distribution));
  // A degenerate light has no area to spread its power over.
  if (a->area > 0.0f)
    colorDivide(&a->exitance, &a->power, a->area);
  else
    colorSetGray(&a->exitance, 0.0f);
  // Kept because the emission mixes both and cannot be separated again; copy needs the originals.
  a->filter = *filter;
  a->colour = *colour;
  return a;
}

light *areaLightCreate(void *record) { return lightNew(record, &areaLightClass); }

// The distribution is lent, not copied: the pointer leads into the record, is valid as long as the
// record lives and must not be freed by the caller.
int areaLightGetParams(const areaLight *a, vec3 *p0, vec3 *p1, vec3 *p2, vec3 *p3, float *area,
                       color *filter, color *colour, const lid **distribution, lidFrame *frame) {
  if (!a) return 0;
  if (p0) *p0 = a->corners[0];
  if (p1) *p1 = a->corners[1];
  if (p2) *p2 = a->corners[2];
  if (p3) *p3 = a->corners[a->triangle ? 2 : 3];
  if (area) *area = a->area;
  if (filter) *filter = a->filter;
  if (colour) *colour = a->colour;
  if (distribution) *distribution = &a->distribution;
  if (frame) *frame = a->frame;
  return 1;
}

// ---- Photometric helpers ----

float areaLightLuminanceFromFlux(float flux, float area) { return flux / (area * kPiF); }
// Inverse of areaLightLuminanceFromFlux: luminance 100 on area 2 gives a flux of about 628.3.
float areaLightFluxFromLuminance(float luminance, float area) { return luminance * kPiF * area; }

// ---- Settings ----

void areaLightSetSubdivisionThreshold(float threshold) { subdivisionThreshold = threshold; }
float areaLightGetSubdivisionThreshold(void) { return subdivisionThreshold; }
void areaLightSetMinElementArea(float area) { minElementArea = area; }
float areaLightGetMinElementArea(void) { return minElementArea; }
void areaLightSetSeparation(float factor) { separationFactor = std::max(factor, 0.0f); }

// ---- Registration ----

void areaLightRegister(void) {
  // Survives between calls, so that registerPool can tell the first registration from a repeated
  // one.
  static bool registered = false;
  kindcommon::registerPool(&areaLightRecords, &registered, sizeof(areaLight), 16);
}
unsigned areaLightMemSize(void) { return poolMemSize(&areaLightRecords); }
void areaLightUnregister(void) { poolFreeAll(&areaLightRecords); }

// ---- Solution API ----

light *solCreateAreaLight(uint16_t flags, const vec3 *p0, const vec3 *p1, const vec3 *p2,
                          const vec3 *p3, const color *filter, const color *colour,
                          const lid *distribution, const lidFrame *frame, layer *onLayer) {
  // A failed set-up is not caught here; its null record goes on to createListed.
  areaLight *a = areaLightSetup(p0, p1, p2, p3, filter, colour, distribution, frame);
  return kindcommon::createListed(a, &areaLightClass, flags, onLayer);
}

int solGetAreaLightParams(const light *l, uint16_t *flags, vec3 *p0, vec3 *p1, vec3 *p2,
                          vec3 *p3, float *area, color *filter, color *colour,
                          const lid **distribution, lidFrame *frame) {
  // The kind must be checked before the cast below, as the record pointer itself carries no type.
  if (!l || l->kind != &areaLightClass) return 0;
  if (flags) *flags = l->flags;
  return areaLightGetParams(static_cast<const areaLight *>(l->record), p0, p1, p2, p3, area,
                            filter, colour, distribution, frame);
}

lightKind areaLightKind(void) {
  lightKind row{};
  row.name = "AreaLight";
  row.letter = 'a';
  row.registerKind = areaLightRegister;
  row.records = &areaLightRecords;
  row.kind = &areaLightClass;
  row.create = areaLightCreate;
  row.read = areaLightRead;
  row.write = areaLightWrite;
  return row;
}
