// Sums and measures over the whole surface list.
#include <bit>
#include <cfloat>
#include <cmath>

#include "attrtable.h"
#include "geomvec.h"
#include "measures.h"
#include "mesh.h"
#include "receiver.h"
#include "surflist.h"
#include "surflist_private.h"
#include "vertex.h"

using surflist::state;

void surfListMarkEnergyDirty(void) {
  state.energyDirty = true;
}

// Each note goes to two lists because two readers use them up at different times:
// surfListColorSums empties unshotNoted, and the choice of the next shooter empties shooterNoted.
// A surface noted twice is merely read twice.
void surfListNoteUnshot(solSurface *surface) {
  if (!surface) return;
  state.unshotNoted.push_back(surface);
  // Lights shoot one after another before a patch is chosen: past one note
  // a surface, reading every patch once is cheaper than keeping the notes.
  if (state.shooterReread) return;
  if (state.shooterNoted.size() > state.sumsSurfaces.size()) {
    state.shooterNoted.clear();
    state.shooterReread = true;
    return;
  }
  state.shooterNoted.push_back(surface);
}

void surfListMarkUnshotDirty(void) {
  state.unshotDirty = true;
}

namespace {

// Walks the chain on every call; readNotedPatches compares the result with the stored count to
// detect a surface whose patches changed.
uint32_t patchCount(const solSurface *s) {
  uint32_t count = 0;
  for (const solPatch *p = s->patches; p; p = p->next) ++count;
  return count;
}

// A colour that adds nothing to a sum: every channel +0 or -0 (a sum that
// starts at +0 never becomes -0, and x + 0 is x). Not a number adds.
bool addsNothing(const color &c) {
  return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f;
}

// Patch 70 is bit 6 of word 1. The bit has to be cleared as well as set, since a patch that was
// live can turn black after it shoots.
void noteLive(uint32_t i, const color &c) {
  const uint64_t bit = uint64_t{1} << (i % 64);
  if (addsNothing(c))
    state.sumsLive[i / 64] &= ~bit;
  else
    state.sumsLive[i / 64] |= bit;
}

void readPatches(const surflist::State::SumsSurface &entry, bool colours, bool values) {
  uint32_t i = entry.first;
  for (solPatch *p = entry.surface->patches; p; p = p->next, ++i) {
    if (colours) {
      state.sumsPatches[i] = p->root->unshot;
      noteLive(i, p->root->unshot);
    }
    if (!values) continue;
    // Adds the new state minus the old one, so it has to run before the old value is overwritten.
    // When a NaN goes away, 0 - 1 wraps around in unsigned arithmetic, and adding that lowers the
    // count by one.
    state.shootNaNs += static_cast<uint32_t>(std::isnan(p->unshot)) -
                       static_cast<uint32_t>(std::isnan(state.shootValues[i]));
    state.shootValues[i] = p->unshot;
  }
}

}  // namespace

// The first pass gives each surface a contiguous range of slots, the second fills them. Surfaces
// with 2, 0 and 3 patches start at 0, 2 and 2, with a total of 5.
void surflist::readAllPatches() {
  state.sumsSurfaces.clear();
  state.sumsIndex.clear();
  uint32_t total = 0;
  for (solSurface *s = state.head; s; s = s->next) {
    const uint32_t count = patchCount(s);
    state.sumsIndex[s] = static_cast<uint32_t>(state.sumsSurfaces.size());
    state.sumsSurfaces.push_back({s, total, count, inSums(s), shoots(s)});
    total += count;
  }
  state.sumsPatches.assign(total, color{0, 0, 0});
  // Rounded up to whole words: 65 patches take two.
  state.sumsLive.assign((total + 63) / 64, 0);
  // The zeros matter together with the NaN count reset below: readPatches subtracts the old
  // value's state, which must start out as a number.
  state.shootValues.assign(total, 0.0f);
  state.shootPatches.resize(total);
  state.shootOwners.resize(total);
  state.shootNaNs = 0;
  for (uint32_t e = 0; e < state.sumsSurfaces.size(); ++e) {
    const State::SumsSurface &entry = state.sumsSurfaces[e];
    readPatches(entry, true, true);
    uint32_t i = entry.first;
    for (solPatch *p = entry.surface->patches; p; p = p->next, ++i) {
      state.shootPatches[i] = p;
      state.shootOwners[i] = e;
    }
  }
  state.energyDirty = false;
  // The reading may have been asked for by the shooter choice, which takes no sums. With
  // energyDirty now cleared, this mark is what still makes surfListColorSums add up again.
  state.totalsStale = true;
  state.unshotNoted.clear();
  state.shooterNoted.clear();
  state.shooterReread = false;
  // Comes last because the leaves are chosen from the values, the owners and the shoots marks
  // filled in above.
  shooterTreeBuild();
}

