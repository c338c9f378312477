// The view record: initialisation, setters and their ranges, eye placement,
// the viewport aspect and the navigation settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "offscreen.h"
#include "view.h"
#include "viewport.h"
#include "viewprops.h"

namespace {

// Checks the numbers a view holds: what initialisation fills in, how setters wrap, clamp or refuse
// a value, and how eye, target and properties are stored and read back. Most tests take a fresh
// view of size 10 from this helper or its parallel counterpart, call a setter and compare the
// fields with values worked out by hand. Where a setter has a relative flag, 0 replaces the
// present value and 1 changes it. The near ratio belongs to no single view; viewInit puts it back
// to 10, so a fresh perspective view also gives a test a known ratio.
view perspective(float size = 10.0f) {
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, size);
  return v;
}

view parallel(uint16_t projection = VIEW_TOP, float size = 10.0f) {
  view v;
  viewInit(&v, projection, size);
  return v;
}

TEST(ViewInit, PerspectiveSetsDistanceClipAndSixtyDegrees) {
  view v = perspective();
  EXPECT_EQ(v.initFlag, 1);
  EXPECT_EQ(v.kind, VIEW_KIND_PERSPECTIVE);
  EXPECT_FLOAT_EQ(v.distance, 20.0f);
  EXPECT_FLOAT_EQ(v.farClip, 40.0f);
  EXPECT_FLOAT_EQ(v.nearClip, 4.0f);
  // The zoom is the square root of 3, and the window edge is half the size over it: 5 / 1.7320508
  // = 2.8867513.
  EXPECT_FLOAT_EQ(v.zoom, 1.7320508f);
  EXPECT_FLOAT_EQ(v.window[VIEW_XMIN], -2.8867513f);
  EXPECT_FLOAT_EQ(v.window[VIEW_XMAX], 2.8867513f);
  EXPECT_FLOAT_EQ(v.window[VIEW_YMIN], -2.8867513f);
  EXPECT_FLOAT_EQ(v.window[VIEW_YMAX], 2.8867513f);
  EXPECT_FLOAT_EQ(v.aspect, 1.0f);
  EXPECT_FLOAT_EQ(v.moveSpeed, 1.5f);
  EXPECT_FLOAT_EQ(v.rotateSpeed, 1.0f);
  EXPECT_EQ(v.button1Mode, 1);
  EXPECT_EQ(v.button2Mode, 5);
  EXPECT_EQ(v.navAxes, 3);
  EXPECT_FLOAT_EQ(v.inclination, 90.0f);
  EXPECT_FLOAT_EQ(viewGetNearRatio(), 10.0f);
  // The expected angle runs from the view axis to the window edge on the near plane, so it is half
  // of the full opening.
  EXPECT_NEAR(viewFieldOfView(&v), std::atan2(2.8867513, 4.0), 1e-6);
}

TEST(ViewInit, ParallelSpansTheModel) {
  view v = parallel(VIEW_FRONT);
  EXPECT_EQ(v.projection, VIEW_FRONT);
  EXPECT_EQ(v.kind, VIEW_KIND_PARALLEL);
  // The clip range lies on both sides of zero, so a parallel view has a negative near clip: size
  // 10 gives -5 to 5, the same span as the window.
  EXPECT_FLOAT_EQ(v.nearClip, -5.0f);
  EXPECT_FLOAT_EQ(v.farClip, 5.0f);
  EXPECT_FLOAT_EQ(v.window[VIEW_XMIN], -5.0f);
  EXPECT_FLOAT_EQ(v.window[VIEW_YMAX], 5.0f);
  EXPECT_FLOAT_EQ(v.foreshortening, 0.0f);
  EXPECT_FLOAT_EQ(v.intersectionAngle, 0.0f);
  EXPECT_FLOAT_EQ(v.zoom, 1.0f);
}

