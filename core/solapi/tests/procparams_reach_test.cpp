// Every processing parameter, changed alone and carried through a defaults
// file, changes what the engine makes of one small lit room: its light,
// its mesh or its surfaces. A parameter that never reaches the code using
// it leaves the room exactly as the defaults make it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "geomvec.h"
#include "lid.h"
#include "procparams.h"
#include "solapi_fixtures.h"

namespace {

// What a solve leaves: the mesh's counts and two sums of its vertex light,
// one weighted by position so that light moved about shows too.
struct Outcome {
  int surfaces = 0, nodes = 0, vertices = 0;
  double light = 0, moment = 0;
};

bool sameOutcome(const Outcome &a, const Outcome &b) {
  auto close = [](double x, double y) { return std::fabs(x - y) <= 1e-6 * std::fabs(y); };
  return a.surfaces == b.surfaces && a.nodes == b.nodes && a.vertices == b.vertices &&
         close(a.light, b.light) && close(a.moment, b.moment);
}

std::string describe(const Outcome &o) {
  char text[200];
  std::snprintf(text, sizeof text, "%d surfaces, %d nodes, %d vertices, light %.9g, moment %.9g",
                o.surfaces, o.nodes, o.vertices, o.light, o.moment);
  return text;
}

void addLeafLight(const solElement *e, Outcome &o) {
  if (e->kind != ELEMENT_LEAF) {
    for (const solElement *child : e->children) addLeafLight(child, o);
    return;
  }
  for (const elementVertex *v : e->corners) {
    if (!v) continue;
    const vec3 &p = v->position;
    o.light += v->colour.g;
    o.moment += v->colour.g * (1.0 + p.x + 2.0 * p.y + 3.0 * p.z);
  }
}

// A 4 x 4 x 3 m room of 2 m patches with a table and a thin triangle on a
// wall, lit by a 0.6 m ceiling panel bright enough (some 500 lx on the
// table) for the default contrast threshold to refine the table's shadow,
// and by a bulb over the table.
class ParameterReach : public ::testing::Test {
 protected:
  void TearDown() override { std::remove(defaultsPath().c_str()); }

  std::string defaultsPath() const {
    return "/tmp/qvreach" + std::to_string(getpid()) + ".df";
  }

  static void quad(model *m, attr *a, layer *l, const std::vector<vec3> &corners) {
    const int n = static_cast<int>(corners.size());
    entity *e = modelAddPolygon(m, nullptr, n, 0, 0, 1.0f, a, l);
    ASSERT_NE(e, nullptr);
    for (int i = 0; i < n; ++i) modelSetPolygonVertex(e, i, &corners[i], nullptr, nullptr);
    ASSERT_EQ(modelFinishPolygon(e, 0, 0), 1);
  }

  static void buildRoom(model *m) {
    attr *paint = modelAddAttr(m, "paint");
    color diffuse{0.5f, 0.5f, 0.5f};
    attrSetMaterial(paint, &diffuse, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    layer *room = modelAddLayer(m, "room");
    const float W = 4, D = 4, H = 3;
    // Each face as (origin, u, v), u x v pointing into the room, cut 2 x 2.
    struct Face {
      vec3 origin, u, v;
    } faces[] = {{{0, 0, 0}, {W, 0, 0}, {0, D, 0}}, {{0, 0, H}, {0, D, 0}, {W, 0, 0}},
                 {{0, 0, 0}, {0, 0, H}, {W, 0, 0}}, {{0, D, 0}, {W, 0, 0}, {0, 0, H}},
                 {{0, 0, 0}, {0, D, 0}, {0, 0, H}}, {{W, 0, 0}, {0, 0, H}, {0, D, 0}}};
    auto at = [](const Face &f, float s, float t) {
      return vec3{f.origin.x + f.u.x * s + f.v.x * t, f.origin.y + f.u.y * s + f.v.y * t,
                  f.origin.z + f.u.z * s + f.v.z * t};
    };
    for (const Face &f : faces)
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
          const float s0 = i * 0.5f, s1 = s0 + 0.5f, t0 = j * 0.5f, t1 = t0 + 0.5f;
          quad(m, paint, room, {at(f, s0, t0), at(f, s1, t0), at(f, s1, t1), at(f, s0, t1)});
        }
    // The table top, both sides: its edge x = 2.05 hides all but a sixth of
    // the panel from the floor's middle vertex, a strip that the panel's
    // coarse samples miss.
    quad(m, paint, room, {{1.0f, 1.0f, 0.75f}, {2.05f, 1.0f, 0.75f}, {2.05f, 3.0f, 0.75f},
                          {1.0f, 3.0f, 0.75f}});
    quad(m, paint, room, {{1.0f, 1.0f, 0.75f}, {1.0f, 3.0f, 0.75f}, {2.05f, 3.0f, 0.75f},
                          {2.05f, 1.0f, 0.75f}});
    // A long thin triangle 1 cm off the wall x = 0 (0.3 m2), which the mesh
    // builder splits for its shape only when larger than the minimum area.
    quad(m, paint, room, {{0.01f, 0.5f, 0.2f}, {0.01f, 3.5f, 0.2f}, {0.01f, 2.0f, 0.4f}});
  }

