// WindowLight records: creation on a window surface, the window geometry
// and daylight, the root sub-patches built by prepare, the operation table
// (receiver and irradiance in windowlightwalk.cpp), settings and registration.
#include "windowlight.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "emitterreach.h"
#include "attrtable.h"
#include "elemeval.h"
#include "geompi.h"
#include "geomvec.h"
#include "lightkindsetup.h"
#include "measures.h"
#include "natlight.h"
#include "qvmessage.h"
#include "sky.h"
#include "surflist.h"
#include "texsurface.h"
#include "vecops.h"
#include "windowlight_private.h"

using namespace qvgeom;

namespace {

using qvgeom::kPiF;
constexpr uint16_t kOpeningFlags = SURF_WINDOW2 | SURF_NO_SHOOT | SURF_EXCLUDED | SURF_NO_SHADOW;

// Its elementSize is zero until registration, which windowLightCreate uses to refuse records
// before then.
pool records;
bool registered = false;
float subdivisionThreshold = 10.0f;
float minElementArea = 0.0f;
float separationFactor = 1.5f;

windowLight *rec(void *K) { return static_cast<windowLight *>(K); }

// A full opening and a surface that casts no shadow let everything through, whatever their
// material says.
bool transmitsWhite(const solSurface *s) { return s->flags & (SURF_WINDOW2 | SURF_NO_SHADOW); }

// The colour the window's material lets through untextured; a window
// without material is opaque, as the occluder trees take it.
color plainTransmission(const solSurface *s) {
  if (transmitsWhite(s)) return color{1, 1, 1};
  return s->attr ? s->attr->transmittance : color{0, 0, 0};
}

// The skylight falling on the outer side of the window.
void outerSkyColour(const windowLight *w, color *out) {
  // The normal points to the lit side, into the room, so the sky is measured against its opposite.
  const naturalLight *nl = natLightGet();
  const vec3 outward = scale(w->normal, -1.0f);
  colorScale(out, &nl->skyColor, skyIrradiance(nl, &outward));
}

// The window's transmission at the centre of a sub-patch: through its
// texture when the material has one and the centre gets a texel.
color transmissionAt(const windowLight *w, const windowSubPatch *s) {
  const solSurface *surface = w->surface;
  const attr *a = surface->attr;
  if (transmitsWhite(surface) || !a || !(a->flags & ATTR_TEXTURE_ON))
    return plainTransmission(surface);
  const vec3 *centre = emitterPatchCentre(&s->patch);
  vec2 uv{0, 0};
  vec3 coordinates;
  // Without texture coordinates uv stays at 0, 0 and the lookup still goes ahead.
  if (patchTexCoordAt(surface, s->windowPatch, centre, &coordinates))
    uv = vec2{coordinates.x, coordinates.y};
  // The texel goes into the lookup holding the diffuse colour, and alpha starts at 1, full
  // coverage.
  color texel = a->diffuse;
  float alpha = 1.0f;
  // The filter width is the diameter of the disc with the sub-patch's area: an area of 1 gives 2 *
  // sqrt(1 / pi), about 1.13.
  const float width = 2.0f * std::sqrt(emitterPatchArea(&s->patch) / kPiF);
  if (!textureColorAt(surface, centre, width, 0, &texel, &uv, &alpha)) return a->transmittance;
  // The texture's alpha gives coverage under this flag.
  const float factor =
      a->specularTransmittance * ((a->flags & ATTR_TEXTURE_REPLACES) ? alpha : 1.0f);
  color out;
  colorScale(&out, &texel, factor);
  return out;
}

// Frees only the array of pointers; the sub-patches themselves belong to the record's pool.
// Calling it again does no harm, as the pointer is null by then.
void releaseRoots(windowLight *w) {
  std::free(w->roots);
  w->roots = nullptr;
  w->patchCount = 0;
}

// A root sub-patch over a window patch, moved a distance tolerance to the outer side.
void initRoot(windowLight *w, windowSubPatch *s, solPatch *p) {
  const solElement *root = p->root;
  // A null fourth corner marks a triangle.
  const int n = root->corners[3] ? 4 : 3;
  vec3 corners[4];
  for (int i = 0; i < n; ++i) corners[i] = add(root->corners[i]->position, w->shift);
  // The plane offset is handed over as its raw bit pattern, not converted to an integer, so
  // fractions are not lost.
  emitterPatchInit(&s->patch, n, corners, &w->normal, std::bit_cast<uint32_t>(w->surface->offset),
                   p->area);
  s->windowPatch = p;
  s->owner = w;
  s->parent = nullptr;
  std::fill(s->children, s->children + 4, nullptr);
  // Must come last: the colour depends on the centre and area of the patch, and on windowPatch for
  // the texture coordinates.
  windowlight::subPatchColour(w, s);
}

// ---- Slots ----

const char *typeName() { return "WindowLight"; }

// Makes a fresh record on the same surface rather than duplicating memory, so roots and
// sub-patches are not shared. The opening state is read back from the surface flags.
void *copy(void *K) {
  if (!K) return nullptr;
  solSurface *surface = rec(K)->surface;
  return windowLightCreate(surface, surface->flags & SURF_WINDOW2);
}

// The order matters: the offset update and the forced measurement come before the roots, which use
// the shift and normal, and the sky colour must be known before initRoot colours them. Preparing
// again replaces the earlier roots.
int prepare(void *K) {
  windowLight *w = rec(K);
  emitterUpdateOffset();
  windowlight::ensureGeometry(w, true);
  releaseRoots(w);
  // A reset, not a clear: the blocks are kept for this shot's sub-patches.
  poolReset(&w->subPatches);
  outerSkyColour(w, &w->skyColour);
  const int count = surfPatchCount(w->surface);
  if (count == 0) return 1;
  // Zeroed memory, so an entry skipped below stays null; whoever walks the roots must expect null
  // entries. If this allocation fails, patchCount is still 0 from releaseRoots.
  w->roots = static_cast<windowSubPatch **>(std::calloc(count, sizeof(windowSubPatch *)));
  if (!w->roots) {
    messageSetLastError("qvmsg", 12840);
    return 0;
  }
  w->patchCount = count;
  int i = 0;
  for (solPatch *p = w->surface->patches; p && i < count; p = p->next, ++i) {
    auto *s = static_cast<windowSubPatch *>(poolAlloc(&w->subPatches));
    if (!s || !p->root) continue;  // a missing root lights nothing
    initRoot(w, s, p);
    w->roots[i] = s;
  }
  return 1;
}

void finish(void *K) {
  windowLight *w = rec(K);
  poolFreeAll(&w->subPatches);
  releaseRoots(w);
}

// The sub-patch pool lives inside the record, so it has to be emptied before the record goes back
// to its own pool.
void freeRecord(void *K) {
  finish(K);
  poolFree(&records, K);
}

// Black while the window has no measured area. The texture is left out here: only the plain
// transmission counts, so glass of 0.8 and area 2 gives 1.6 times the daylight.
void power(void *K, color *out) {
  windowLight *w = rec(K);
  colorSetGray(out, 0.0f);
  if (!windowlight::ensureGeometry(w)) return;
  // The stamp doubles as a cache key: once geometry is measured it takes the change count of the
  // natural light, and the daylight is computed again when the two differ.
  if (w->stamp != natLightChangeCount()) {
    w->stamp = natLightChangeCount();
    outerSkyColour(w, &w->daylight);
  }
  const color through = plainTransmission(w->surface);
  colorMultiplyScale(out, &w->daylight, &through, w->area);
}

void exitance(void *K, color *out) {
  windowLight *w = rec(K);
  // Also brings the area up to date, so it has to run before the area is tested. An area of 2 then
  // divides the power by 2 pi, about 6.28.
  power(K, out);
  if (w->area > 0.0f)
    colorDivide(out, out, w->area * kPiF);
  else
    colorSetGray(out, 0.0f);
}

void position(void *K, vec3 *out) {
  windowLight *w = rec(K);
  windowlight::ensureGeometry(w);
  *out = w->centre;
}

void directionFrom(void *K, const vec3 *point, vec3 *out) {
  windowLight *w = rec(K);
  windowlight::ensureGeometry(w);
  *out = sub(w->centre, *point);
  geomVec3Normalize(out);
}

// All windows follow the one switch of the natural light.
int isOn(void *) { return natLightIsOn(); }

int boundForBox(void *K, const box3 *box, color *out) {
  windowLight *w = rec(K);
  windowlight::ensureGeometry(w);
  // Leaves out the cosines, the division by pi and the transmission, so it lies well above the
  // real value: a window of area 1 at distance 3 gives 1/9 = 0.111 of the sky, against a form
  // factor near 0.035. The sky colour is the one stored by prepare.
  colorScale(out, &w->skyColour, w->area / geomBoxDistance2(box, &w->box));
  return 1;
}

// Cheap geometric rejections: the window wholly behind the receiver's plane, the receiver wholly
// behind the window's shifted plane, then two tests on the normals for planes too close together
// for the boxes to decide.
int cannotReach(void *K, solSurface *receiver) {
  windowLight *w = rec(K);
  windowlight::ensureGeometry(w);
  if (geomBoxPlaneOutside(&w->box, &receiver->normal, receiver->offset)) return 1;
  box3 box;
  if (emitterReceiverBox(receiver, &box) &&
      geomBoxPlaneOutside(&box, &w->normal, w->shiftedOffset))
    return 1;
  // Opposed normals in one plane have offsets that cancel. A window at height 3 facing down has
  // offset 3 and a surface facing up there has -3; the sum is just the tolerance of the shift,
  // within the two allowed.
  const float c = dot(w->normal, receiver->normal);
  const float cosTol = geomGetAngleCos();
  // Facing the way the window lights: the window is behind the receiver.
  if (c >= cosTol) return 1;
  // The window's own plane, facing it.
  return c <= -cosTol &&
         std::fabs(w->shiftedOffset + receiver->offset) <= 2.0f * geomGetDistanceTol();
}

void growBox(void *K, const box3 *box, box3 *out) {
  windowLight *w = rec(K);
  windowlight::ensureGeometry(w);
  geomBoxUnion(out, box, &w->box);
}

int outline(void *K, vec3 *points) {
  windowLight *w = rec(K);
  windowlight::ensureGeometry(w);
  // The centre alone stands for the window, so the caller gets one point and not its corners.
  points[0] = w->centre;
  return 1;
}

// ---- Registry row ----

light *createRow(void *K) { return windowLightNewLight(rec(K)); }
int belongsToRow(void *K, const solSurface *surface) { return windowLightIsOf(rec(K), surface); }
void markShotRow(void *K, int shot) { windowLightMarkShot(rec(K), shot); }

}  // namespace

