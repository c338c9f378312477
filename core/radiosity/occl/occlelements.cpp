// Intersection records: how each patch is classified, and the three record
// arrays (kinds 1 and 2, kind 3, kind 4) the patches point into.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "geomvec.h"
#include "occlinternal.h"
#include "occltree.h"
#include "qvmessage.h"
#include "ray.h"
#include "surflist.h"
#include "vecops.h"
#include "workpool.h"

namespace {

rayElement *plainRecords;     // kinds 1 and 2
rayElementQuad *quadRecords;  // kind 3
rayElementPair *pairRecords;  // kind 4
double recordBytes;
// Set by a preparation: the records are rebuilt when first needed.
bool recordsStale = false;

struct Plane {
  vec3 normal;
  float offset;
};

vec3 sub(const vec3 &a, const vec3 &b) { return vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
using qvgeom::dot;
vec3 cross(const vec3 &a, const vec3 &b) {
  return vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float component(const vec3 &p, int axis) { return (&p.x)[axis]; }

// The least float whose square root is at least root, and the greatest
// whose square root is at most root: a length test on the square then
// decides as the test on the root itself would, without taking it.
float leastSquareAtLeast(float root) {
  float x = root * root;
  while (std::sqrt(x) >= root) x = std::nextafter(x, 0.0f);
  while (std::sqrt(x) < root) x = std::nextafter(x, INFINITY);
  return x;
}
float greatestSquareAtMost(float root) {
  float x = root * root;
  while (std::sqrt(x) <= root) x = std::nextafter(x, INFINITY);
  while (std::sqrt(x) > root) x = std::nextafter(x, 0.0f);
  return x;
}
const float kUnitSquareLow = leastSquareAtLeast(0.9f);
const float kUnitSquareHigh = greatestSquareAtMost(1.1f);

// The plane through three points; usable only when the normalised normal
// really has a length within 0.9 to 1.1 (a zero or NaN cross product does not).
bool planeFromPoints(const vec3 &a, const vec3 &b, const vec3 &c, Plane &plane) {
  plane.normal = cross(sub(b, a), sub(c, a));
  geomVec3Normalize(&plane.normal);
  plane.offset = -dot(plane.normal, a);
  const float square = dot(plane.normal, plane.normal);
  return square >= kUnitSquareLow && square <= kUnitSquareHigh;
}

bool pointsCollinear(const vec3 &p, const vec3 &q, const vec3 &r) {
  vec3 e = sub(q, p), w = sub(r, p);
  float lambda = dot(w, e) / dot(e, e);
  vec3 off{w.x - lambda * e.x, w.y - lambda * e.y, w.z - lambda * e.z};
  return dot(off, off) <= occlGetCollinearity();
}

bool isParallelogram(const vec3 v[4]) {
  vec3 e01 = sub(v[1], v[0]), e32 = sub(v[2], v[3]);
  vec3 e03 = sub(v[3], v[0]), e12 = sub(v[2], v[1]);
  vec3 a = sub(e01, e32), b = sub(e03, e12);
  return dot(a, a) <= 1e-6f * dot(e01, e01) && dot(b, b) <= 1e-6f * dot(e03, e03);
}

struct Classification {
  int kind;
  int corner;  // dropped corner (kind 1 of a quadrilateral) or split corner (kind 4); -1 else
};

Classification classifyPatch(const vec3 *v, int cornerCount) {
  Plane plane;
  if (cornerCount == 3)
    return {planeFromPoints(v[0], v[1], v[2], plane) ? RAY_ELEMENT_TRIANGLE : RAY_ELEMENT_NONE,
            -1};
  // The planes of the four corner triangles, each computed once.
  Plane p013, p231, p120, p302;
  const bool flat013 = planeFromPoints(v[0], v[1], v[3], p013);
  const bool flat231 = planeFromPoints(v[2], v[3], v[1], p231);
  if (!flat013 && !flat231) return {RAY_ELEMENT_NONE, -1};
  for (int i = 1; i <= 4; ++i)
    if (pointsCollinear(v[i - 1], v[i % 4], v[(i + 1) % 4]))
      return {RAY_ELEMENT_TRIANGLE, i % 4};
  // Folded or concave: the two halves of a diagonal face opposite ways.
  if (dot(p013.normal, p231.normal) <= 0) return {RAY_ELEMENT_PAIR, 0};
  planeFromPoints(v[1], v[2], v[0], p120);
  planeFromPoints(v[3], v[0], v[2], p302);
  if (dot(p120.normal, p302.normal) <= 0) return {RAY_ELEMENT_PAIR, 1};
  for (int i = 0; i < 4; ++i)
    if (std::fabs(dot(p302.normal, v[i]) + p302.offset) > 1e-6f) return {RAY_ELEMENT_PAIR, 0};
  return {isParallelogram(v) ? RAY_ELEMENT_PARALLELOGRAM : RAY_ELEMENT_QUAD, -1};
}

// Reciprocals of a vanishing determinant stay finite, so that the frame
// coordinates of a sliver are large rather than infinite or NaN.
float guardedReciprocal(float d) {
  float r = 1.0f / d;
  if (r != r || r > 1e37f) return 1.0f;
  if (r < -1e37f) return -1.0f;
  return r;
}

void edgeRecord(rayFrame &frame, const vec3 &a, const vec3 &b, const vec3 &c, int u, int v) {
  Plane plane;
  planeFromPoints(a, b, c, plane);
  frame.normal = plane.normal;
  frame.offset = plane.offset;
  frame.au = component(a, u);
  frame.av = component(a, v);
  vec3 e1 = sub(b, a), e2 = sub(c, a);
  float d = component(e1, u) * component(e2, v) - component(e1, v) * component(e2, u);
  float r = guardedReciprocal(d), r2 = guardedReciprocal(-d);
  frame.c[0] = r * component(e2, v);
  frame.c[1] = -r * component(e2, u);
  frame.c[2] = r2 * component(e1, v);
  frame.c[3] = -r2 * component(e1, u);
}

// The two coordinates kept when points are projected onto the plane.
void projectionAxes(const vec3 &n, int &u, int &v) {
  float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ax > ay && ax > az) {
    u = 1, v = 2;
  } else if (ay >= ax && ay > az) {
    u = 2, v = 0;
  } else {
    u = 0, v = 1;
  }
}

int patchCorners(const solPatch *patch, vec3 v[4]) {
  const solElement *root = patch->root;
  if (!root) return 0;
  for (int i = 0; i < 3; ++i)
    if (!root->corners[i]) return 0;
  for (int i = 0; i < 3; ++i) v[i] = root->corners[i]->position;
  if (!root->corners[3]) return 3;
  v[3] = root->corners[3]->position;
  return 4;
}

Classification classify(const solPatch *patch, vec3 v[4], int &cornerCount) {
  cornerCount = patchCorners(patch, v);
  if (!cornerCount) return {RAY_ELEMENT_NONE, -1};
  return classifyPatch(v, cornerCount);
}

void fillHeader(rayElement &record, int kind, solPatch *patch, solSurface *surface) {
  // The padding after the kind is zeroed too, so that the records are the
  // same bytes whoever fills them and whatever the allocator handed out.
  std::memset(&record, 0, sizeof record);
  record.kind = kind;
  record.patch = patch;
  record.surface = surface;
  projectionAxes(surface->normal, record.u, record.v);
}

void fillTriangle(rayElement &record, const vec3 *v, int cornerCount, int dropped) {
  // The corners that remain when the middle one of a straight run is dropped.
  static const int kept[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
  const int *k = cornerCount == 3 ? kept[3] : kept[dropped];
  edgeRecord(record.frame, v[k[0]], v[k[1]], v[k[2]], record.u, record.v);
}

void fillQuad(rayElementQuad &record, const vec3 *v) {
  rayElement &e = record.element;
  edgeRecord(e.frame, v[0], v[1], v[3], e.u, e.v);
  float du = component(v[2], e.u) - e.frame.au, dv = component(v[2], e.v) - e.frame.av;
  record.s2 = e.frame.c[0] * du + e.frame.c[1] * dv;
  record.t2 = e.frame.c[2] * du + e.frame.c[3] * dv;
  record.k1 = (record.s2 - 1) / record.t2;
  record.k2 = (record.t2 - 1) / record.s2;
}

void fillPair(rayElementPair &record, const vec3 *v, int k) {
  rayElement &e = record.element;
  edgeRecord(e.frame, v[k], v[(k + 1) % 4], v[(k + 2) % 4], e.u, e.v);
  edgeRecord(record.second, v[k], v[(k + 2) % 4], v[(k + 3) % 4], e.u, e.v);
}

// Patches per run of the parallel passes: large enough that a run outweighs
// handing it out.
constexpr size_t kPatchRun = 2048;

void freeRecords() {
  std::free(plainRecords);
  std::free(quadRecords);
  std::free(pairRecords);
  plainRecords = nullptr;
  quadRecords = nullptr;
  pairRecords = nullptr;
  recordBytes = 0;
}

template <typename Fn>
void forEachPatch(Fn fn) {
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    for (solPatch *p = s->patches; p; p = p->next) fn(s, p);
}

struct Listed {
  solSurface *surface;
  solPatch *patch;
};

// The records each run of patches fills: where it starts in each array.
struct RunStart {
  size_t plain = 0, quad = 0, pair = 0;
};

void fillRecord(const Listed &at, const Classification &c, RunStart &next) {
  if (c.kind == RAY_ELEMENT_NONE) return;
  vec3 v[4];
  const int cornerCount = patchCorners(at.patch, v);
  solSurface *s = at.surface;
  solPatch *p = at.patch;
  switch (c.kind) {
    case RAY_ELEMENT_TRIANGLE:
    case RAY_ELEMENT_PARALLELOGRAM: {
      rayElement &record = plainRecords[next.plain++];
      fillHeader(record, c.kind, p, s);
      if (c.kind == RAY_ELEMENT_TRIANGLE)
        fillTriangle(record, v, cornerCount, c.corner);
      else
        edgeRecord(record.frame, v[0], v[1], v[3], record.u, record.v);
      p->intersection = &record;
      break;
    }
    case RAY_ELEMENT_QUAD: {
      rayElementQuad &record = quadRecords[next.quad++];
      fillHeader(record.element, c.kind, p, s);
      fillQuad(record, v);
      p->intersection = &record.element;
      break;
    }
    case RAY_ELEMENT_PAIR: {
      rayElementPair &record = pairRecords[next.pair++];
      fillHeader(record.element, c.kind, p, s);
      fillPair(record, v, c.corner);
      p->intersection = &record.element;
      break;
    }
    default:
      break;
  }
}

}  // namespace

int occlBuildElements(void) {
  recordsStale = false;  // a failed build is not retried before the next preparation
  occlDropEngineTrees();
  freeRecords();
  occlReadCollinearity();
  // Each patch is classified once: the count sizes the record arrays, the
  // classes fill them. Runs of patches are classified and filled on the
  // shooting threads; each run's records start where the runs before it end,
  // so the arrays come out as one thread would fill them.
  std::vector<Listed> patches;
  std::vector<Classification> classes;
  std::vector<RunStart> starts;
  size_t patchCount = 0;
  bool listed = true;
  try {
    forEachPatch([&](solSurface *s, solPatch *p) { patches.push_back({s, p}); });
    classes.resize(patches.size());
    starts.resize((patches.size() + kPatchRun - 1) / kPatchRun + 1);
  } catch (const std::bad_alloc &) {
    listed = false;
  }
  if (!listed) {
    // Every patch still loses its old record.
    forEachPatch([&](solSurface *, solPatch *p) {
      p->intersection = nullptr;
      ++patchCount;
    });
    messageSetLastError("qvmsg", 12850, static_cast<int>(patchCount));
    return 0;
  }
  patchCount = patches.size();
  const size_t runs = starts.size() - 1;
  workPoolRunTasks(runs, [&](size_t run) {
    const size_t end = std::min(patchCount, (run + 1) * kPatchRun);
    RunStart count;
    vec3 v[4];
    int cornerCount;
    for (size_t i = run * kPatchRun; i < end; ++i) {
      patches[i].patch->intersection = nullptr;
      classes[i] = classify(patches[i].patch, v, cornerCount);
      switch (classes[i].kind) {
        case RAY_ELEMENT_TRIANGLE:
        case RAY_ELEMENT_PARALLELOGRAM: ++count.plain; break;
        case RAY_ELEMENT_QUAD: ++count.quad; break;
        case RAY_ELEMENT_PAIR: ++count.pair; break;
        default: break;
      }
    }
    starts[run + 1] = count;
  });
  for (size_t run = 0; run < runs; ++run) {
    starts[run + 1].plain += starts[run].plain;
    starts[run + 1].quad += starts[run].quad;
    starts[run + 1].pair += starts[run].pair;
  }
  const size_t plainCount = starts[runs].plain, quadCount = starts[runs].quad,
               pairCount = starts[runs].pair;
  if (plainCount) plainRecords = static_cast<rayElement *>(std::malloc(plainCount * sizeof(rayElement)));
  if (quadCount) quadRecords = static_cast<rayElementQuad *>(std::malloc(quadCount * sizeof(rayElementQuad)));
  if (pairCount) pairRecords = static_cast<rayElementPair *>(std::malloc(pairCount * sizeof(rayElementPair)));
  if ((plainCount && !plainRecords) || (quadCount && !quadRecords) || (pairCount && !pairRecords)) {
    freeRecords();
    messageSetLastError("qvmsg", 12850, static_cast<int>(patchCount));
    return 0;
  }
  recordBytes = static_cast<double>(plainCount * sizeof(rayElement) +
                                    quadCount * sizeof(rayElementQuad) +
                                    pairCount * sizeof(rayElementPair));
  workPoolRunTasks(runs, [&](size_t run) {
    const size_t end = std::min(patchCount, (run + 1) * kPatchRun);
    RunStart next = starts[run];
    for (size_t i = run * kPatchRun; i < end; ++i) fillRecord(patches[i], classes[i], next);
  });
  return 1;
}

void occlMarkElementsStale(void) {
  occlDropEngineTrees();
  recordsStale = true;
}

int occlEnsureElements(void) { return recordsStale ? occlBuildElements() : 1; }

double occlRecordsMemSize() { return recordBytes; }
