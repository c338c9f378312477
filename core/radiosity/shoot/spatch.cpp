// ShootingPatch records: creation, settings, the operation table
// (irradiance in spatchwalk.cpp) and registration.
#include "spatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geompi.h"
#include "geomtri.h"
#include "geomvec.h"
#include "lightkindsetup.h"
#include "mesh.h"
#include "occltree.h"
#include "qvmessage.h"
#include "emitterreach.h"
#include "spatch_private.h"
#include "surftree.h"
#include "vecops.h"

using namespace qvgeom;

// Presents one solution patch to the shooting code as a light. spatchCreate takes a record from
// this pool and fills in the geometry, prepare builds the leaf sums and the root emitter that the
// lighting slots descend from, and finish drops both while the record lives on until freeRecord.
// The spatchClass table joins these steps, and the settings are shared by all records.
// ShootingPatch has to set up the pool before the first record is made.
pool spatchRecords;

namespace {

using qvgeom::kPiF;

float subdivisionThreshold = 10.0f;
float separationFactor = 1.5f;
float minElementSize = 0.01f;
float twiceMinElementSize = 0.02f;
bool registered = false;

spatchSource *rec(void *K) { return static_cast<spatchSource *>(K); }

int cornerCount(const spatchSource *s) { return s->triangle ? 3 : 4; }

vec3 centroid(const spatchSource *s) {
  elementVertex *const *c = s->patch->root->corners;
  vec3 out;
  if (s->triangle)
    geomTriCentroid(&out, &c[0]->position, &c[1]->position, &c[2]->position);
  else
    geomQuadCentroid(&out, &c[0]->position, &c[1]->position, &c[2]->position, &c[3]->position);
  return out;
}

// ---- Slots ----

const char *typeName() { return "ShootingPatch"; }

// Builds a new record from the same surface and patch instead of cloning the fields, so the copy
// has no emitters or sums and needs its own prepare.
void *copy(void *K) { return spatchCreate(rec(K)->surface, rec(K)->patch); }

int prepare(void *K) {
  spatchSource *s = rec(K);
  // A reset, not a clear: a second prepare without finish must not lose the blocks.
  poolReset(&s->subPatches);
  s->root = nullptr;
  emitterUpdateOffset();
  patchBounds(s->patch, &s->box);
  const char *limits = std::getenv("QV_SPATCH_LIMITS");
  // Just the exact text "0" lifts the limits; an unset variable or any other value keeps them.
  s->limited = !(limits && std::strcmp(limits, "0") == 0);
  // Has to come before emitterCreate: the root gets node 0 if sums exist, or -1 if the patch is a
  // single leaf or memory ran out.
  spatch::leavesCollect(s);
  s->root = spatch::emitterCreate(s, s->patch->root, s->patch->area, s->patch->longestEdge,
                                  s->sums ? 0 : -1);
  return s->root != nullptr;
}

void finish(void *K) {
  spatchSource *s = rec(K);
  poolFreeAll(&s->subPatches);
  spatch::leavesFree(s);
  // The root lived in the blocks just freed; null makes boundForBox report no bound.
  s->root = nullptr;
}

void freeRecord(void *K) {
  spatchSource *s = rec(K);
  poolFreeAll(&s->subPatches);
  spatch::leavesFree(s);
  poolFree(&spatchRecords, s);
}

void power(void *K, color *out) { *out = rec(K)->patch->root->unshot; }

// Divides by pi as well as by area, unlike the leaves' exitance: an unshot channel of 6.2832 on
// area 2 gives 1. A patch without area gives black instead of a division by zero.
void exitance(void *K, color *out) {
  const float area = rec(K)->patch->area;
  power(K, out);
  if (area > 0.0f)
    colorScale(out, out, 1.0f / (area * kPiF));
  else
    colorSetGray(out, 0.0f);
}

void position(void *K, vec3 *out) { *out = centroid(rec(K)); }

void directionFrom(void *K, const vec3 *point, vec3 *out) {
  *out = sub(centroid(rec(K)), *point);
  geomVec3Normalize(out);
}

int boundForBox(void *K, const box3 *box, color *out) {
  const spatchSource *s = rec(K);
  if (!s->root) {
    colorSetGray(out, 0.0f);
    return 0;
  }
  // Leaves out the cosines and 1/pi of the form factor and takes the distance between the boxes:
  // exitance 5, area 2 and squared distance 10 give 1.
  colorScale(out, &s->root->exitance, s->patch->area / geomBoxDistance2(box, &s->box));
  return 1;
}

int cannotReach(void *K, solSurface *receiver) {
  const spatchSource *s = rec(K);
  if (geomBoxPlaneOutside(&s->box, &receiver->normal, receiver->offset)) return 1;
  box3 box;
  // Without a box the two tests that read it are skipped, and the normals decide.
  const bool hasBox = emitterReceiverBox(receiver, &box);
  if (hasBox && geomBoxPlaneOutside(&box, &s->normal, s->planeOffset)) return 1;
  // A see-through patch reflects to the side it faces only: a receiver
  // wholly behind it up to the line where they meet (the floor beyond a
  // glass partition) gets none of its light, though the tolerances (the
  // plane's and the box's) put that line in front.
  if (hasBox && occlSurfaceSeeThrough(s->surface) &&
      geomBoxPlaneOutside(&box, &s->normal, s->planeOffset - 3.0f * geomGetDistanceTol()))
    return 1;
  // Parallel planes facing the same way cannot light each other, as one lies behind the other. For
  // opposite normals on one plane the offsets cancel, such as -3 and 3, leaving the one tolerance
  // in planeOffset, within the two allowed.
  const float c = dot(s->normal, receiver->normal);
  const float cosTol = geomGetAngleCos();
  if (c >= cosTol) return 1;
  // Back to back on one plane.
  return c <= -cosTol && std::fabs(s->planeOffset + receiver->offset) <= 2.0f * geomGetDistanceTol();
}

int cullsBox(void *K, const box3 *box) {
  const spatchSource *s = rec(K);
  return geomBoxPlaneOutside(box, &s->normal, s->planeOffset);
}

void growBox(void *K, const box3 *box, box3 *out) { geomBoxUnion(out, box, &rec(K)->box); }

int outline(void *K, vec3 *points) {
  const spatchSource *s = rec(K);
  for (int i = 0; i < cornerCount(s); ++i) points[i] = s->patch->root->corners[i]->position;
  return cornerCount(s);
}

light *create(void *record) { return lightNew(record, &spatchClass); }

}  // namespace