// The receiver and irradiance slots rely on the roots built by prepare, while the position, power
// and box slots measure the geometry themselves when needed.
const lightClass windowLightClass = {
    .typeName = typeName,
    .copy = copy,
    .prepare = prepare,
    .finish = finish,
    .freeRecord = freeRecord,
    .power = power,
    .exitance = exitance,
    .position = position,
    .directionFrom = directionFrom,
    .receiverSetup = windowlight::receiverSetup,
    .saved = alwaysTrue,
    .natural = alwaysTrue,
    .isOn = isOn,
    .irradianceAt = windowlight::irradianceAt,
    .irradianceAtVertex = windowlight::irradianceAtVertex,
    .boundForBox = boundForBox,
    .cannotReach = cannotReach,
    .cullsBox = alwaysFalse,
    .growBox = growBox,
    .outline = outline,
    .litInParallel = alwaysTrue,
};

// Measures once and then keeps the result until forced; a stamp of 0 means not measured. Returns
// false while the area is still zero, though the other fields are filled in even then.
bool windowlight::ensureGeometry(windowLight *w, bool force) {
  if (w->stamp && !force) return true;
  solSurface *s = w->surface;
  w->area = surfArea(s);
  surfCornerCentroid(s, &w->centre);
  // Without a box for the surface, the box shrinks to the centroid so that the box tests still
  // have something to work on.
  if (!emitterReceiverBox(s, &w->box)) geomBoxFromPoint(&w->box, &w->centre);
  w->normal = s->normal;
  const float tol = geomGetDistanceTol();
  // Points p of the plane satisfy normal . p + offset = 0, so moving them by -tol along the normal
  // raises the offset by tol. Both values must change together.
  w->shiftedOffset = s->offset + tol;
  w->shift = scale(w->normal, -tol);
  // The sun reaches the room as the SunLight through the windows, so the
  // window's daylight is the skylight alone, as its sub-patches emit it.
  outerSkyColour(w, &w->daylight);
  // A window not prepared yet has no area: measured again next time.
  w->stamp = w->area > 0.0f ? 1 : 0;
  return w->stamp != 0;
}