TEST(ViewInit, NullViewFails) {
  EXPECT_EQ(viewInit(nullptr, 0, 1), 0);
  EXPECT_EQ(viewInitForViewport(nullptr, 0, 1), 0);
}

// This holds only while no context is current, which is why OffscreenContext releases its own
// before destroying it. Width and height then fall back to 1, so a caller can still divide by
// them.
TEST(ViewInit, ForViewportWithoutContextKeepsAspectOne) {
  view v;
  ASSERT_EQ(viewInitForViewport(&v, VIEW_PERSPECTIVE, 5.5f), 1);
  EXPECT_FLOAT_EQ(v.aspect, 1.0f);
  EXPECT_FLOAT_EQ(viewViewportAspect(), 1.0f);
  float w, h;
  viewViewportSize(&w, &h);
  EXPECT_FLOAT_EQ(w, 1.0f);
  EXPECT_FLOAT_EQ(h, 1.0f);
}

TEST(ViewInit, ForViewportTakesTheViewportAspect) {
  OffscreenContext gl(640, 480);
  // The GL calls below need a current context, so the test stops here without one.
  ASSERT_TRUE(gl.current());
  glViewport(0, 0, 640, 480);
  float w, h, x0, x1, y0, y1;
  viewViewportSize(&w, &h);
  viewViewportBounds(&x0, &x1, &y0, &y1);
  // The size is one more than the extent given to glViewport, while the bounds below stay at 0 and
  // 640. The aspect is therefore 641 / 481, about 1.3326, and not 640 / 480.
  EXPECT_FLOAT_EQ(w, 641.0f);
  EXPECT_FLOAT_EQ(h, 481.0f);
  EXPECT_EQ(x0, 0.0f);
  EXPECT_EQ(x1, 640.0f);
  EXPECT_EQ(y0, 0.0f);
  EXPECT_EQ(y1, 480.0f);

  view v;
  ASSERT_EQ(viewInitForViewport(&v, VIEW_PERSPECTIVE, 10.0f), 1);
  float a = 641.0f / 481.0f;
  EXPECT_FLOAT_EQ(v.aspect, a);
  // Scaled about 0 by old aspect / new aspect.
  EXPECT_FLOAT_EQ(v.window[VIEW_YMAX], 2.8867513f / a);
  // Only the height follows the aspect; the width keeps its initial value.
  EXPECT_FLOAT_EQ(v.window[VIEW_XMAX], 2.8867513f);
}

// Azimuth and twist end in [0, 360), inclination in [-180, 180), so 180 itself becomes -180 and 90
// + 100 = 190 becomes -170. The tiny negative azimuth is the rounding case: -1e-6 + 360 is exactly
// 360 in a float, which is outside the range and has to come out as 0.
TEST(ViewSetters, AnglesWrapIntoTheirRanges) {
  struct Case {
    const char *name;
    int (*set)(view *, float, int);
    // The pointer to member lets one loop check three setters, each against the field it writes.
    float view::*field;
    float start, value;
    int relative;
    float expected;
  } cases[] = {
      {"azimuth -30", viewSetAzimuth, &view::azimuth, 0, -30, 0, 330},
      {"azimuth 720", viewSetAzimuth, &view::azimuth, 0, 725, 0, 5},
      {"azimuth +50 on 340", viewSetAzimuth, &view::azimuth, 340, 50, 1, 30},
      {"inclination 200", viewSetInclination, &view::inclination, 0, 200, 0, -160},
      {"inclination 180", viewSetInclination, &view::inclination, 0, 180, 0, -180},
      {"inclination -180", viewSetInclination, &view::inclination, 0, -180, 0, -180},
      {"inclination +100 on 90", viewSetInclination, &view::inclination, 90, 100, 1, -170},
      {"twist 360", viewSetTwist, &view::twist, 0, 360, 0, 0},
      {"twist -10 on 5", viewSetTwist, &view::twist, 5, -10, 1, 355},
      {"tiny negative azimuth", viewSetAzimuth, &view::azimuth, 0, -1e-6f, 0, 0},
  };
  for (const Case &c : cases) {
    view v = perspective();
    // The start angle is written straight into the field, so a relative case does not depend on
    // the setter under test for its starting point.
    v.*c.field = c.start;
    ASSERT_EQ(c.set(&v, c.value, c.relative), 1) << c.name;
    EXPECT_NEAR(v.*c.field, c.expected, 1e-3) << c.name;
    // The upper limit is exclusive, so the comparison is strict.
    EXPECT_LT(v.*c.field, c.field == &view::inclination ? 180.0f : 360.0f) << c.name;
  }
  EXPECT_EQ(viewSetAzimuth(nullptr, 1, 0), 0);
  view v = perspective();
  viewSetTwist(&v, 45, 0);
  EXPECT_FLOAT_EQ(viewGetTwist(&v), 45.0f);
}

