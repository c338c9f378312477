#include "analysisgrid.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

#include "elemeval.h"
#include "geomtri.h"
#include "geomvec.h"
#include "mesh.h"
#include "pool.h"
#include "qvcolor.h"
#include "qvmessage.h"
#include "vecops.h"

using qvgeom::axis;

namespace {

struct gridPoint {
  surfacePoint point;
  vec3 position;
  color incident;
  color reflected;
  gridPoint *next;
};

// A patch's root polygon seen along the surface's dominant axis, with its
// box in that projection.
struct Outline {
  solPatch *patch;
  int corners;
  double u[4], v[4];
  double uMin, uMax, vMin, vMax;
};

struct Grid {
  int on = 0;
  vec3 origin{0, 0, 0};
  vec3 spacing{1, 1, 1};
  int precision = 6;
  analysisGridRegion region{};
  bool hasRegion = false;
  solSurface *surface = nullptr;
  gridPoint *points = nullptr;  // last candidate first
  gridPoint *cursor = nullptr;  // null: reset
  bool pointsStale = true;
  bool valuesStale = true;
  pool pointPool{};
  bool poolReady = false;
};

Grid grid;

void ensurePool() {
  if (grid.poolReady) return;
  poolInit(&grid.pointPool, sizeof(gridPoint), 64);
  grid.poolReady = true;
}

void emptyList() {
  if (grid.poolReady) poolReset(&grid.pointPool);
  grid.points = nullptr;
  grid.cursor = nullptr;
}

// Crossing number toward increasing u. Where an edge meets the point's line
// is compared by cross-multiplication: no division, so no edge along u is a
// special case.
bool outlineContains(const Outline &o, double pu, double pv) {
  bool inside = false;
  for (int i = 0, j = o.corners - 1; i < o.corners; j = i++) {
    double au = o.u[j], av = o.v[j], bu = o.u[i], bv = o.v[i];
    if ((av >= pv) == (bv >= pv)) continue;
    double along = (pv - av) * (bu - au);
    double across = (pu - au) * (bv - av);
    if (bv > av ? along > across : along < across) inside = !inside;
  }
  return inside;
}

std::vector<Outline> surfaceOutlines(solSurface *surface, int u, int v) {
  std::vector<Outline> outlines;
  for (solPatch *p = surface->patches; p; p = p->next) {
    if (!p->root) continue;
    Outline o{};
    o.patch = p;
    o.corners = p->root->corners[3] ? 4 : 3;
    for (int i = 0; i < o.corners; ++i) {
      o.u[i] = axis(p->root->corners[i]->position, u);
      o.v[i] = axis(p->root->corners[i]->position, v);
    }
    o.uMin = *std::min_element(o.u, o.u + o.corners);
    o.uMax = *std::max_element(o.u, o.u + o.corners);
    o.vMin = *std::min_element(o.v, o.v + o.corners);
    o.vMax = *std::max_element(o.v, o.v + o.corners);
    outlines.push_back(o);
  }
  return outlines;
}

// A point of the patch at the projected position, put at the head of the
// list; false when memory ran out.
bool addPoint(solSurface *surface, solPatch *patch, const vec3 &position) {
  auto *gp = static_cast<gridPoint *>(poolAlloc(&grid.pointPool));
  if (!gp) return false;
  *gp = gridPoint{};
  gp->point.patch = patch;
  gp->point.surface = surface;
  gp->point.position = position;
  elementVertex *const *c = patch->root->corners;
  if (c[3])
    geomQuadInverseBilinear(&gp->point.s, &gp->point.t, &c[0]->position, &c[1]->position,
                            &c[2]->position, &c[3]->position, &position, &surface->normal);
  else
    geomTriBarycentric(&gp->point.s, &gp->point.t, &c[0]->position, &c[1]->position,
                       &c[2]->position, &position, &surface->normal);
  gp->next = grid.points;
  grid.points = gp;
  return true;
}

// Lays the grid lines over the surface's box and keeps the candidates that
// fall in a patch. 1, or 0 after messageSetLastError with no points.
int buildPoints() {
  ensurePool();
  emptyList();
  grid.valuesStale = true;
  solSurface *surface = grid.surface;
  if (!surface || !surface->patches) {
    grid.pointsStale = false;
    return 1;
  }
  int a = surface->axis, u = (a + 1) % 3, v = (a + 2) % 3;
  double normalA = axis(surface->normal, a);
  if (normalA == 0) {
    // Not prepared: no plane to project onto.
    grid.pointsStale = false;
    return 1;
  }

  box3 box;
  surfBounds(surface, &box);
  double originU = axis(grid.origin, u), originV = axis(grid.origin, v);
  double spacingU = axis(grid.spacing, u), spacingV = axis(grid.spacing, v);
  double i0 = std::ceil((axis(box.min, u) - originU) / spacingU);
  double i1 = std::floor((axis(box.max, u) - originU) / spacingU);
  double j0 = std::ceil((axis(box.min, v) - originV) / spacingV);
  double j1 = std::floor((axis(box.max, v) - originV) / spacingV);
  double columns = i1 - i0 + 1, rows = j1 - j0 + 1;
  double candidates = columns > 0 && rows > 0 ? columns * rows : 0.0;
  if (!std::isfinite(columns) || !std::isfinite(rows)) candidates = HUGE_VAL;  // an infinite origin
  if (candidates > static_cast<double>(ANALYSIS_GRID_MAX_CANDIDATES)) {
    errno = 0;  // not a system error: no reason text after the message
    messageSetLastError("qvmsg", 12960, candidates, static_cast<int>(ANALYSIS_GRID_MAX_CANDIDATES));
    return 0;
  }
  grid.pointsStale = false;
  if (candidates == 0) return 1;

  std::vector<Outline> outlines = surfaceOutlines(surface, u, v);
  std::vector<const Outline *> column;  // the patches the current grid line crosses
  column.reserve(outlines.size());
  double normalU = axis(surface->normal, u), normalV = axis(surface->normal, v);
  // Both counts are within the limit here. Coordinates are rounded to the
  // floats a position holds, so that the inside test sees the stored point.
  for (int i = 0; i < static_cast<int>(columns); ++i) {
    double pu = static_cast<float>((i0 + i) * spacingU + originU);
    column.clear();
    for (const Outline &o : outlines)
      if (pu >= o.uMin && pu <= o.uMax) column.push_back(&o);
    if (column.empty()) continue;
    for (int j = 0; j < static_cast<int>(rows); ++j) {
      double pv = static_cast<float>((j0 + j) * spacingV + originV);
      for (const Outline *o : column) {
        if (pv < o->vMin || pv > o->vMax || !outlineContains(*o, pu, pv)) continue;
        vec3 position;
        axis(position, u) = static_cast<float>(pu);
        axis(position, v) = static_cast<float>(pv);
        axis(position, a) =
            static_cast<float>(-(normalU * pu + normalV * pv + surface->offset) / normalA);
        if (!addPoint(surface, o->patch, position)) {
          emptyList();
          grid.pointsStale = true;
          messageSetLastError("qvmsg", 12961);
          return 0;
        }
        break;
      }
    }
  }
  return 1;
}

void computeValues() {
  if (grid.surface) {
    const attr *material = grid.surface->attr;
    for (gridPoint *gp = grid.points; gp; gp = gp->next) {
      gp->position = gp->point.position;
      if (!elemPointColor(&gp->point, &gp->incident)) colorSetGray(&gp->incident, 0.0f);
      attrReflectedColor(material, &gp->incident, &gp->reflected);
    }
  }
  grid.valuesStale = false;
}

// The value about fraction of the points exceed, of the incident or the
// reflected colour's luminance; the cursor is left reset.
float percentile(float fraction, const color gridPoint::*colour) {
  analysisGridUpdate();
  std::vector<double> values;
  for (gridPoint *gp = grid.points; gp; gp = gp->next)
    values.push_back(colorMagnitude(&(gp->*colour)));
  grid.cursor = nullptr;
  if (values.empty()) return 0.0f;
  std::sort(values.begin(), values.end());

  double f = std::isnan(fraction) ? 0.0 : std::clamp(static_cast<double>(fraction), 0.0, 1.0);
  double n = static_cast<double>(values.size());
  double position = (1.0 - f) * n;
  auto k = static_cast<size_t>(position);
  if (k >= values.size()) return static_cast<float>(values.back() + 1.0);
  if (k + 1 == values.size()) return static_cast<float>(values[k]);
  return static_cast<float>(values[k] + (values[k + 1] - values[k]) * (position - k));
}

}  // namespace

