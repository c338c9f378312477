// Navigation: every drag mode on a known viewport, and walking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "offscreen.h"
#include "viewmatrix.h"
#include "viewnav.h"

namespace {

// A 399 x 299 viewport: W = 400, H = 300.
class ViewNavTest : public ::testing::Test {
 protected:
  // The drag handlers take the viewport size from OpenGL, so a context must be current before the
  // viewport is set. The projection load matters because eye and target are computed from matrices
  // that include the process-wide offsets.
  void SetUp() override {
    ASSERT_TRUE(gl_.current());
    glViewport(0, 0, 399, 299);
    viewInit(&v_, VIEW_PERSPECTIVE, 10);
    viewLoadProjection(&v_);  // no offsets left from another test
  }
  void useMode(int mode) { v_.button1Mode = static_cast<uint16_t>(mode); }
  OffscreenContext gl_{400, 300};
  view v_;
};

TEST_F(ViewNavTest, OrbitTurnsByTheWidthAndHeight) {
  useMode(VIEW_NAV_ORBIT);
  ASSERT_EQ(viewNavBegin(&v_, 1, 100, 100), 1);
  // The width stands for a full turn, so 100 of 400 pixels give -90 degrees, and the azimuth wraps
  // from -90 to 270.
  ASSERT_EQ(viewNavDrag(&v_, 1, 200, 100), 1);
  EXPECT_NEAR(v_.azimuth, 270, 1e-4);  // -90
  ASSERT_EQ(viewNavDrag(&v_, 1, 200, 130), 1);
  EXPECT_NEAR(v_.inclination, 108, 1e-4);  // 30 x 180 / 300
  // The pointer stands where the last step stored it, so there is nothing to apply.
  EXPECT_EQ(viewNavDrag(&v_, 1, 200, 130), 0);

  // Bit 0 of navAxes leaves only the azimuth enabled. The next step moves only vertically, so it
  // must change nothing.
  v_.navAxes = 1;
  float inclination = v_.inclination;
  EXPECT_EQ(viewNavDrag(&v_, 1, 200, 170), 0);
  EXPECT_EQ(v_.inclination, inclination);
}

TEST_F(ViewNavTest, TwistFollowsThePointerAngle) {
  useMode(VIEW_NAV_TWIST);
  // The offsets from the centre are 100 / 400 across and 0 up; the angle is taken from the upward
  // axis.
  ASSERT_EQ(viewNavBegin(&v_, 1, 300, 150), 1);  // right of the centre: 90 degrees
  EXPECT_EQ(viewNavDrag(&v_, 1, 300, 150), 0);
  ASSERT_EQ(viewNavDrag(&v_, 1, 200, 250), 1);   // above it: 0 degrees
  // The pointer's angle fell from 90 to 0 degrees, a change of -90 that wraps to 270.
  EXPECT_NEAR(v_.twist, 270, 1e-3);
}

TEST_F(ViewNavTest, ZoomByVerticalMotionKeepsTheWindowCentre) {
  useMode(VIEW_NAV_ZOOM);
  // An off-centre window makes the test sensitive to the re-centring; a window centred on 0 would
  // stay centred under any scaling.
  viewPanWindow(&v_, 0.5f, -0.25f, 0);
  float zoom = v_.zoom;
  ASSERT_EQ(viewNavBegin(&v_, 1, 50, 100), 1);
  ASSERT_EQ(viewNavDrag(&v_, 1, 50, 90), 1);
  // Ten pixels at a moveSpeed of 1.5 over a height of 300 give 1 + 10 x 1.5 / 300 = 1.05. A
  // falling y zooms in.
  EXPECT_FLOAT_EQ(v_.zoom, zoom * 1.05f);
  EXPECT_FLOAT_EQ((v_.window[VIEW_XMIN] + v_.window[VIEW_XMAX]) / 2, 0.5f);
  EXPECT_FLOAT_EQ((v_.window[VIEW_YMIN] + v_.window[VIEW_YMAX]) / 2, -0.25f);
  // The way back divides by the same 1.05, so steps of equal length cancel.
  ASSERT_EQ(viewNavDrag(&v_, 1, 50, 100), 1);
  EXPECT_FLOAT_EQ(v_.zoom, zoom);
  EXPECT_EQ(viewNavDrag(&v_, 1, 80, 100), 0);
}

TEST_F(ViewNavTest, WindowShiftSlidesUnlessLocked) {
  useMode(VIEW_NAV_WINDOW_SHIFT);
  float width = v_.window[VIEW_XMAX] - v_.window[VIEW_XMIN];
  float xmin = v_.window[VIEW_XMIN];
  ASSERT_EQ(viewNavBegin(&v_, 1, 0, 0), 1);
  ASSERT_EQ(viewNavDrag(&v_, 1, 40, 0), 1);
  // The window moves against the pointer, which makes the picture follow it.
  EXPECT_FLOAT_EQ(v_.window[VIEW_XMIN], xmin - 40 * width * 1.5f / 400);
  EXPECT_EQ(viewNavDrag(&v_, 1, 40, 0), 0);
  // The lock is set after the drag began, since it is the drag step that tests it.
  v_.windowLocked = 1;
  view kept = v_;
  EXPECT_EQ(viewNavDrag(&v_, 1, 90, 20), 0);
  EXPECT_EQ(viewNavDrag(&v_, 1, 10, 50), 0);
  // Comparing the whole struct shows that a refused step touches no field, not just the window.
  EXPECT_EQ(std::memcmp(&v_, &kept, sizeof v_), 0);
}

TEST_F(ViewNavTest, PanMovesTheCenterOfPerspectiveViewsOnly) {
  useMode(VIEW_NAV_PAN);
  ASSERT_EQ(viewNavBegin(&v_, 1, 0, 0), 1);
  ASSERT_EQ(viewNavDrag(&v_, 1, 10, 0), 1);
  // The factor is 5 x 1.5 = 7.5: the window is measured at the near plane, and the center lies
  // five times as far away.
  float k = 20.0f / 4.0f * 1.5f;  // distance / near x moveSpeed
  float width = v_.window[VIEW_XMAX] - v_.window[VIEW_XMIN];
  EXPECT_NEAR(v_.center.x, -10 * width * k / 400, 1e-5);
  EXPECT_NEAR(v_.center.z, 0, 1e-6);

  view p;
  viewInit(&p, VIEW_TOP, 10);
  p.button1Mode = VIEW_NAV_PAN;
  // A parallel view is refused by the begin handler and again by the drag step, for panning as for
  // dollying below.
  EXPECT_EQ(viewNavBegin(&p, 1, 0, 0), 0);
  EXPECT_EQ(viewNavDrag(&p, 1, 5, 5), 0);
  p.button1Mode = VIEW_NAV_DOLLY;
  EXPECT_EQ(viewNavBegin(&p, 1, 0, 0), 0);
}

TEST_F(ViewNavTest, DollyBackToTheBeginRestoresEyeAndTarget) {
  useMode(VIEW_NAV_DOLLY);
  vec3 eye0, target0, eye, target;
  viewGetEyeTarget(&v_, &eye0, &target0);
  ASSERT_EQ(viewNavBegin(&v_, 1, 10, 100), 1);
  ASSERT_EQ(viewNavDrag(&v_, 1, 10, 160), 1);
  viewGetEyeTarget(&v_, &eye, &target);
  // Sixty pixels give e^0.92, about 2.51, so the eye ends about 2.51 times as far from the first
  // target as it was.
  float s = std::exp(4.6f / 300 * 60);
  EXPECT_NEAR(eye.y, target0.y + (eye0.y - target0.y) * s, 1e-3);
  // Only x changed, and the dolly follows y alone.
  EXPECT_EQ(viewNavDrag(&v_, 1, 20, 160), 0);
  // With y back at its begin value the exponent is 0 and the factor 1, whatever x is.
  ASSERT_EQ(viewNavDrag(&v_, 1, 20, 100), 1);
  viewGetEyeTarget(&v_, &eye, &target);
  EXPECT_NEAR(eye.x, eye0.x, 1e-4);
  EXPECT_NEAR(eye.y, eye0.y, 1e-4);
  EXPECT_NEAR(target.y, target0.y, 1e-4);
  // Eye and target move together, so the distance between them is the one the view started with.
  EXPECT_NEAR(v_.distance, 20, 1e-4);
}

TEST_F(ViewNavTest, LookTurnsTheSightLineAboutTheEye) {
  useMode(VIEW_NAV_LOOK);
  vec3 eye0, target0, eye, target;
  viewGetEyeTarget(&v_, &eye0, &target0);
  ASSERT_EQ(viewNavBegin(&v_, 1, 100, 100), 1);
  EXPECT_EQ(viewNavDrag(&v_, 1, 100, 100), 0);
  ASSERT_EQ(viewNavDrag(&v_, 1, 200, 100), 1);
  // The factors are those of the orbit, but here the eye must stay put while the target swings
  // round it.
  EXPECT_NEAR(v_.azimuth, 270, 1e-3);
  viewGetEyeTarget(&v_, &eye, &target);
  EXPECT_NEAR(eye.x, eye0.x, 1e-4);
  EXPECT_NEAR(eye.y, eye0.y, 1e-4);
  ASSERT_EQ(viewNavDrag(&v_, 1, 200, 130), 1);  // 30 pixels: 18 degrees
  EXPECT_NEAR(v_.inclination, 108, 1e-3);
}

TEST_F(ViewNavTest, ModesWithoutHandlersAndOtherButtons) {
  // None of these numbers has an entry in the mode table, so both calls return 0 without touching
  // the view.
  for (int mode : {0, 7, 8, 10}) {
    useMode(mode);
    EXPECT_EQ(viewNavBegin(&v_, 1, 0, 0), 0) << mode;
    EXPECT_EQ(viewNavDrag(&v_, 1, 5, 5), 0) << mode;
  }
  v_.button2Mode = VIEW_NAV_ZOOM;
  // A mask of 2 has bit 0 clear, which selects button2Mode.
  EXPECT_EQ(viewNavBegin(&v_, 2, 0, 0), 1);
  // The drag call takes a button number, not a mask, and 3 is neither of the two it knows.
  EXPECT_EQ(viewNavDrag(&v_, 3, 5, 5), 0);
  EXPECT_EQ(viewNavBegin(nullptr, 1, 0, 0), 0);
}

TEST_F(ViewNavTest, WalkStepsAndTurnsByThirds) {
  // Ten degrees per turn, steps of 2 units and a picture 300 wide: the thirds end near x = 100 and
  // x = 200.
  viewWalkSetup(&v_, 10, 2, 300, 0);
  vec3 eye0, target0, eye, target;
  viewGetEyeTarget(&v_, &eye0, &target0);
  ASSERT_EQ(viewWalkStep(&v_, 150), 1);  // middle third: straight on
  viewGetEyeTarget(&v_, &eye, &target);
  // The view looks along +y at first, so the whole step shows up in y, for the eye and the target
  // alike.
  EXPECT_NEAR(eye.y - eye0.y, 2, 1e-4);
  EXPECT_NEAR(target.y - target0.y, 2, 1e-4);
  EXPECT_NEAR(eye.x, eye0.x, 1e-5);
  EXPECT_NEAR(v_.azimuth, 0, 1e-4);

  ASSERT_EQ(viewWalkStep(&v_, 10), 1);   // left third: turns left
  EXPECT_NEAR(v_.azimuth, 10, 1e-3);
  // The right third turns by the same angle the other way, which cancels the left turn.
  ASSERT_EQ(viewWalkStep(&v_, 250), 1);  // right third: back
  EXPECT_NEAR(v_.azimuth, 0, 1e-3);
}

}  // namespace