// Both checks come before anything is written, so false leaves the arrays as they were. The
// tournament depends on the values alone and is left as it is when only colours are read.
bool surflist::readNotedPatches(const solSurface *surface, bool colours, bool values) {
  auto found = state.sumsIndex.find(surface);
  if (found == state.sumsIndex.end()) return false;
  const State::SumsSurface &entry = state.sumsSurfaces[found->second];
  if (patchCount(surface) != entry.count) return false;
  readPatches(entry, colours, values);
  if (values) shooterTreeUpdate(entry);
  return true;
}

namespace {

// False when a noted surface is not where the list has it (then every
// patch is read again).
bool updateSums() {
  // Stopping halfway leaves some surfaces updated and others not; the caller then reads every
  // patch, which overwrites them all.
  for (solSurface *s : state.unshotNoted)
    if (!surflist::readNotedPatches(s, true, false)) return false;
  // Layers and flags change without telling the sums; they are looked at
  // as a scan would.
  for (surflist::State::SumsSurface &entry : state.sumsSurfaces)
    entry.counts = surflist::inSums(entry.surface);
  return true;
}

}  // namespace

void surfListColorSums(color *net, color *gross) {
  if (state.energyDirty || state.unshotDirty || state.totalsStale) {
    if (state.energyDirty || !updateSums()) surflist::readAllPatches();
    state.unshotNoted.clear();
    // The patches in list order, added one by one as a scan of the list
    // does; those that add nothing are passed over (most, while the light
    // has reached a few rooms).
    color sumNet{0, 0, 0};
    color sumGross{0, 0, 0};
    const std::vector<uint64_t> &live = state.sumsLive;
    for (std::size_t word = 0; word < live.size(); ++word) {
      // Clearing the lowest set bit each round visits the patches in ascending order. In word 1,
      // bits 4 and 6 give patches 68 and 70.
      for (uint64_t bits = live[word]; bits; bits &= bits - 1) {
        const std::size_t i = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
        if (!state.sumsSurfaces[state.shootOwners[i]].counts) continue;
        const color *c = &state.sumsPatches[i];
        sumNet = {sumNet.r + c->r, sumNet.g + c->g, sumNet.b + c->b};
        // Gross adds magnitudes, so opposite signs do not cancel: 2 and -0.5 give net 1.5 but
        // gross 2.5.
        sumGross = {sumGross.r + std::fabs(c->r), sumGross.g + std::fabs(c->g),
                    sumGross.b + std::fabs(c->b)};
      }
    }
    state.netUnshot = sumNet;
    state.grossUnshot = sumGross;
    state.unshotDirty = false;
    state.totalsStale = false;
  }
  if (net) *net = state.netUnshot;
  if (gross) *gross = state.grossUnshot;
}

float surfListTotalArea(void) {
  // The inSums test runs only while recomputing, so the cached area stands until areaDirty is set
  // again.
  if (state.areaDirty) {
    float total = 0.0f;
    for (solSurface *s = state.head; s; s = s->next)
      if (surflist::inSums(s)) total += surfArea(s);
    state.totalArea = total;
    state.areaDirty = false;
  }
  return state.totalArea;
}

void surfListColorAverage(color *average) {
  color sum{0, 0, 0};
  float totalArea = 0.0f;
  for (solSurface *s = state.head; s; s = s->next) {
    // A surface without an attr adds neither colour nor area, so it does not darken the average.
    if (!surflist::inSums(s) || !s->attr) continue;
    float area = surfArea(s);
    colorAddScaled(&sum, &sum, &s->attr->effectiveReflectance, area);
    totalArea += area;
  }
  if (totalArea > 0.0f)
    colorDivide(average, &sum, totalArea);
  else
    *average = color{0, 0, 0};
}

