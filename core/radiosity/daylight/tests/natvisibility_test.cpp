// Sun and sky visibility: the visibility modes, the sky's no-shadow flag,
// opaque and see-through occluders, the window rule of the interior sun,
// windows blocking the sky, and which sky directions count.
#include <gtest/gtest.h>

#include "daylight_fixtures.h"
#include "natlight.h"
#include "natvisibility.h"
#include "random.h"
#include "skylight.h"

namespace {

using meshfix::sameColor;

const color kWhite{1, 1, 1}, kBlack{0, 0, 0}, kGlass{0.8f, 0.8f, 0.8f};

// Floor points under: an opening in a roof (x = 0), a pane of glass of 0.8
// made a window (x = 10), a glass roof that is no window (x = 20), an
// opaque roof (x = 30), and open sky (x = -10).
class NatVisibility : public DaylightTest {
 protected:
  void SetUp() override {
    DaylightTest::SetUp();
    floor_ = floorAt(0, 100);
    attr *pane = glass("glass", 0.8f);
    solSurface *opening = roofWithWindow(3, 2, 1);
    solSurface *window = roofWithWindow(3, 2, 1, pane, 10);
    ceiling(3, 18, 22, -2, 2, pane);
    ceiling(3, 28, 32, -2, 2);
    ASSERT_EQ(solSurfaceSetWindow(opening, 1, 1), 1);
    ASSERT_EQ(solSurfaceSetWindow(window, 1, 0), 1);
    prepareScene();
  }

