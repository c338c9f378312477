// The solution API over surfaces and surface points: edits, flags,
// colours and measures, forwarded to the surface list and the measures.
#include <cfloat>
#include <vector>

#include "elemeval.h"
#include "layertable.h"
#include "lightlists.h"
#include "measures.h"
#include "mesh.h"
#include "solapi.h"
#include "solsel_private.h"
#include "surflist.h"
#include "surflistedit.h"

namespace {

// The surface flags the point's and the surface's flag queries answer, as 0/1.
int bit(const solSurface *surface, uint16_t flag) { return (surface->flags & flag) ? 1 : 0; }

// A null pointer means the caller does not want that value, which lets the flag queries take
// optional outputs.
void store(int *out, int value) {
  if (out) *out = value;
}

// Goes through surfSetFlags instead of writing the field. The casts bring the promoted int back to
// 16 bits: clearing 0x4 from 0x5 leaves 0x1, and other flags keep their state.
int setFlag(solSurface *surface, uint16_t flag, int on) {
  if (!surface) return 0;
  uint16_t flags = on ? static_cast<uint16_t>(surface->flags | flag)
                      : static_cast<uint16_t>(surface->flags & ~flag);
  surfSetFlags(surface, flags);
  return 1;
}

// A plain mean over patches, not weighted by area: resolutions 1 and 3 give 2 whatever the patch
// sizes. A surface without patches gives 0 instead of dividing by zero.
float averageResolution(const solSurface *surface) {
  float sum = 0.0f;
  int count = 0;
  for (solPatch *p = surface->patches; p; p = p->next, ++count) sum += p->resolution;
  return count ? sum / static_cast<float>(count) : 0.0f;
}

// Deletes the lights of the layer in batches, as the light iterator yields
// them (it passes over lights that are off and lights already deleted).
void deleteLightsOn(const layer *l) {
  constexpr int kBatch = 128;
  light *batch[kBatch];
  int count;
  // Lights are gathered before any is deleted, so the iterator never runs over a list being
  // changed. A full batch may have left more behind, so the walk restarts: 300 lights go as 128,
  // 128 and 44, and exactly 128 cost one extra, empty pass.
  do {
    count = 0;
    lightIterReset();
    while (count < kBatch) {
      light *next = lightIterNext(0);
      if (!next) break;
      if (next->layer == l) batch[count++] = next;
    }
    for (int i = 0; i < count; ++i) lightListsDelete(batch[i]);
  } while (count == kBatch);
}

// The lights the iterator passed over still point at the layer: a pending
// one goes, a shot one becomes a deletion, and whatever stays listed (a
// deletion still to be shot negatively) loses the layer, which is about to
// be freed.
void releaseLayerFromLights(const layer *l) {
  // Both lists are copied out first, because the deletions below may change them while they are
  // being walked.
  std::vector<light *> pending, shot;
  pendingListRewind();
  while (light *next = pendingListNext())
    if (next->layer == l) pending.push_back(next);
  shotListRewind();
  while (light *next = shotListNext())
    if (next->layer == l) shot.push_back(next);
  for (light *p : pending) {
    if (p->flags & LIGHT_DELETED)
      p->layer = nullptr;
    else
      lightListsDelete(p);
  }
  // Unlike a pending light, a shot one is still used after lightListsDelete, since it stays listed
  // as a deletion and its layer must be cleared.
  for (light *s : shot) {
    lightListsDelete(s);
    s->layer = nullptr;
  }
}

}  // namespace

// Other entries rely on this before they dereference the surface or patch. A record that
// solPickRay filled on a miss has a null surface and fails here.
int solPointIsValid(const surfacePoint *point) {
  return point && point->surface && point->patch ? 1 : 0;
}

// The selection lets go first, so it holds no link to a surface that is gone.
int solDeleteSurface(solSurface *surface) {
  if (!surface) return 0;
  selDropSurface(surface);
  surfListDelete(surface);
  return 1;
}