const lightClass spatchClass = {
    .typeName = typeName,
    .copy = copy,
    .prepare = prepare,
    .finish = finish,
    .freeRecord = freeRecord,
    .power = power,
    .exitance = exitance,
    .position = position,
    .directionFrom = directionFrom,
    .receiverSetup = spatch::receiverSetup,
    .saved = alwaysFalse,
    .natural = alwaysFalse,
    .isOn = alwaysTrue,
    .irradianceAt = nullptr,  // never handed to the ray-traced shading
    .irradianceAtVertex = spatch::irradianceAtVertex,
    .boundForBox = boundForBox,
    .cannotReach = cannotReach,
    .cullsBox = cullsBox,
    .growBox = growBox,
    .outline = outline,
    .litInParallel = alwaysTrue,
};

float spatch::threshold() { return subdivisionThreshold; }
float spatch::separation() { return separationFactor; }
// The leading :: reaches the variable; the bare name would find this function itself.
float spatch::twiceMinElementSize() { return ::twiceMinElementSize; }

// ---- Records ----

spatchSource *spatchCreate(solSurface *surface, solPatch *patch) {
  if (!surface || !patch) return nullptr;
  // An element size of 0 means the pool is not registered yet; that fails like an exhausted pool,
  // with the same message.
  auto *s = spatchRecords.elementSize ? static_cast<spatchSource *>(poolAlloc(&spatchRecords))
                                      : nullptr;
  if (!s) {
    messageSetLastError("qvmsg", 12840);
    return nullptr;
  }
  *s = spatchSource{};
  const float tol = geomGetDistanceTol();
  s->triangle = patch->root->corners[3] ? 0 : 1;
  s->normal = surface->normal;
  // Plane and emitter move back together: with normal (0,0,1), offset -3 and tolerance 0.001,
  // planeOffset is -2.999, the plane z = 2.999, and corners at z = 3 shifted by s->offset land on
  // it.
  s->planeOffset = surface->offset + tol;
  s->offset = scale(surface->normal, -tol);
  s->patch = patch;
  s->surface = surface;
  patchBounds(patch, &s->box);
  poolInit(&s->subPatches, sizeof(spatchEmitter), 64);
  return s;
}

light *spatchNew(solSurface *surface, solPatch *patch) {
  spatchSource *s = spatchCreate(surface, patch);
  if (!s) return nullptr;
  light *l = create(s);
  // No light took the record over, so it is released here.
  if (!l) freeRecord(s);
  return l;
}

// ---- Settings ----

void spatchSetThreshold(float threshold) { subdivisionThreshold = threshold; }
float spatchGetThreshold(void) { return subdivisionThreshold; }
void spatchSetSeparation(float factor) { separationFactor = std::max(factor, 0.0f); }
float spatchGetSeparation(void) { return separationFactor; }
void spatchSetMinElementSize(float size) {
  minElementSize = size;
  // Stored doubled for the walk, so both values must change together.
  twiceMinElementSize = 2.0f * size;
}
float spatchGetMinElementSize(void) { return minElementSize; }

// ---- Registration ----

void ShootingPatch(void) {
  kindcommon::registerPool(&spatchRecords, &registered, sizeof(spatchSource), 16);
  spatch::limitsForget();
}

lightKind spatchKind(void) {
  lightKind row{};
  row.name = "ShootingPatch";
  row.registerKind = ShootingPatch;
  row.records = &spatchRecords;
  row.kind = &spatchClass;
  row.create = create;
  return row;
}

unsigned spatchMemSize(void) { return poolMemSize(&spatchRecords); }
// Emitter blocks and leaf arrays live outside this pool, so records should go through freeRecord
// first.
void spatchUnregister(void) { poolFreeAll(&spatchRecords); }