  solSurface *floor_ = nullptr;
};

TEST_F(NatVisibility, TheSun) {
  const vec3 up{0, 0, 1};
  struct Case {
    const char *name;
    int exterior, mode;
    float x;
    float seen;
    color colour;
  } cases[] = {
      {"outside: open sky", 1, 0, -10, 1, kWhite},
      {"outside: opaque roof", 1, 0, 30, 0, kBlack},
      {"outside: glass roof", 1, 0, 20, 1, kGlass},
      {"outside: an opening is no occluder", 1, 0, 0, 1, kWhite},
      {"outside: glass window", 1, 0, 10, 1, kGlass},
      {"inside: through the opening", 0, 0, 0, 1, kWhite},
      {"inside: through the glass window", 0, 0, 10, 1, kGlass},
      {"inside: open sky is no window", 0, 0, -10, 0, kBlack},
      {"inside: a glass roof is no window", 0, 0, 20, 0, kBlack},
      {"mode 1 traces the sun", 1, 1, 30, 0, kBlack},
      {"mode 2 traces nothing", 1, 2, 30, 1, kWhite},
      {"mode 2 inside too", 0, 2, -10, 1, kWhite},
  };
  for (const Case &c : cases) {
    natLightSetExterior(c.exterior);
    solSetVisibilityMode(c.mode);
    const vec3 point{c.x, 0, 0};
    color colour{-1, -1, -1};
    EXPECT_EQ(sunVisibility(&point, floor_, &up, &colour), c.seen) << c.name;
    EXPECT_TRUE(sameColor(colour, c.colour)) << c.name;
  }
}

// Inside, a model without windows lets no sun in.
TEST_F(DaylightTest, NoWindowsNoSunInside) {
  solSurface *floor = floorAt(0, 8);
  prepareScene();
  const vec3 up{0, 0, 1}, point{0, 0, 0};
  color colour;
  natLightSetExterior(0);
  EXPECT_EQ(sunVisibility(&point, floor, &up, &colour), 0.0f);
  EXPECT_TRUE(sameColor(colour, kBlack));
  natLightSetExterior(1);
  EXPECT_EQ(sunVisibility(&point, floor, &up, &colour), 1.0f);
}

TEST_F(NatVisibility, TheSky) {
  vec3 frame[3];
  const vec3 up{0, 0, 1};
  skyLightFrame(&up, 2, frame);
  // Under a roof at height 3 the samples (all above 37 degrees) meet it
  // within 3.9 of the point: a roof 8 wide takes them all.
  ceiling(3, 36, 44, -4.5f, 4.5f);
  ceiling(3, 46, 54, -4.5f, 4.5f, glass("thin glass", 0.8f));
  prepareScene();
  natLightSetSkyShadowsAccuracy(0);  // 12 samples
  struct Case {
    const char *name;
    uint16_t skyFlags;
    int mode;
    float x;
    float seen;
    color colour;
  } cases[] = {
      {"open sky", 0, 0, -30, 1, kWhite},
      {"under a roof", 0, 0, 40, 0, kBlack},
      {"under glass", 0, 0, 50, 1, kGlass},
      {"the sky casts no shadows", 0x0200, 0, 40, 1, kWhite},
      {"mode 2", 0, 2, 40, 1, kWhite},
      {"mode 1 traces the sky", 0, 1, 40, 0, kBlack},
  };
  for (const Case &c : cases) {
    natLightSetSkyFlags(c.skyFlags);
    solSetVisibilityMode(c.mode);
    const vec3 point{c.x, 0, 0};
    color colour{-1, -1, -1};
    EXPECT_EQ(skyVisibility(&point, frame, floor_, &colour), c.seen) << c.name;
    EXPECT_TRUE(sameColor(colour, c.colour)) << c.name;
  }
}

// A window between the point and the sky blocks it, an opening too: the
// sky comes through windows as their own lights.
TEST_F(NatVisibility, WindowsBlockTheSky) {
  natLightSetSkyShadowsAccuracy(0);
  vec3 frame[3];
  const vec3 up{0, 0, 1};
  skyLightFrame(&up, 2, frame);
  const vec3 underOpening{0, 0, 2.9f};  // every sample crosses the opening
  color colour;
  EXPECT_EQ(skyVisibility(&underOpening, frame, floor_, &colour), 0.0f);
  EXPECT_TRUE(sameColor(colour, kBlack));
}

// Half of a point's sky behind a wall whose edge runs through the point:
// the sample set is symmetric about the normal, so exactly half, whatever
// the random turn; the colour is the mean over the tested directions.
TEST_F(NatVisibility, HalfTheSky) {
  natLightSetSkyShadowsAccuracy(0);
  const float x0 = -60;
  meshfix::listedPolygon(
      {{x0, -50, 0.5f}, {x0, 50, 0.5f}, {x0 + 50, 50, 0.5f}, {x0 + 50, -50, 0.5f}});
  prepareScene();
  vec3 frame[3];
  const vec3 up{0, 0, 1};
  skyLightFrame(&up, 2, frame);
  for (unsigned seed : {1u, 2u, 3u}) {
    randomSeed(seed);
    const vec3 point{x0 + 50, 0, 0};  // under the roof's edge
    color colour;
    EXPECT_EQ(skyVisibility(&point, frame, floor_, &colour), 0.5f) << seed;
    EXPECT_TRUE(sameColor(colour, {0.5f, 0.5f, 0.5f})) << seed;
  }
}

// Directions below the horizon are not cast and do not count: a wall point
// sees its whole upper half, though the ground would block the lower one.
TEST_F(NatVisibility, OnlyDirectionsAboveTheHorizonCount) {
  natLightSetSkyShadowsAccuracy(0.5f);
  solSurface *wall = meshfix::listedPolygon({{-70, -1, 0}, {-70, 1, 0}, {-70, 1, 2}, {-70, -1, 2}});
  meshfix::listedPolygon({{-80, -30, 0}, {-51, -30, 0}, {-51, 30, 0}, {-80, 30, 0}});  // ground
  prepareScene();
  const vec3 east{1, 0, 0}, down{0, 0, -1};
  vec3 frame[3];
  skyLightFrame(&east, 0, frame);
  const vec3 point{-70, 0, 1};
  color colour;
  EXPECT_EQ(skyVisibility(&point, frame, wall, &colour), 1.0f);
  EXPECT_TRUE(sameColor(colour, kWhite));
  // Facing the ground: no direction is tested.
  skyLightFrame(&down, 2, frame);
  const vec3 above{-70, 0, 3};
  EXPECT_EQ(skyVisibility(&above, frame, nullptr, &colour), 1.0f);
  EXPECT_TRUE(sameColor(colour, kWhite));
}

}  // namespace