// Surfaces and lights go before the table entry, because they point at the layer. A null layer
// matches surfaces that have none and skips the lights. Without a layer table the result is 0,
// although the surfaces have already been removed.
int solDeleteLayer(layer *l) {
  // Collected first, since removing a surface would disturb the walk that surfListNext makes from
  // it.
  std::vector<solSurface *> onLayer;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    if (s->layer == l) onLayer.push_back(s);
  for (solSurface *s : onLayer) {
    selDropSurface(s);
    surfListRemove(s);
  }
  surfListPurge();
  if (l) {
    deleteLightsOn(l);
    releaseLayerFromLights(l);
  }
  layerTable *layers = solGetLayerTable();
  return layers ? layerTableDelete(layers, l) : 0;
}

// -1 marks the lack of a solution, which 0 could not tell from an empty one.
float solGetTotalArea(void) {
  if (!solIsValid()) return -1.0f;
  return surfListTotalArea();
}

int solReplaceAttr(attr *oldAttr, attr *newAttr) {
  surfReplaceAttr(oldAttr, newAttr);
  if (layerTable *layers = solGetLayerTable()) layerTableReplaceAttr(layers, oldAttr, newAttr);
  return 1;
}

// An attribute held only by a layer counts as used, even when no surface has it.
int solAttrInUse(const attr *a) {
  if (layerTable *layers = solGetLayerTable()) {
    int count = layerTableCount(layers);
    for (int i = 0; i < count; ++i)
      if (layerTableGet(layers, i)->attr == a) return 1;
  }
  return surfAttrInUse(a);
}

int solLayerInUse(const layer *l) { return surfLayerInUse(l) || lightListsUseLayer(l) ? 1 : 0; }

int solPointSetAttr(const surfacePoint *point, attr *a) {
  if (!solPointIsValid(point)) return 0;
  surfSetAttr(point->surface, a);
  return 1;
}

attr *solPointGetAttr(const surfacePoint *point) {
  return solPointIsValid(point) ? point->surface->attr : nullptr;
}

layer *solPointGetLayer(const surfacePoint *point) {
  return solPointIsValid(point) ? point->surface->layer : nullptr;
}

int solGetBounds(vec3 *min, vec3 *max) {
  if (!solIsValid()) return 0;
  box3 box;
  if (!surfListTopBox(&box)) return 0;
  if (min) *min = box.min;
  if (max) *max = box.max;
  return 1;
}

void solGetSceneBounds(vec3 *min, vec3 *max) { surfListSceneBox(0, min, max); }

void solComputeSceneBounds(vec3 *min, vec3 *max) { surfListSceneBox(1, min, max); }

// Even slots hold light values and each odd slot the reflected colour of the one before: 0 is the
// point, 2 the surface average, 4 and 6 the ends of the range.
int solPointGetColors(const surfacePoint *point, color colours[8]) {
  if (!solPointIsValid(point) || !colours) return 0;
  const solSurface *surface = point->surface;
  const attr *a = surface->attr;
  elemPointColor(point, &colours[0]);
  color average;
  surfaceColorAreaSum(surface, &average);
  // The sum is weighted by area, so dividing by the area gives the mean: a sum of 50 over 10 gives
  // 5. A surface without area gets black instead of a division by zero.
  float area = surfArea(surface);
  if (area > 0.0f)
    colorDivide(&average, &average, area);
  else
    colorSetGray(&average, 0.0f);
  colours[2] = average;
  surfaceColorRange(surface, &colours[4], &colours[6]);
  for (int i = 0; i < 8; i += 2) attrReflectedColor(a, &colours[i], &colours[i + 1]);
  return 1;
}

float solPointFractionAbove(const surfacePoint *point, float level) {
  return solPointIsValid(point) ? surfaceFractionAbove(point->surface, level) : 0.0f;
}

float solPointReflectedFractionAbove(const surfacePoint *point, float level) {
  return solPointIsValid(point) ? surfaceReflectedFractionAbove(point->surface, level) : 0.0f;
}

int solPointGetWindowFlags(const surfacePoint *point, int *window, int *window2) {
  if (!solPointIsValid(point)) return 0;
  store(window, bit(point->surface, SURF_WINDOW));
  store(window2, bit(point->surface, SURF_WINDOW2));
  return 1;
}

