// A polygon's stored plane against its corners: each slip found, the
// angles and distances those of the figures the cases are drawn from.
#include <cmath>

#include "planecheck.h"
#include "polygon.h"
#include "scene_fixtures.h"

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

struct Case {
  const char *name;
  int count;
  vec3 corners[4];
  float plane[4];
  planeSlip slip;
  float degrees;   // expected angle between the normals; < 0: not checked
  float offPlane;  // expected largest distance off the corners' plane; < 0: not checked
};

TEST_F(ModelTest, APolygonsPlaneIsJudgedAgainstItsCorners) {
  // A 2 x 2 m square in z = 0, counter-clockwise seen from above (+z).
  const float tilted10 = float(std::sin(10 * kDegree)), upright10 = float(std::cos(10 * kDegree));
  const float tilted4 = float(std::sin(4 * kDegree)), upright4 = float(std::cos(4 * kDegree));
  const Case cases[] = {
      {"agrees", 4, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {0, 0, 1, 0}, PLANE_AGREES, 0, 0},
      {"reversed", 4, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {0, 0, -1, 0}, PLANE_REVERSED, 180, -1},
      {"along x", 4, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {1, 0, 0, 0}, PLANE_OFF_NORMAL, 90, -1},
      {"10 degrees off", 4, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {tilted10, 0, upright10, 0},
       PLANE_OFF_NORMAL, 10, -1},
      {"4 degrees off: agrees", 4, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {tilted4, 0, upright4, 0},
       PLANE_AGREES, 4, -1},
      {"not unit, same way", 4, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {0, 0, 5, 0}, PLANE_AGREES, 0, -1},
      {"no normal", 4, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {0, 0, 0, 0}, PLANE_OFF_NORMAL, 90, -1},
      // Two opposite corners 0.2 m up, two down: every corner 0.1 m off
      // the plane z = 0 through their centre.
      {"corners off one plane", 4, {{0, 0, 0.1f}, {2, 0, -0.1f}, {2, 2, 0.1f}, {0, 2, -0.1f}}, {0, 0, 1, 0},
       PLANE_NOT_FLAT, -1, 0.1f},
      // The same by 1.5 mm: below the 2 mm that 1/1000 of the 2 m side allows.
      {"corners 1.5 mm off", 4, {{0, 0, 0.0015f}, {2, 0, -0.0015f}, {2, 2, 0.0015f}, {0, 2, -0.0015f}},
       {0, 0, 1, 0}, PLANE_AGREES, -1, 0.0015f},
      {"triangle reversed", 3, {{0, 0, 0}, {0, 2, 0}, {2, 0, 0}}, {0, 0, 1, 0}, PLANE_REVERSED, 180, 0},
      {"no area", 4, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {0, 0, -1, 0}, PLANE_AGREES, -1, -1},
  };
  for (const Case &c : cases) {
    polygon *p = polygonAlloc(&model_, c.count, 0, 0);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < c.count; ++i) polygonVertices(p)[i] = c.corners[i];
    for (int i = 0; i < 4; ++i) p->plane[i] = c.plane[i];
    const planeCheck check = polygonCheckPlane(p);
    EXPECT_EQ(check.slip, c.slip) << c.name;
    if (c.degrees >= 0) {
      EXPECT_NEAR(check.degrees, c.degrees, 0.01f) << c.name;
    }
    if (c.offPlane >= 0) {
      EXPECT_NEAR(check.offPlane, c.offPlane, 1e-5f) << c.name;
    }
    polygonFree(&model_, p);
  }
}

}  // namespace
