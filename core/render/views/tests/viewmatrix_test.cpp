// Projection: the matrices loaded into OpenGL against those computed without
// it, jitter and eye offsets, eye and target, and panning.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geommat.h"
#include "offscreen.h"
#include "viewmatrix.h"

namespace {
namespace viewmatrix_test {

// Compares the matrices that a view loads into OpenGL with those computed without it, and checks
// the eye, target and pan that follow from the same view. Loading a projection also stores the
// jitter and eye offsets outside the view, and later matrix and eye computations read them from
// there. Tests that depend on these offsets therefore load their own or call resetViewOffsets
// first; otherwise values left by an earlier test would shift the results. The two view builders
// set many fields away from their defaults, so that a term missing from one side shows up as a
// difference.
view tiltedPerspective() {
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 12);
  viewSetAzimuth(&v, 35, 0);
  viewSetInclination(&v, 62, 0);
  viewSetTwist(&v, 8, 0);
  viewSetCenter(&v, 3, -2, 1.5f, 0);  // also moves pan x and y
  v.pan.z = 0.75f;
  viewSetAspect(&v, 1.4f, 0);
  return v;
}

// Foreshortening and angle are both set, because with a foreshortening of 0 the oblique shear
// would vanish and go untested.
view obliqueParallel() {
  view v;
  viewInit(&v, VIEW_FRONT, 8);
  viewSetForeshortening(&v, 0.6f, 0);
  viewSetIntersectionAngle(&v, 40, 0);
  viewSetAzimuth(&v, 20, 0);
  viewSetInclination(&v, 75, 0);
  viewSetCenter(&v, 1, 2, 3, 1);
  return v;
}

// GL's PROJECTION x MODELVIEW in the row-vector layout: GL stores column-major
// what we store row-major, so its arrays are our matrices as they stand.
mat4 glClipMatrix() {
  mat4 projection, modelView, clip;
  glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView.m);
  // With row vectors the model matrix comes first: a point is multiplied by it and then by the
  // projection. Swapping the operands would give a different matrix.
  geomMat4Mul(&clip, &modelView, &projection);
  return clip;
}

TEST(ViewProjection, OpenGLMatricesEqualTheClipMatrix) {
  OffscreenContext gl(200, 150);
  ASSERT_TRUE(gl.current());
  // One less than the context's size each way, since the view code counts a viewport of 199 as 200
  // pixels.
  glViewport(0, 0, 199, 149);
  struct Case {
    const char *name;
    view v;
    float px, py, ex, ey;
  } cases[] = {
      {"perspective", tiltedPerspective(), 0, 0, 0, 0},
      {"perspective jittered with eye offset", tiltedPerspective(), 0.25f, -0.5f, 0.3f, -0.2f},
      {"oblique parallel", obliqueParallel(), 0, 0, 0, 0},
      {"oblique parallel jittered", obliqueParallel(), -0.5f, 0.25f, 0, 0},
  };
  for (const Case &c : cases) {
    // The load has to come before viewClipMatrix, which is given only the view and takes the
    // jitter and eye offsets from what this call stored.
    ASSERT_EQ(viewLoadProjectionOffset(&c.v, c.px, c.py, c.ex, c.ey), 1) << c.name;
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // Loading switches to the projection stack on the way; model-view must be the current mode
    // again afterwards, or later matrix calls would change the projection.
    EXPECT_EQ(mode, GL_MODELVIEW) << c.name;
    mat4 expected = glClipMatrix(), clip;
    ASSERT_EQ(viewClipMatrix(&c.v, &clip), 1);
    // The tolerance is relative for elements above 1 and absolute below, so that large entries are
    // not failed for float rounding.
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(clip.m[i], expected.m[i], 1e-5 * std::max(1.0f, std::fabs(expected.m[i])))
          << c.name << " element " << i;
  }
}