// Needs skyColour from prepare, and a sub-patch whose geometry, owner patch included, is already
// set.
void windowlight::subPatchColour(const windowLight *w, windowSubPatch *s) {
  const color through = transmissionAt(w, s);
  colorMultiply(&s->colour, &w->skyColour, &through);
}

float windowlight::separation() { return separationFactor; }

// ---- Records ----

windowLight *windowLightCreate(solSurface *surface, int opening) {
  // A null surface, an unregistered kind and a failed allocation all end in the same message and a
  // null result.
  auto *w = surface && records.elementSize ? static_cast<windowLight *>(poolAlloc(&records))
                                           : nullptr;
  if (!w) {
    messageSetLastError("qvmsg", 12840);
    return nullptr;
  }
  *w = windowLight{};
  w->surface = surface;
  poolInit(&w->subPatches, sizeof(windowSubPatch), 64);
  // Flags already on the surface are kept; the window ones are added to them.
  uint16_t flags = surface->flags | SURF_WINDOW;
  if (opening) flags |= kOpeningFlags;
  surfSetFlags(surface, flags);
  return w;
}

light *windowLightNewLight(windowLight *record) {
  light *l = lightNew(record, &windowLightClass);
  if (l) l->flags |= natLightGetSkyFlags();
  return l;
}