void analysisGridInit(void) {
  if (grid.poolReady) poolFreeAll(&grid.pointPool);
  ensurePool();
  pool kept = grid.pointPool;
  grid = Grid{};
  grid.pointPool = kept;
  grid.poolReady = true;
}

void analysisGridFree(void) {
  grid.points = nullptr;
  grid.cursor = nullptr;
  if (grid.poolReady) poolFreeAll(&grid.pointPool);
  grid.pointsStale = true;
  grid.valuesStale = true;
}

int analysisGridMemSize(void) {
  return grid.poolReady ? static_cast<int>(poolMemSize(&grid.pointPool)) : 0;
}

void analysisGridSetOn(int on) { grid.on = on; }

int analysisGridIsOn(void) { return grid.on; }

void analysisGridSetOrigin(const vec3 *origin) {
  if (!origin) return;
  if (!geomVec3Equal(origin, &grid.origin)) grid.pointsStale = grid.valuesStale = true;
  grid.origin = *origin;
}

void analysisGridGetOrigin(vec3 *origin) {
  if (origin) *origin = grid.origin;
}

int analysisGridSetSpacing(const vec3 *spacing) {
  // A spacing of 0 or below would lay infinitely many lines, or none.
  if (!spacing || !(spacing->x > 0 && spacing->y > 0 && spacing->z > 0) ||
      !std::isfinite(spacing->x) || !std::isfinite(spacing->y) || !std::isfinite(spacing->z)) {
    errno = 0;  // not a system error: no reason text after the message
    messageSetLastError("qvmsg", 12901);
    return 0;
  }
  if (!geomVec3Equal(spacing, &grid.spacing)) grid.pointsStale = grid.valuesStale = true;
  grid.spacing = *spacing;
  return 1;
}