float surfListLogAverageLuminance(void) {
  double weighted = 0.0;
  double totalArea = 0.0;
  for (solSurface *s = state.head; s; s = s->next) {
    if (!surflist::inSums(s)) continue;
    float area = 0.0f;
    weighted += surfLogLuminanceSum(s, &area);
    totalArea += area;
  }
  // Written as a negation so that a NaN area also returns 0 before the division.
  if (!(totalArea > 0.0)) return 0.0f;
  return (float)(std::exp(weighted / totalArea) - 1.0);
}

// Largest value of a per-surface measure over the visible, receiving surfaces.
static float maxOver(float (*measure)(const solSurface *)) {
  float best = 0.0f;
  for (solSurface *s = state.head; s; s = s->next) {
    // Unlike inSums, this lets surfaces with SURF_NO_SHOOT through.
    if (!surflist::layerIsOn(s) || (s->flags & SURF_EXCLUDED)) continue;
    float v = measure(s);
    if (v > best) best = v;
  }
  return best;
}

float surfListMaxLuminance(void) {
  return maxOver(surfMaxLuminance);
}

float surfListMaxIlluminance(void) {
  return maxOver(surfMaxIlluminance);
}

int surfListExtent(box3 *box) {
  bool found = false;
  for (solSurface *s = state.head; s; s = s->next) {
    for (const solPatch *p = s->patches; p; p = p->next) {
      // A triangle's fourth corner is null, which ends the loop after three.
      for (int i = 0; i < 4 && p->root->corners[i]; i++) {
        const vec3 &corner = p->root->corners[i]->position;
        if (found) geomBoxAddPoint(box, box, &corner);
        else geomBoxFromPoint(box, &corner);
        found = true;
      }
    }
  }
  return found ? 1 : 0;
}

void surfListSceneBox(int recompute, vec3 *min, vec3 *max) {
  if (recompute) {
    if (!state.head) {
      state.sceneMin = vec3{-1, -1, -1};
      state.sceneMax = vec3{1, 1, 1};
    } else {
      // Inverted limits let the first corner set both lo and hi, wherever it lies.
      vec3 lo{FLT_MAX, FLT_MAX, FLT_MAX};
      vec3 hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
      for (solSurface *s = state.head; s; s = s->next) {
        if (!surflist::layerIsOn(s) || !s->patches) continue;
        const solElement *root = s->patches->root;
        for (int i = 0; i < 4 && root->corners[i]; i++) {
          const vec3 &p = root->corners[i]->position;
          if (p.x < lo.x) lo.x = p.x;
          if (p.y < lo.y) lo.y = p.y;
          if (p.z < lo.z) lo.z = p.z;
          if (p.x > hi.x) hi.x = p.x;
          if (p.y > hi.y) hi.y = p.y;
          if (p.z > hi.z) hi.z = p.z;
        }
      }
      state.sceneMin = lo;
      state.sceneMax = hi;
    }
  }
  if (min) *min = state.sceneMin;
  if (max) *max = state.sceneMax;
}

int surfListEstimateElements(float size) {
  if (!(size > 0.0f)) size = receiverGetMaxElementSize();
  const float cell = size * size;
  const double limit = 1879048191.0;
  double count = 0.0;
  for (solSurface *s = state.head; s; s = s->next)
    for (solPatch *p = s->patches; p; p = p->next) count += std::ceil(p->resolution * p->area / cell);
  // The sum is kept in double and capped before the cast, because converting a double beyond int's
  // range is undefined.
  return count >= limit ? 1879048191 : (int)count;
}

float surfListProjectedArea(const vec3 *direction, int windowsOnly) {
  float total = 0.0f;
  for (solSurface *s = state.head; s; s = s->next) {
    if (!surflist::layerIsOn(s)) continue;
    // With windowsOnly set, a window counts even if it is also SURF_EXCLUDED.
    if (windowsOnly ? !(s->flags & SURF_WINDOW) : (s->flags & SURF_EXCLUDED)) continue;
    // The dot product is the cosine only when direction and normal both have unit length.
    float cosine = s->normal.x * direction->x + s->normal.y * direction->y + s->normal.z * direction->z;
    if (cosine > 0.0f) total += surfArea(s) * cosine;
  }
  return total;
}

float surfListWindowArea(void) {
  float total = 0.0f;
  for (solSurface *s = state.head; s; s = s->next)
    if (surflist::layerIsOn(s) && (s->flags & SURF_WINDOW)) total += surfArea(s);
  return total;
}