TEST(ViewProjection, JitterShiftsTheWindowByPixels) {
  OffscreenContext gl(100, 100);
  ASSERT_TRUE(gl.current());
  glViewport(0, 0, 99, 99);  // W = 100
  view v;
  viewInit(&v, VIEW_TOP, 2);  // window 2 units wide
  // One pixel is 2 / 100 = 0.02 units, so half a pixel moves the window from -1..1 to -0.99..1.01.
  ASSERT_EQ(viewLoadProjectionJitter(&v, 0.5f, 0), 1);
  float px, py, ex, ey;
  viewGetJitter(&px, &py, &ex, &ey);
  EXPECT_EQ(px, 0.5f);
  EXPECT_EQ(py, 0.0f);
  EXPECT_EQ(ex, 0.0f);
  EXPECT_EQ(ey, 0.0f);
  mat4 m;
  viewProjectionMatrix(&v, &m);
  // Orthographic: -(r + l) / (r - l) with l = -0.99, r = 1.01.
  EXPECT_NEAR(m.m[12], -0.01f, 1e-6);

  // A plain load sets the stored offsets back to zero, so the matrix returns to exactly symmetric.
  ASSERT_EQ(viewLoadProjection(&v), 1);
  // Outputs that the caller does not need may be null.
  viewGetJitter(&px, nullptr, nullptr, nullptr);
  EXPECT_EQ(px, 0.0f);
  viewProjectionMatrix(&v, &m);
  EXPECT_EQ(m.m[12], 0.0f);
  EXPECT_EQ(viewLoadProjection(nullptr), 0);
}

TEST(ViewProjection, PerspectiveAndOrthographicLayouts) {
  // The projection is computed with the stored offsets, so an earlier test's jitter would spoil
  // the elements below.
  resetViewOffsets();
  EXPECT_EQ(viewLoadProjectionOffset(nullptr, 1, 1, 1, 1), 0);
  float px = 9;
  viewGetJitter(&px, nullptr, nullptr, nullptr);
  EXPECT_EQ(px, 0);  // a refused load leaves the offsets
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 10);  // near 4, far 40, window +-2.8867513
  mat4 m;
  // Filled with a value that none of the checked elements should have, so that an entry left
  // unwritten, such as a zero one, is noticed.
  for (float &e : m.m) e = 7;
  ASSERT_EQ(viewProjectionMatrix(&v, &m), 1);
  EXPECT_FLOAT_EQ(m.m[0], 4 / 2.8867513f);
  // With near n = 4 and far f = 40 this is -(f + n) / (f - n) = -44 / 36, and element 14 is -2fn /
  // (f - n) = -320 / 36.
  EXPECT_FLOAT_EQ(m.m[10], -44.0f / 36);
  // This element carries -z into w, which makes the later division by w a perspective one.
  EXPECT_EQ(m.m[11], -1);
  EXPECT_FLOAT_EQ(m.m[14], -2 * 40 * 4.0f / 36);
  EXPECT_EQ(m.m[15], 0);
  EXPECT_EQ(m.m[3], 0);
  EXPECT_EQ(viewProjectionMatrix(nullptr, &m), 0);
  EXPECT_EQ(viewModelMatrix(nullptr, &m), 0);
  EXPECT_EQ(viewClipMatrix(nullptr, &m), 0);
}

TEST(ViewProjection, ObliqueShearIsInTheModelMatrix) {
  view v;
  viewInit(&v, VIEW_TOP, 4);
  // A fresh view has inclination 90, which would mix y and z and hide the shear.
  viewSetInclination(&v, 0, 0);  // no rotation left
  mat4 m;
  viewModelMatrix(&v, &m);
  vec3 p{1, 2, 3}, out;
  geomPointTransformV(&out, &p, &m);
  EXPECT_FLOAT_EQ(out.x, 1);
  EXPECT_FLOAT_EQ(out.y, 2);
  viewSetForeshortening(&v, 0.5f, 0);
  viewSetIntersectionAngle(&v, 90, 0);
  viewModelMatrix(&v, &m);
  geomPointTransformV(&out, &p, &m);
  EXPECT_NEAR(out.x, 1, 1e-6);
  // The shear adds foreshortening x z along the angle: at 90 degrees x gains nothing and y becomes
  // 2 + 0.5 x 3 = 3.5. Depth is unchanged.
  EXPECT_FLOAT_EQ(out.y, 3.5f);
  EXPECT_FLOAT_EQ(out.z, 3);
}