// A null record belongs to no surface, and a null surface matches no record made by
// windowLightCreate.
int windowLightIsOf(const windowLight *record, const solSurface *surface) {
  return record && record->surface == surface;
}

void windowLightMarkShot(windowLight *record, int shot) {
  solSurface *s = record->surface;
  if (shot)
    s->flags |= SURF_WINDOW3;
  else
    s->flags &= static_cast<uint16_t>(~SURF_WINDOW3);
}

void windowLightSetOpening(windowLight *record, int on) {
  solSurface *s = record->surface;
  if (on)
    surfSetFlags(s, s->flags | kOpeningFlags);
  else
    surfSetFlags(s, s->flags & static_cast<uint16_t>(~SURF_WINDOW2));
}

// ---- Settings ----

void windowLightSetSubdivisionThreshold(float threshold) { subdivisionThreshold = threshold; }
float windowLightGetSubdivisionThreshold(void) { return subdivisionThreshold; }
// An area, not an edge length: a smallest size of 0.5 in the solution's settings arrives here as
// 0.25.
void windowLightSetMinElementArea(float area) { minElementArea = area; }
float windowLightGetMinElementArea(void) { return minElementArea; }
// Negative factors are raised to 0.
void windowLightSetSeparation(float factor) { separationFactor = std::max(factor, 0.0f); }

// ---- Registration ----

void windowLightRegister(void) {
  kindcommon::registerPool(&records, &registered, sizeof(windowLight), 16);
}

// All pointers to window light records are invalid after this.
void windowLightUnregister(void) { poolFreeAll(&records); }

// Counts the record pool only, not the sub-patch pools or root arrays of the records.
unsigned windowLightMemSize(void) { return poolMemSize(&records); }

lightKind windowLightKind(void) {
  // Zeroed first, so that entries not assigned below are null.
  lightKind row{};
  row.name = "WindowLight";
  row.registerKind = windowLightRegister;
  row.records = &records;
  row.kind = &windowLightClass;
  row.create = createRow;
  row.belongsTo = belongsToRow;
  row.markShot = markShotRow;
  return row;
}