  // Solves the room after `change` has set one parameter, which reaches the
  // engine through a defaults file written and read back.
  Outcome solve(void (*change)()) {
    Outcome o;
    EXPECT_EQ(solInit(1), 1);
    if (change) {
      change();
      EXPECT_EQ(solWriteDefaultsFile(defaultsPath().c_str()), 1);
      solSetDefaults();
      EXPECT_EQ(solReadDefaultsFile(defaultsPath().c_str()), 1) << messageGetLastError();
    }
    model m;
    modelInit(&m);
    buildRoom(&m);
    // The surfaces keep the model's layers: it lives as long as the solution.
    EXPECT_EQ(meshBuildFromModel(&m, geomGetDistanceTol(), 1.0f, nullptr, 0), 1)
        << messageGetLastError();

    lid diffuse;
    lidInit(&diffuse);
    lidMakeDiffuse(&diffuse, 8000);
    const vec3 p0{1.7f, 1.7f, 2.99f}, p1{1.7f, 2.3f, 2.99f}, p2{2.3f, 2.3f, 2.99f},
        p3{2.3f, 1.7f, 2.99f};
    const color white{1, 1, 1};
    EXPECT_NE(solCreateAreaLight(0, &p0, &p1, &p2, &p3, &white, &white, &diffuse, nullptr,
                                 nullptr),
              nullptr);
    // A bulb over a corner of the table, shot second: its contrast on the
    // table top passes the threshold alone, not with the panel's light
    // already there (cumulative subdivision).
    lid isotropic;
    lidInit(&isotropic);
    lidMakeIsotropic(&isotropic, 4000);
    const vec3 bulb{1.1f, 1.1f, 1.75f};
    EXPECT_NE(solCreatePointLight(0, &bulb, &white, &white, &isotropic, nullptr, nullptr), nullptr);
    lidFree(&isotropic);
    lidFree(&diffuse);

    solSetTermination(5, 0.0f);  // the panel, the bulb, then three patches
    while (solIterate() == 1) {
    }
    solStatistics statistics;
    EXPECT_EQ(solGetStatistics(&statistics), 1);
    o.surfaces = statistics.surfaces;
    o.nodes = statistics.elementNodes;
    o.vertices = statistics.vertices;
    for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
      for (solPatch *p = s->patches; p; p = p->next) addLeafLight(p->root, o);
    solFree();
    modelFree(&m);
    return o;
  }
};

TEST_F(ParameterReach, EachParameterChangedAloneChangesTheSolution) {
  const Outcome defaults = solve(nullptr);
  ASSERT_GT(defaults.light, 0.0);
  ASSERT_TRUE(sameOutcome(solve(nullptr), defaults)) << "a solve is not repeatable";
  ASSERT_TRUE(sameOutcome(solve([] {}), defaults)) << "the defaults file alone changes it";

  struct Case {
    const char *name;
    void (*change)();
  } cases[] = {
      {"receiver contrast threshold", [] { solSetReceiverContrastThreshold(0.05f); }},
      {"receiver bounded subdivision", [] { solSetReceiverBoundedSubdivision(1); }},
      {"receiver cumulative subdivision", [] { solSetReceiverCumulativeSubdivision(1); }},
      {"receiver max element size", [] { solSetReceiverMaxElementSize(0.5f); }},
      {"receiver min element size", [] { solSetReceiverMinElementSize(1.0f); }},
      {"source subdivision threshold", [] { solSetSourceSubdivisionThreshold(1000.0f); }},
      {"source min element size", [] { solSetSourceMinElementSize(0.6f); }},
      {"spatch subdivision threshold", [] { solSetSpatchSubdivisionThreshold(1000.0f); }},
      {"spatch separation factor", [] { solSetSpatchSeparationFactor(0.0f); }},
      {"spatch min element size", [] { solSetSpatchMinElementSize(2.0f); }},
      {"visibility ray offset", [] { solSetVisibilityRayOffset(1.0f); }},
      {"visibility grid size", [] { solSetVisibilityGridSize(5); }},
      {"visibility mode", [] { solSetVisibilityMode(2); }},
      {"geometry length tolerance", [] { solSetGeometryLengthTolerance(0.02f); }},
      {"preparation min area", [] { solSetPreparationMinArea(0.5f); }},
  };
  for (const Case &c : cases) {
    const Outcome changed = solve(c.change);
    EXPECT_FALSE(sameOutcome(changed, defaults))
        << c.name << " changed nothing: " << describe(changed);
  }
}

}  // namespace
