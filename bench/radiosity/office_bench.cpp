// Progressive refinement in an office room (6 x 4 x 3 m) with a desk, a
// cabinet and a shelf, four ceiling area lights and one window pane,
// meshed by hand into square patches of a given edge (about 10k and 100k
// patches). Each run builds the room anew through the solution API, shoots
// the four lights, then a fixed number of patches, and reports the time per
// light shot and per patch shot, the elements and vertices the shots
// reach per second of shooting (each shot reaches every element and
// vertex of the solution: counts times shots over the shooting time) and
// the solution's memory. Nothing is random: two runs of one build report
// the same counts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "attrtable.h"
#include "lid.h"
#include "lightlists.h"
#include "model.h"
#include "modelapi.h"
#include "solapi.h"

namespace {

constexpr int kPatchSteps = 20;

vec3 plus(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 times(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
vec3 crossOf(vec3 a, vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// One surface over the rectangle origin, origin + u, origin + u + v,
// origin + v (facing along u x v), cut into a grid of patches whose edges
// are at most `edge`. The patch count.
int addRectangle(vec3 origin, vec3 u, vec3 v, float edge, attr *a, uint16_t flags = 0,
                 solSurface **made = nullptr) {
  vec3 n = crossOf(u, v);
  n = times(n, 1.0f / length(n));
  float offset = -(n.x * origin.x + n.y * origin.y + n.z * origin.z);
  solSurface *s = solAddSurface(flags, &n, offset, a, nullptr);
  if (!s) return 0;
  if (made) *made = s;
  int nu = std::max(1, static_cast<int>(std::ceil(length(u) / edge)));
  int nv = std::max(1, static_cast<int>(std::ceil(length(v) / edge)));
  std::vector<elementVertex *> grid((nu + 1) * (nv + 1));
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) {
      vec3 p = plus(origin, plus(times(u, float(i) / nu), times(v, float(j) / nv)));
      grid[j * (nu + 1) + i] = solNewVertex(&p, &n, nullptr);
    }
  int count = 0;
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      elementVertex *c0 = grid[j * (nu + 1) + i], *c1 = grid[j * (nu + 1) + i + 1];
      elementVertex *c2 = grid[(j + 1) * (nu + 1) + i + 1], *c3 = grid[(j + 1) * (nu + 1) + i];
      if (solAddPatch(s, c0, c1, c2, c3, 1.0f)) ++count;
    }
  return count;
}

// The five visible faces of a box standing on the floor, facing out.
int addBox(vec3 low, vec3 size, float edge, attr *a) {
  vec3 x{size.x, 0, 0}, y{0, size.y, 0}, z{0, 0, size.z};
  vec3 high = plus(low, size);
  int n = 0;
  n += addRectangle({low.x, low.y, high.z}, x, y, edge, a);  // top, +z
  n += addRectangle(low, z, x, edge, a);                     // -y side
  n += addRectangle({low.x, high.y, low.z}, x, z, edge, a);  // +y side
  n += addRectangle(low, y, z, edge, a);                     // -x side
  n += addRectangle({high.x, low.y, low.z}, z, y, edge, a);  // +x side
  return n;
}

struct Room {
  model m{};
  int patches = 0;
};

// The room on a fresh solution; 0 when a step failed.
int buildRoom(Room &room, float edge) {
  if (solInit(1) != 1) return 0;
  modelInit(&room.m);
  attr *wall = modelAddAttr(&room.m, "wall");
  attr *floorA = modelAddAttr(&room.m, "floor");
  attr *wood = modelAddAttr(&room.m, "wood");
  attr *glass = modelAddAttr(&room.m, "glass");
  color cw{0.7f, 0.7f, 0.7f}, cf{0.3f, 0.3f, 0.35f}, cd{0.5f, 0.35f, 0.2f}, cg{0.1f, 0.1f, 0.1f};
  attrSetMaterial(wall, &cw, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  attrSetMaterial(floorA, &cf, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  attrSetMaterial(wood, &cd, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  attrSetMaterial(glass, &cg, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);

  const float W = 6, D = 4, H = 3;
  int n = 0;
  n += addRectangle({0, 0, 0}, {0, D, 0}, {W, 0, 0}, edge, floorA);  // floor, +z
  n += addRectangle({0, 0, H}, {W, 0, 0}, {0, D, 0}, edge, wall);    // ceiling, -z
  n += addRectangle({0, 0, 0}, {W, 0, 0}, {0, 0, H}, edge, wall);    // y = 0, +y
  n += addRectangle({0, D, 0}, {0, 0, H}, {W, 0, 0}, edge, wall);    // y = D, -y
  n += addRectangle({0, 0, 0}, {0, 0, H}, {0, D, 0}, edge, wall);    // x = 0, +x
  n += addRectangle({W, 0, 0}, {0, D, 0}, {0, 0, H}, edge, wall);    // x = W, -x
  // Furniture: a desk block, a cabinet, a low shelf, a second desk.
  n += addBox({1.0f, 1.0f, 0}, {1.6f, 0.8f, 0.75f}, edge, wood);
  n += addBox({3.5f, 1.0f, 0}, {1.6f, 0.8f, 0.75f}, edge, wood);
  n += addBox({5.4f, 0.2f, 0}, {0.5f, 1.2f, 1.9f}, edge, wood);
  n += addBox({0.2f, 3.4f, 0}, {2.0f, 0.4f, 1.0f}, edge, wood);
  // The window pane, just inside the wall x = W, facing into the room.
  solSurface *pane = nullptr;
  n += addRectangle({W - 0.01f, 1.0f, 0.9f}, {0, 2.0f, 0}, {0, 0, 1.4f}, edge, glass, 0, &pane);
  if (!pane || !lightListsAddWindow(pane, 0, 0)) return 0;

  // Four ceiling panels of 0.6 x 0.6 m facing down, 1000 lm each.
  lid d;
  lidInit(&d);
  lidMakeDiffuse(&d, 1000.0f);
  color white{1, 1, 1};
  const float cx[2] = {1.5f, 4.5f}, cy[2] = {1.0f, 3.0f}, h = 0.3f, z = H - 0.01f;
  int lights = 0;
  for (float x : cx)
    for (float y : cy) {
      vec3 p[4] = {{x - h, y - h, z}, {x - h, y + h, z}, {x + h, y + h, z}, {x + h, y - h, z}};
      if (solCreateAreaLight(0, &p[0], &p[1], &p[2], &p[3], &white, &white, &d, nullptr, nullptr))
        ++lights;
    }
  lidFree(&d);
  if (lights != 4) return 0;
  if (solPrepare() != 1) return 0;
  room.patches = n;
  return 1;
}

void dropRoom(Room &room) {
  solFree();
  modelFree(&room.m);
}

void BM_OfficeRoom(benchmark::State &state) {
  const float edge = static_cast<float>(state.range(0)) / 1000.0f;
  double lightSeconds = 0, patchSeconds = 0, memory = 0;
  long lightShots = 0, patchShots = 0;
  solStatistics before{}, after{};
  int patches = 0, windows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Room room;
    if (!buildRoom(room, edge)) {
      state.SkipWithError("the room could not be built");
      dropRoom(room);
      return;
    }
    patches = room.patches;
    solGetStatistics(&before);
    state.ResumeTiming();

    using clock = std::chrono::steady_clock;
    int patchSteps = 0;
    while (patchSteps < kPatchSteps) {
      const bool light = !solLightsShot();
      auto t0 = clock::now();
      int stepped = solIterate();
      auto t1 = clock::now();
      if (!stepped) break;
      double dt = std::chrono::duration<double>(t1 - t0).count();
      if (light) {
        lightSeconds += dt;
        ++lightShots;
      } else {
        patchSeconds += dt;
        ++patchShots;
        ++patchSteps;
      }
    }

    state.PauseTiming();
    solGetStatistics(&after);
    windows = lightListsCountWindows(0);
    memory = solMemSize();
    dropRoom(room);
    state.ResumeTiming();
  }
  const double shooting = lightSeconds + patchSeconds;
  state.counters["patches"] = after.patches;
  state.counters["patches_built"] = patches;
  state.counters["surfaces"] = after.surfaces;
  state.counters["window_lights"] = windows;
  state.counters["elements"] = after.elementNodes;
  state.counters["vertices"] = after.vertices;
  state.counters["light_shots"] =
      benchmark::Counter(double(lightShots), benchmark::Counter::kAvgIterations);
  state.counters["patch_shots"] =
      benchmark::Counter(double(patchShots), benchmark::Counter::kAvgIterations);
  state.counters["ms_per_light"] = lightShots ? 1e3 * lightSeconds / lightShots : 0;
  state.counters["ms_per_patch"] = patchShots ? 1e3 * patchSeconds / patchShots : 0;
  const double shots = double(lightShots + patchShots);
  state.counters["element_visits_per_s"] =
      shooting > 0 ? double(after.elementNodes) * shots / shooting : 0;
  state.counters["vertex_visits_per_s"] =
      shooting > 0 ? double(after.vertices) * shots / shooting : 0;
  state.counters["new_elements"] = after.elementNodes - before.elementNodes;
  state.counters["new_vertices"] = after.vertices - before.vertices;
  state.counters["unshot_ratio"] = after.unshotRatio;
  state.counters["mem_MB"] = memory / (1024.0 * 1024.0);
}

// Patch edges in mm: about 10k and 100k patches.
BENCHMARK(BM_OfficeRoom)->Arg(110)->Arg(35)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