// Each output may be null. The resolution is the mean over the surface's patches, not that of the
// patch hit, and zero receives 0 in every case.
int solPointGetSurfaceFlags(const surfacePoint *point, int *noShadow, int *excluded,
                            int *noShoot, int *zero, int *litTexture, float *resolution) {
  if (!solPointIsValid(point)) return 0;
  const solSurface *s = point->surface;
  store(noShadow, bit(s, SURF_NO_SHADOW));
  store(excluded, bit(s, SURF_EXCLUDED));
  store(noShoot, bit(s, SURF_NO_SHOOT));
  store(zero, 0);
  store(litTexture, bit(s, SURF_LIT_TEXTURE));
  if (resolution) *resolution = averageResolution(s);
  return 1;
}

int solSurfaceGetFlags(const solSurface *s, int *noShadow, int *excluded, int *noShoot,
                       float *resolution, int *window, int *window2, int *zero, int *litTexture,
                       int *normals, int *oneSided) {
  if (!s) return 0;
  store(noShadow, bit(s, SURF_NO_SHADOW));
  store(excluded, bit(s, SURF_EXCLUDED));
  store(noShoot, bit(s, SURF_NO_SHOOT));
  if (resolution) *resolution = averageResolution(s);
  store(window, bit(s, SURF_WINDOW));
  store(window2, bit(s, SURF_WINDOW2));
  store(zero, 0);
  store(litTexture, bit(s, SURF_LIT_TEXTURE));
  store(normals, bit(s, SURF_NORMALS));
  store(oneSided, bit(s, SURF_ONE_SIDED));
  return 1;
}

// The position is both the query and the answer. Only the corners of each patch's root element are
// compared, not vertices deeper in its mesh.
int solSurfaceNearestVertex(const surfacePoint *point, vec3 *position) {
  if (!solPointIsValid(point) || !position || !point->surface->patches) return 0;
  float best = FLT_MAX;
  vec3 nearest = *position;
  for (solPatch *p = point->surface->patches; p; p = p->next)
    for (elementVertex *corner : p->root->corners) {
      // A triangle leaves its fourth corner null.
      if (!corner) continue;
      float dx = corner->position.x - position->x, dy = corner->position.y - position->y,
            dz = corner->position.z - position->z;
      // Squared distances order the corners just as true ones would, so no root is taken. On a tie
      // the first corner found stays.
      float distance = dx * dx + dy * dy + dz * dz;
      if (distance < best) {
        best = distance;
        nearest = corner->position;
      }
    }
  *position = nearest;
  return 1;
}

float solPointSetResolution(const surfacePoint *point, float value, int set, int wholeSurface) {
  if (!solPointIsValid(point) || !(value > 0.0f)) return 0.0f;
  auto change = [&](solPatch *p) { p->resolution = set ? value : p->resolution * value; };
  if (!wholeSurface) {
    change(point->patch);
    return point->patch->resolution;
  }
  for (solPatch *p = point->surface->patches; p; p = p->next) change(p);
  return averageResolution(point->surface);
}

int solSurfaceSetNoShadow(solSurface *surface, int on) { return setFlag(surface, SURF_NO_SHADOW, on); }
int solSurfaceSetExcluded(solSurface *surface, int on) { return setFlag(surface, SURF_EXCLUDED, on); }
int solSurfaceSetNoShoot(solSurface *surface, int on) { return setFlag(surface, SURF_NO_SHOOT, on); }
int solSurfaceSetLitTexture(solSurface *surface, int on) {
  return setFlag(surface, SURF_LIT_TEXTURE, on);
}

int solPointSetTextureOrientation(const surfacePoint *point, const vec3 *v0, const vec3 *v1,
                                  const vec3 *v2, uint16_t flags) {
  if (!solPointIsValid(point)) return 0;
  return solSurfaceSetTextureOrientation(point->surface, v0, v1, v2, flags);
}

// Returns 0 only when the function stops the walk by returning 0; a null function counts as a
// completed walk.
int solForEachSurface(solSurfaceFunc function) {
  if (!function) return 1;
  // The next surface is taken first: the function may delete the one it gets.
  for (solSurface *s = surfListNext(nullptr); s;) {
    solSurface *next = surfListNext(s);
    if (!function(s)) return 0;
    s = next;
  }
  return 1;
}