// A round trip: the angles, distance and center stored by viewSetEyeTarget must lead back to the
// same two points. Left-over eye offsets would move the eye, hence the reset.
TEST(ViewEyeTargetMatrix, GivesBackWhatSetEyeTargetPlaced) {
  resetViewOffsets();
  struct Case {
    vec3 eye, target;
  } cases[] = {
      {{0, -10, 2}, {0, 0, 2}},
      {{3, 4, 5}, {-1, 2, 0}},
      {{-20, 7, -3}, {5, 5, 9}},
  };
  for (const Case &c : cases) {
    view v;
    viewInit(&v, VIEW_PERSPECTIVE, 10);
    ASSERT_EQ(viewSetEyeTarget(&v, &c.eye, &c.target), 1);
    vec3 eye, target;
    ASSERT_EQ(viewGetEyeTarget(&v, &eye, &target), 1);
    // The allowed error grows with the eye's coordinates: for (3, 4, 5) the scale is 13 and the
    // tolerance 1.3e-4.
    float scale = std::fabs(c.eye.x) + std::fabs(c.eye.y) + std::fabs(c.eye.z) + 1;
    EXPECT_NEAR(eye.x, c.eye.x, 1e-5 * scale);
    EXPECT_NEAR(eye.y, c.eye.y, 1e-5 * scale);
    EXPECT_NEAR(eye.z, c.eye.z, 1e-5 * scale);
    EXPECT_NEAR(target.x, c.target.x, 1e-5 * scale);
    EXPECT_NEAR(target.y, c.target.y, 1e-5 * scale);
    EXPECT_NEAR(target.z, c.target.z, 1e-5 * scale);
  }
}

TEST(ViewEyeTargetMatrix, ParallelViewsGetAFiniteEyeBehindTheCenter) {
  resetViewOffsets();
  view v;
  viewInit(&v, VIEW_TOP, 10);  // level along +y, like every fresh view
  viewSetCenter(&v, 1, 2, 3, 1);
  vec3 eye, target;
  ASSERT_EQ(viewGetEyeTarget(&v, &eye, &target), 1);
  EXPECT_NEAR(eye.x, 1, 1e-5);
  // A parallel view has no distance to set, yet the eye must be finite. Here it lies 10 units
  // behind the center against the +y line of sight: 2 - 10 = -8.
  EXPECT_NEAR(eye.y, -8, 1e-5);
  EXPECT_NEAR(eye.z, 3, 1e-5);
  EXPECT_EQ(target.y, 2);
}

TEST(ViewPanMatrix, MovesTheCenterAlongTheEyeAxes) {
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 10);  // looking level along +y: eye x is +x, eye y is +z
  ASSERT_EQ(viewPan(&v, 1, 2), 1);
  // The center moves against the pan, so the scene appears to follow it: 1 along eye x gives -1 in
  // x, and 2 along eye y gives -2 in z.
  EXPECT_NEAR(v.center.x, -1, 1e-6);
  EXPECT_NEAR(v.center.y, 0, 1e-6);
  EXPECT_NEAR(v.center.z, -2, 1e-6);

  view p;
  viewInit(&p, VIEW_TOP, 10);
  // Parallel views are refused and their center stays put; viewPanWindow is the call that moves
  // their window.
  EXPECT_EQ(viewPan(&p, 1, 2), 0);
  EXPECT_EQ(p.center.x, 0);
  EXPECT_EQ(viewPan(nullptr, 1, 2), 0);
}

}  // namespace viewmatrix_test
}  // namespace