TEST(ViewSetters, ZoomScalesTheWindow) {
  view v = perspective();
  view before = v;
  ASSERT_EQ(viewSetZoom(&v, 2, 1), 1);
  // A relative zoom is a factor, not a sum: 1.7320508 becomes 3.4641016. The window shrinks by the
  // same factor, since a larger zoom shows less.
  EXPECT_FLOAT_EQ(v.zoom, 2 * before.zoom);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v.window[i], before.window[i] / 2) << i;
  ASSERT_EQ(viewSetZoom(&v, before.zoom, 0), 1);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v.window[i], before.window[i]) << i;
  // A zoom of zero or below is refused, whether given directly or reached through a negative
  // factor. The byte comparison shows that no field was touched before the refusal.
  view refused = v;
  EXPECT_EQ(viewSetZoom(&v, 0, 0), 0);
  EXPECT_EQ(viewSetZoom(&v, -1, 1), 0);
  EXPECT_EQ(std::memcmp(&v, &refused, sizeof v), 0);
}

TEST(ViewSetters, AspectRescalesTheHeightAboutItsCentre) {
  view v = perspective();
  // Off-centre on purpose: with the window centred on 0, scaling about 0 and scaling about the
  // window's own centre would give the same result.
  viewPanWindow(&v, 0, 1, 0);  // centre the window on y = 1
  float height = v.window[VIEW_YMAX] - v.window[VIEW_YMIN];
  ASSERT_EQ(viewSetAspect(&v, 0.5f, 1), 1);
  // Unlike zoom, a relative aspect is added: 1 + 0.5 = 1.5, so the height shrinks to 1 / 1.5 = 2/3
  // of what it was.
  EXPECT_FLOAT_EQ(v.aspect, 1.5f);
  EXPECT_FLOAT_EQ(v.window[VIEW_YMAX] - v.window[VIEW_YMIN], height * 2 / 3);
  EXPECT_FLOAT_EQ((v.window[VIEW_YMAX] + v.window[VIEW_YMIN]) / 2, 1.0f);
  // An aspect that is not positive would put inf into the window.
  view kept = v;
  EXPECT_EQ(viewSetAspect(&v, 0, 0), 0);
  // The relative -1.5 lands exactly on 0, so the check has to be made on the sum and not on the
  // argument.
  EXPECT_EQ(viewSetAspect(&v, -1.5f, 1), 0);
  EXPECT_EQ(std::memcmp(&v, &kept, sizeof v), 0);
}