void analysisGridGetSpacing(vec3 *spacing) {
  if (spacing) *spacing = grid.spacing;
}

void analysisGridSetPrecision(int precision) { grid.precision = std::clamp(precision, 1, 16); }

int analysisGridGetPrecision(void) { return grid.precision; }

void analysisGridSetRegion(const analysisGridRegion *region) {
  grid.hasRegion = region != nullptr;
  if (region) grid.region = *region;
  // Through the setter, so that points on the old surface never outlive it.
  analysisGridSetSurface(region ? region->surface : nullptr);
}

const analysisGridRegion *analysisGridGetRegion(void) {
  return grid.hasRegion ? &grid.region : nullptr;
}

void analysisGridSetSurface(solSurface *surface) {
  if (surface != grid.surface) grid.pointsStale = grid.valuesStale = true;
  grid.surface = surface;
}

solSurface *analysisGridGetSurface(void) { return grid.surface; }

void analysisGridInvalidate(void) { grid.valuesStale = true; }

int analysisGridUpdate(void) {
  int built = 1;
  if (grid.pointsStale) built = buildPoints();
  if (built && grid.valuesStale) computeValues();
  grid.cursor = nullptr;
  return built;
}

int analysisGridNextPoint(void) {
  grid.cursor = grid.cursor ? grid.cursor->next : grid.points;
  return grid.cursor != nullptr;
}

void analysisGridPointPosition(vec3 *position) {
  if (grid.cursor && position) *position = grid.cursor->position;
}

double analysisGridPointIlluminance(void) {
  return grid.cursor ? colorMagnitude(&grid.cursor->incident) : 0.0;
}

double analysisGridPointLuminance(void) {
  return grid.cursor ? colorMagnitude(&grid.cursor->reflected) : 0.0;
}

float analysisGridIlluminancePercentile(float fraction) {
  return percentile(fraction, &gridPoint::incident);
}

float analysisGridLuminancePercentile(float fraction) {
  return percentile(fraction, &gridPoint::reflected);
}
