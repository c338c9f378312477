// The check mode: at full size, the occluder trees and the surface
// hierarchy must give exactly the brute-force answers. 20,000 quads and
// triangles (half opaque, half glass) with 200,000 segments and rays, and a
// hierarchy over 5,000 planar surfaces with 200,000 rays.
#include <chrono>
#include <cstdio>

#include "hall.h"
#include "occl_fixtures.h"
#include "surftree.h"

namespace {

// Tied to kSide: 20,000 polygons in 74 cubed (405,224) is about 0.049 per unit of volume, against
// 400 / 8,000 = 0.05 in the test suite. Changing one without the other changes how often queries
// hit.
constexpr int kPolygons = 20000;
constexpr int kHierarchySurfaces = 5000;
constexpr int kQueries = 200000;
// The density of the test suite's scenes (400 polygons in a cube of 20).
constexpr float kSide = 74;

// A null material is what isOpaque looks for, so the coin toss here decides which of the two trees
// a polygon belongs to.
attr *halfGlass(Scene &scene, std::mt19937 &rng) {
  return rng() % 2 ? dyadicGlass(scene, rng) : nullptr;
}

// The hierarchy's surfaces wait on a layer of their own, out of the trees.
bool inTrees(const solSurface *s) { return !s->layer; }
bool isGlass(const solSurface *s) { return inTrees(s) && s->attr; }
bool isOpaque(const solSurface *s) { return inTrees(s) && !s->attr; }

// The range includes its upper end, so with n surfaces n of the 3n + 1 values name one: about a
// third of the calls return a surface and the rest null. This covers queries both with and without
// a surface to ignore.
solSurface *someSurface(Scene &scene, std::mt19937 &rng) {
  std::uniform_int_distribution<size_t> pick(0, 3 * scene.surfaces.size());
  size_t i = pick(rng);
  return i < scene.surfaces.size() ? &scene.surfaces[i] : nullptr;
}

ray randomSegment(Scene &scene, std::mt19937 &rng) {
  vec3 a = randomPoint(rng, kSide), b = randomPoint(rng, kSide);
  ray r{};
  raySegmentInit(&r, &a, &b, someSurface(scene, rng), someSurface(scene, rng));
  return r;
}

// Half of the rays get a limited reach of up to 148, more than the cube's diagonal of about 128,
// so some limits cut off hits and others change nothing.
ray randomRay(Scene &scene, std::mt19937 &rng) {
  std::uniform_real_distribution<float> reach(0, 2 * kSide);
  ray r{};
  vec3 origin = randomPoint(rng, kSide), direction = randomDirection(rng);
  rayInit(&r, &origin, &direction, 1, someSurface(scene, rng));
  if (rng() % 2) r.far = reach(rng);
  return r;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The share of positives shows that a check was not empty: zero mismatches would mean little if no
// query hit anything.
struct Tally {
  const char *name;
  long mismatches = 0, positives = 0;
  double treeSeconds = 0, bruteSeconds = 0;
  void print() const {
    std::printf("%-30s %7d queries  %.3f positive  %ld mismatches  tree %.3f s  brute force %.1f s\n",
                name, kQueries, double(positives) / kQueries, mismatches, treeSeconds, bruteSeconds);
    // Flushed so that each result appears when its check ends, even when the output goes to a pipe
    // or file.
    std::fflush(stdout);
  }
};

// The scan must cover exactly the surfaces in the tree, hence the isOpaque filter. Positives are
// counted from the brute-force answer, so a faulty tree cannot distort them.
Tally checkAnyHit(Scene &scene, std::mt19937 &rng) {
  Tally t{"any hit (opaque tree)"};
  const occluderTree *tree = occlTreeOpaque();
  const std::vector<const rayElement *> records = recordsOf(isOpaque);
  for (int i = 0; i < kQueries; ++i) {
    ray r = randomSegment(scene, rng);
    auto start = std::chrono::steady_clock::now();
    bool found = occlTreeAnyHit(tree, &r);
    t.treeSeconds += seconds(start);
    start = std::chrono::steady_clock::now();
    bool expected = bruteAnyHit(records, r);
    t.bruteSeconds += seconds(start);
    t.mismatches += found != expected;
    t.positives += expected;
  }
  return t;
}

Tally checkTransmission(Scene &scene, std::mt19937 &rng) {
  Tally t{"transmission (glass tree)"};
  const occluderTree *tree = occlTreeSeeThrough();
  const std::vector<const rayElement *> records = recordsOf(isGlass);
  for (int i = 0; i < kQueries; ++i) {
    ray r = randomSegment(scene, rng);
    // Each side filters its own white, and the results are compared without tolerance. The glass
    // colours must therefore give the same product in whatever order the panes are met.
    color found{1, 1, 1}, expected{1, 1, 1};
    auto start = std::chrono::steady_clock::now();
    int blocked = occlTreeTransmission(tree, &r, &found);
    t.treeSeconds += seconds(start);
    start = std::chrono::steady_clock::now();
    int expectedBlocked = bruteTransmission(records, r, expected);
    t.bruteSeconds += seconds(start);
    t.mismatches += blocked != expectedBlocked || found.r != expected.r || found.g != expected.g ||
                    found.b != expected.b;
    t.positives += expected.r < 1 || expected.g < 1 || expected.b < 1;
  }
  return t;
}

Tally checkFirstHit(Scene &scene, std::mt19937 &rng) {
  Tally t{"first hit (tree of all)"};
  const std::vector<const rayElement *> records = recordsOf(inTrees);
  for (int i = 0; i < kQueries; ++i) {
    ray r = randomRay(scene, rng);
    auto start = std::chrono::steady_clock::now();
    // Brute force goes first, while the ray is as randomRay made it, because occlTreeFirstHit
    // stores its hit in r. A result of 0 stands for no hit.
    float expected = bruteFirstHit(records, r);
    t.bruteSeconds += seconds(start);
    start = std::chrono::steady_clock::now();
    int found = occlTreeFirstHit(&r);
    t.treeSeconds += seconds(start);
    t.mismatches += found != (expected > 0) || (found && r.hit.distance != expected);
    t.positives += expected > 0;
  }
  return t;
}

// Surfaces from index first onward are the ones in the hierarchy, so the scan starts there. Unlike
// checkFirstHit, this compares the surface hit as well as the distance.
Tally checkHierarchy(Scene &scene, size_t first, std::mt19937 &rng) {
  Tally t{"first hit (surface hierarchy)"};
  for (int i = 0; i < kQueries; ++i) {
    ray r = randomRay(scene, rng);
    r.surfaceLeft = nullptr;
    // Every fifth ray, 40,000 of the 200,000, counts front faces only. It is set before the copy
    // so that both sides follow the same rule.
    r.frontFacesOnly = i % 5 == 0;
    ray brute = r;
    // Cleared because a distance above 0 is how the scan's result is told from a miss.
    brute.hit.distance = 0;
    auto start = std::chrono::steady_clock::now();
    for (size_t k = first; k < scene.surfaces.size(); ++k) raySurfaceHit(&scene.surfaces[k], &brute);
    t.bruteSeconds += seconds(start);
    start = std::chrono::steady_clock::now();
    int found = surfTreeFirstHit(&r);
    t.treeSeconds += seconds(start);
    t.mismatches += found != (brute.hit.distance > 0) ||
                    (found && (r.hit.distance != brute.hit.distance || r.hit.surface != brute.hit.surface));
    t.positives += brute.hit.distance > 0;
  }
  return t;
}

}  // namespace

// Returns the process exit code: 0 only if all four checks agree, 1 on a mismatch or a failed
// build. The seed is fixed and one generator serves every check in turn, so an extra draw in one
// changes the queries of those after it.
int runCheck() {
  Scene scene;
  std::mt19937 rng(21);
  addRandomPolygons(scene, rng, kPolygons, kSide, halfGlass);
  // The hierarchy's surfaces, planar as surfaces are, among the others.
  size_t first = scene.surfaces.size();
  addRandomPolygons(scene, rng, kHierarchySurfaces, kSide, noMaterial, true);
  // They stay out of the occluder trees until the hierarchy is checked.
  layer *aside = scene.addLayer(0);
  for (size_t k = first; k < scene.surfaces.size(); ++k) scene.surfaces[k].layer = aside;

  // The layer must be set by now, as it decides what the trees take in. The records come first,
  // and a failed step skips the rest.
  if (!occlBuildElements() || !occlUpdate() || !occlUpdateAll()) {
    std::printf("building the records or the trees failed\n");
    return 1;
  }
  std::printf("%d polygons in a cube of %g, %d queries each\n", kPolygons, kSide, kQueries);
  Tally anyHit = checkAnyHit(scene, rng);
  anyHit.print();
  Tally transmission = checkTransmission(scene, rng);
  transmission.print();
  Tally firstHit = checkFirstHit(scene, rng);
  firstHit.print();

  // From here on inTrees accepts these surfaces although the occluder trees were built without
  // them, so every occluder check has to be done before this line.
  for (size_t k = first; k < scene.surfaces.size(); ++k) scene.surfaces[k].layer = nullptr;
  surfTreeBegin();
  // The number reserved must match the surfaces added by the loop below, which are the
  // kHierarchySurfaces polygons made last.
  if (!surfTreeAlloc(kHierarchySurfaces)) return 1;
  for (size_t k = first; k < scene.surfaces.size(); ++k) surfTreeAddSurface(&scene.surfaces[k]);
  if (!surfTreeBuild()) return 1;
  std::printf("hierarchy over %d planar surfaces\n", kHierarchySurfaces);
  Tally hierarchy = checkHierarchy(scene, first, rng);
  hierarchy.print();
  long mismatches = anyHit.mismatches + transmission.mismatches + firstHit.mismatches +
                    hierarchy.mismatches;
  std::printf("%s\n", mismatches ? "MISMATCHES" : "all answers match");
  return mismatches ? 1 : 0;
}