TEST(ViewSetters, CenterMovesPanOfPerspectiveViewsOnly) {
  view v = perspective();
  ASSERT_EQ(viewSetCenter(&v, 1, 2, 3, 0), 1);
  // Setting the center absolutely also sets pan x and y to its negated x and y; pan z stays 0. The
  // relative call below moves the center alone, so pan x is still -1.
  EXPECT_FLOAT_EQ(v.pan.x, -1);
  EXPECT_FLOAT_EQ(v.pan.y, -2);
  EXPECT_FLOAT_EQ(v.pan.z, 0);
  ASSERT_EQ(viewSetCenter(&v, 1, 1, 1, 1), 1);
  EXPECT_FLOAT_EQ(v.center.x, 2);
  EXPECT_FLOAT_EQ(v.center.z, 4);
  EXPECT_FLOAT_EQ(v.pan.x, -1);

  view p = parallel();
  // The oblique angle is set first to show that an absolute center on a parallel view leaves it
  // alone.
  viewSetIntersectionAngle(&p, 30, 0);
  viewSetCenter(&p, 5, 5, 5, 0);
  EXPECT_FLOAT_EQ(p.intersectionAngle, 30);
}

TEST(ViewSetters, PanWindowMovesOrCentres) {
  view v = parallel();
  viewPanWindow(&v, 1, 2, 1);
  // A relative pan moves the window against the given offset: -5 - 1 = -6 and 5 - 2 = 3.
  EXPECT_FLOAT_EQ(v.window[VIEW_XMIN], -6);
  EXPECT_FLOAT_EQ(v.window[VIEW_YMAX], 3);
  viewPanWindow(&v, 10, 20, 0);
  // Without the flag the point becomes the window's centre and the size is kept: 10 - 5 = 5, 10 +
  // 5 = 15 and 20 - 5 = 15.
  EXPECT_FLOAT_EQ(v.window[VIEW_XMIN], 5);
  EXPECT_FLOAT_EQ(v.window[VIEW_XMAX], 15);
  EXPECT_FLOAT_EQ(v.window[VIEW_YMIN], 15);
}

TEST(ViewSetters, ProjectionOnlyChangesParallelViews) {
  view v = perspective();
  // The call returns 1 although the perspective view keeps its projection, so a caller cannot take
  // 1 as proof of a change.
  EXPECT_EQ(viewSetProjection(&v, VIEW_TOP), 1);
  EXPECT_EQ(v.projection, VIEW_PERSPECTIVE);
  view p = parallel(VIEW_LEFT);
  EXPECT_EQ(viewSetProjection(&p, VIEW_BACK), 1);
  EXPECT_EQ(p.projection, VIEW_BACK);
}

TEST(ViewSetters, DistanceMovesTheClipPlanes) {
  view v = perspective();
  float fieldOfView = viewFieldOfView(&v);
  ASSERT_EQ(viewSetDistance(&v, 10, 1), 1);
  EXPECT_FLOAT_EQ(v.distance, 30);
  EXPECT_FLOAT_EQ(v.nearClip, 4);  // 0.1 x the far distance before the update
  EXPECT_FLOAT_EQ(v.farClip, 40);  // distance + size
  // A move of 0 still runs the clip update. The far distance is 40 by now, so near is again 0.1 x
  // 40 = 4, and the angle stays as it was.
  ASSERT_EQ(viewSetDistance(&v, 0, 1), 1);
  EXPECT_FLOAT_EQ(v.nearClip, 4);
  EXPECT_NEAR(viewFieldOfView(&v), fieldOfView, 1e-6);

  // Too close: the distance stays, the move goes into pan z.
  view close = perspective();
  ASSERT_EQ(viewSetDistance(&close, 0.0005f, 0), 1);
  EXPECT_FLOAT_EQ(close.distance, 20);
  EXPECT_FLOAT_EQ(close.pan.z, 0.0005f);
  // 20 - 25 would put the distance below zero, so the move goes into pan z with its sign reversed,
  // on top of what is there: 0.0005 + 25 = 25.0005. The call still returns 1.
  ASSERT_EQ(viewSetDistance(&close, -25, 1), 1);
  EXPECT_FLOAT_EQ(close.distance, 20);
  EXPECT_FLOAT_EQ(close.pan.z, 25.0005f);

  view p = parallel();
  EXPECT_EQ(viewSetDistance(&p, 3, 0), 0);
}

TEST(ViewSetters, NearRatioIsAtLeastOnePercent) {
  view v = perspective();
  viewSetNearRatio(&v, 0.2f);
  // The ratio is a percentage of the far distance. 0.2 is raised to 1, so near becomes 1% of 40 =
  // 0.4; that is a tenth of the former 4, and the window shrinks to a tenth with it.
  EXPECT_FLOAT_EQ(viewGetNearRatio(), 1.0f);
  EXPECT_FLOAT_EQ(v.nearClip, 0.4f);
  EXPECT_FLOAT_EQ(v.window[VIEW_XMAX], 2.8867513f / 10);
  viewSetNearRatio(&v, 25);
  EXPECT_FLOAT_EQ(viewGetNearRatio(), 25.0f);
  // A new perspective view resets the shared ratio, so the 25 does not carry over into later
  // tests.
  viewInit(&v, VIEW_PERSPECTIVE, 1);
  EXPECT_FLOAT_EQ(viewGetNearRatio(), 10.0f);
}

TEST(ViewSetters, ClipKeepsThePerspectiveFieldOfView) {
  view v = perspective();
  float fieldOfView = viewFieldOfView(&v);
  viewSetClip(&v, 1, 100);
  EXPECT_FLOAT_EQ(v.nearClip, 1);
  EXPECT_FLOAT_EQ(v.farClip, 100);
  // Near goes from 4 to 1, so keeping the angle takes a window a quarter as wide. A parallel
  // window does not depend on near and stays at 5.
  EXPECT_NEAR(viewFieldOfView(&v), fieldOfView, 1e-6);
  view p = parallel();
  viewSetClip(&p, -1, 1);
  EXPECT_FLOAT_EQ(p.window[VIEW_XMAX], 5);
}

TEST(ViewSetters, ObliqueSettingsOfParallelViews) {
  view p = parallel();
  EXPECT_EQ(viewSetIntersectionAngle(&p, 370, 0), 1);
  EXPECT_FLOAT_EQ(p.intersectionAngle, 10);
  EXPECT_EQ(viewSetForeshortening(&p, 0.5f, 0), 1);
  // 0.5 - 1 would be negative; the value is clamped to 0 and the call still succeeds.
  EXPECT_EQ(viewSetForeshortening(&p, -1, 1), 1);
  EXPECT_FLOAT_EQ(p.foreshortening, 0);
  view v = perspective();
  EXPECT_EQ(viewSetIntersectionAngle(&v, 10, 0), 0);
  EXPECT_EQ(viewSetForeshortening(&v, 1, 0), 0);
  // The refused oblique settings must leave the perspective distance as it was.
  EXPECT_FLOAT_EQ(v.distance, 20);
}

// Azimuth 0 looks along +y and 90 along -x; inclination is 0 straight down and 90 when level. The
// direction (0, -3, 4) gives azimuth 180, inclination 90 + atan(4 / 3) = 143.13 and distance 5. A
// vertical line of sight has no azimuth and coinciding points have no direction, so both are
// refused.
TEST(ViewEyeTarget, AnglesFromEyeAndTarget) {
  struct Case {
    const char *name;
    vec3 eye, target;
    int result;
    float azimuth, inclination, distance;
  } cases[] = {
      {"level along +y", {0, 0, 10}, {0, 10, 10}, 1, 0, 90, 10},
      {"down to -x", {0, 0, 0}, {-1, 0, -1}, 1, 90, 45, std::sqrt(2.0f)},
      {"up along -y", {0, 0, 0}, {0, -3, 4}, 1, 180, 143.130102f, 5},
      {"straight down", {1, 1, 5}, {1, 1, 0}, 0, 0, 0, 0},
      {"eye on target", {1, 1, 1}, {1, 1, 1}, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    view v = perspective();
    view before = v;
    ASSERT_EQ(viewSetEyeTarget(&v, &c.eye, &c.target), c.result) << c.name;
    if (!c.result) {
      EXPECT_EQ(std::memcmp(&v, &before, sizeof v), 0) << c.name;
      // The angles in a refused row are only fillers, so the checks below are skipped.
      continue;
    }
    EXPECT_NEAR(v.azimuth, c.azimuth, 1e-4) << c.name;
    EXPECT_NEAR(v.inclination, c.inclination, 1e-4) << c.name;
    EXPECT_NEAR(v.distance, c.distance, 1e-5) << c.name;
    EXPECT_FLOAT_EQ(v.center.x, c.target.x) << c.name;
    EXPECT_FLOAT_EQ(v.pan.z, 0) << c.name;
    // A negative zero compares equal to 0 and would pass the check above, so the sign is tested
    // separately.
    EXPECT_FALSE(std::signbit(v.azimuth)) << c.name;
  }
}

TEST(ViewEyeTarget, LookAtSetsTheWindowFromNearAndZoom) {
  view v = perspective();
  viewSetAspect(&v, 2, 0);
  vec3 eye{0, 0, 0}, target{0, 5, 0};
  viewLookAt(&v, &eye, &target);
  // Near and zoom are read after the call, so the check uses the clip plane that viewLookAt
  // leaves. The half height is h over the aspect of 2.
  float h = v.nearClip / v.zoom;
  EXPECT_FLOAT_EQ(v.window[VIEW_XMAX], h);
  EXPECT_FLOAT_EQ(v.window[VIEW_YMIN], -h / 2);
}

TEST(ViewProps, AccessorsAndTheirRefusals) {
  view v = perspective();
  int mode = -1;
  EXPECT_EQ(viewSetButtonMode(&v, VIEW_BUTTON2, 9), 1);
  EXPECT_EQ(viewGetButtonMode(&v, VIEW_BUTTON2, &mode), 1);
  EXPECT_EQ(mode, 9);
  EXPECT_EQ(viewSetButtonMode(&v, 103, 2), 0);
  EXPECT_EQ(viewGetButtonMode(&v, 103, &mode), 0);
  // A get for an unknown button fails but still writes 0, replacing the 9 from before.
  EXPECT_EQ(mode, 0);
  v.button1Mode = 0xffff;
  viewGetButtonMode(&v, VIEW_BUTTON1, &mode);
  // The 16-bit value 0xffff is read as signed, so it arrives as -1 in the int.
  EXPECT_EQ(mode, -1);

  uint16_t word = 7;
  // The lock accepts 1 but not 2; the 7 put into word beforehand shows that the getter really
  // wrote the unchanged 0.
  EXPECT_EQ(viewSetWindowLock(&v, 2), 0);
  EXPECT_EQ(viewGetWindowLock(&v, &word), 1);
  EXPECT_EQ(word, 0);
  EXPECT_EQ(viewSetWindowLock(&v, 1), 1);
  EXPECT_EQ(v.windowLocked, 1);
  EXPECT_EQ(viewSetNavAxes(&v, 1), 1);
  EXPECT_EQ(viewGetNavAxes(&v, &word), 1);
  EXPECT_EQ(word, 1);

  float speed = 0;
  EXPECT_EQ(viewSetRotateSpeed(&v, 0.5f, 1), 1);
  EXPECT_EQ(viewGetRotateSpeed(&v, &speed), 1);
  EXPECT_FLOAT_EQ(speed, 1.5f);
  EXPECT_EQ(viewSetMoveSpeed(&v, 3, 0), 1);
  EXPECT_EQ(viewGetMoveSpeed(&v, &speed), 1);
  EXPECT_FLOAT_EQ(speed, 3);

  // With a null view the getter leaves the output alone, unlike the button getter, which clears it
  // for an unknown button.
  speed = 42;
  EXPECT_EQ(viewGetMoveSpeed(nullptr, &speed), 0);
  EXPECT_FLOAT_EQ(speed, 42);
  EXPECT_EQ(viewSetNavAxes(nullptr, 1), 0);
}

}  // namespace
