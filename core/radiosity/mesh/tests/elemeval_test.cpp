// Evaluation at a surface point: the descent to the leaf, the colour across
// refined edges, normals, texture coordinates and the interpolation
// primitives.
#include <gtest/gtest.h>

#include <random>

#include "attrtable.h"
#include "elemeval.h"
#include "mesh_fixtures.h"

namespace {

using meshfix::grey;
using meshfix::sameColor;
using meshfix::sameVec;

// Checks colours, normals and texture coordinates at a parameter point of a patch against values
// worked out by hand. A test builds a surface and its patches through the mesh fixture, may edit
// the root element in place, and puts surface, patch, s and t into a surface point for the
// evaluator to read. Surface flags decide whether the optional vertex parts count, so two tests
// evaluate the same vertices before and after setting a flag. The last two tests need no mesh and
// pass numbers straight to the interpolation and material functions.
class ElemEvalTest : public meshfix::MeshTest {
 protected:
  static surfacePoint pointOn(solSurface *s, solPatch *p, float sParam, float tParam) {
    surfacePoint point{};
    point.surface = s;
    point.patch = p;
    point.s = sParam;
    point.t = tParam;
    return point;
  }
  static color colourAt(solSurface *s, solPatch *p, float sParam, float tParam) {
    surfacePoint point = pointOn(s, p, sParam, tParam);
    color c{-1, -1, -1};
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, so gtest allows it
    // only in functions returning void.
    EXPECT_EQ(elemPointColor(&point, &c), 1);
    return c;
  }
  // A vertex of kind 3 with the normal and coordinates given.
  static elementVertex *full(vec3 position, vec3 normal, vec3 uvw) {
    return vertexNew(&position, &normal, &uvw);
  }
};

// Children whose vertices are all grey i + 1 (i the child's index) tell
// which child a point reaches.
TEST_F(ElemEvalTest, DescentFollowsTheChildLayout) {
  // On four corners a parameter has to exceed 0.5 to reach the upper half: (0.75, 0.5) does so in
  // s alone and lands in child 1. On three corners s = 0.5 already belongs to child 1, and (0.3,
  // 0.3), with a sum above 0.5 but neither parameter at 0.5, falls to the middle child 3.
  struct Case {
    bool four;
    float s, t;
    int child;
  } cases[] = {
      {true, 0.5f, 0.25f, 0},   // s = 0.5 stays on the lower side
      {true, 0.5f, 0.5f, 0},    {true, 0.25f, 0.75f, 3}, {true, 0.75f, 0.5f, 1},
      {true, 0.75f, 0.75f, 2},  {false, 0.25f, 0.25f, 0},  // s + t = 0.5 goes to child 0
      {false, 0.5f, 0.25f, 1},  {false, 0.25f, 0.5f, 2}, {false, 0.3f, 0.3f, 3},
  };
  for (const Case &c : cases) {
    solSurface *s = surface();
    solPatch *p = c.four ? unitSquare(s) : unitTriangle(s);
    // The kind has to change along with the slots: children and midEdge share storage, so a node
    // still marked as a leaf would have its children read as mid-edge vertices.
    p->root->kind = ELEMENT_INNER;
    for (int i = 0; i < 4; ++i) {
      float g = float(i + 1);
      p->root->children[i] = nodeCreate(corner(0, 0, 0, g), corner(0, 0, 0, g),
                                        corner(0, 0, 0, g), c.four ? corner(0, 0, 0, g) : nullptr);
    }
    EXPECT_TRUE(sameColor(colourAt(s, p, c.s, c.t), grey(float(c.child + 1))))
        << (c.four ? "four" : "three") << " at " << c.s << ", " << c.t;
  }
}

TEST_F(ElemEvalTest, PlainLeafReturnsCornerColoursExactly) {
  solSurface *s = surface();
  solPatch *square = unitSquare(s, 0.1f, 0.2f, 0.3f, 0.7f);
  solPatch *triangle = unitTriangle(s, 0.1f, 0.2f, 0.3f);
  struct Case {
    solPatch *patch;
    float s, t;
    float expected;
  } cases[] = {
      {square, 0, 0, 0.1f},          {square, 1, 0, 0.2f},    {square, 1, 1, 0.3f},
      {square, 0, 1, 0.7f},          {square, 0.5f, 0.5f, 0.325f},
      {triangle, 0, 0, 0.1f},        {triangle, 1, 0, 0.2f},  {triangle, 0, 1, 0.3f},
      {triangle, 0.5f, 0.5f, 0.25f},
  };
  for (const Case &c : cases) {
    color got = colourAt(s, c.patch, c.s, c.t);
    EXPECT_TRUE(sameColor(got, grey(c.expected))) << c.s << ", " << c.t;
  }
  EXPECT_EQ(colourAt(s, square, 0, 0).r, 0.1f) << "exact, not merely close";
}

TEST_F(ElemEvalTest, MidEdgeVertexOfAFinerNeighbourIsFollowed) {
  solSurface *s = surface();
  solPatch *triangle = unitTriangle(s, 0, 1, 0);
  triangle->root->midEdge[0] = corner(0.5f, 0, 0, 4);  // brighter than the mean 0.5
  // A leaf with a mid-edge vertex is evaluated as if split in four, an empty slot standing for the
  // mean of its edge's corners. At (0.3, 0.3) that gives m1 = 0.5, m2 = 0 and m0 = 4; the
  // parameters inside the middle part are 1 - 2 x 0.3 = 0.4, and the colour is 0.1 + 0 + 1.6 =
  // 1.7.
  struct Case {
    float s, t, expected;
  } cases[] = {
      {0.5f, 0, 4},            // on the vertex itself
      {0.25f, 0, 2},           // between corner 0 and it
      {0.75f, 0, 2.5f},        // between it and corner 1
      {0, 0.5f, 0},            // edge 2 has no vertex: the mean of its corners
      {0.3f, 0.3f, 0.2f * 0.5f + 0.4f * 0 + 0.4f * 4},  // middle part (m1, m2, m0) at (0.4, 0.4)
  };
  for (const Case &c : cases)
    EXPECT_TRUE(sameColor(colourAt(s, triangle, c.s, c.t), grey(c.expected))) << c.s << ", " << c.t;

  solPatch *square = unitSquare(s, 0, 0, 0, 0);
  square->root->midEdge[1] = corner(1, 0.5f, 0, 8);
  // The centre is the mean of the four edge colours (0, 8, 0, 0).
  EXPECT_TRUE(sameColor(colourAt(s, square, 0.5f, 0.5f), grey(2)));
  EXPECT_TRUE(sameColor(colourAt(s, square, 1, 0.5f), grey(8)));
}

TEST_F(ElemEvalTest, NormalIsThePlaneNormalWithoutVertexNormals) {
  // Differs from the vertex normals and from the plane z = 0 in which the corners lie, so the
  // first loop passes only if the surface's stored normal is returned.
  vec3 plane{0, 0.6f, 0.8f};
  solSurface *s = surface(plane);
  solPatch *p = patchCreate(s, full({0, 0, 0}, {1, 0, 0}, {}), full({1, 0, 0}, {0, 1, 0}, {}),
                            full({1, 1, 0}, {0, 1, 0}, {}), full({0, 1, 0}, {1, 0, 0}, {}), 1);
  for (auto [sParam, tParam] : {std::pair{0.f, 0.f}, {0.3f, 0.9f}, {1.f, 1.f}}) {
    surfacePoint point = pointOn(s, p, sParam, tParam);
    vec3 n;
    ASSERT_EQ(elemPointNormal(&point, &n), 1);
    EXPECT_TRUE(sameVec(n, plane));
  }
  // The same vertices now supply the normal. Halfway along edge 0 the blend (0.5, 0.5, 0) has
  // length 0.7071, so the expected value also shows that the result is normalised.
  s->flags |= SURF_NORMALS;
  struct Case {
    float s, t;
    vec3 expected;
  } cases[] = {{0, 0, {1, 0, 0}}, {1, 0, {0, 1, 0}}, {0.5f, 0, {0.70710678f, 0.70710678f, 0}}};
  for (const Case &c : cases) {
    surfacePoint point = pointOn(s, p, c.s, c.t);
    vec3 n;
    ASSERT_EQ(elemPointNormal(&point, &n), 1);
    EXPECT_TRUE(sameVec(n, c.expected)) << c.s << ", " << c.t;
  }
}

TEST_F(ElemEvalTest, TextureCoordinatesNeedTheSurfaceFlag) {
  solSurface *s = surface();
  // The third coordinate is 1 at corner 3 alone, so it equals (1 - s) x t: 0.75 x 0.5 = 0.375 at
  // (0.25, 0.5).
  solPatch *square = patchCreate(s, full({0, 0, 0}, {0, 0, 1}, {0, 0, 0}),
                                 full({2, 0, 0}, {0, 0, 1}, {1, 0, 0}),
                                 full({2, 2, 0}, {0, 0, 1}, {1, 1, 0}),
                                 full({0, 2, 0}, {0, 0, 1}, {0, 1, 1}), 1);
  solPatch *triangle = patchCreate(s, full({0, 0, 0}, {0, 0, 1}, {0, 0, 0}),
                                   full({3, 0, 0}, {0, 0, 1}, {3, 0, 0}),
                                   full({0, 3, 0}, {0, 0, 1}, {0, 3, 0}), nullptr, 1);
  surfacePoint point = pointOn(s, square, 0.25f, 0.5f);
  vec3 uv{-7, -7, -7};
  EXPECT_EQ(elemPointTexCoord(&point, &uv), 0);
  EXPECT_EQ(patchCentreTexCoord(s, square->root, &uv), 0);
  vec3 world{1, 1, 0};
  EXPECT_EQ(patchTexCoordAt(s, square, &world, &uv), 0);
  EXPECT_TRUE(sameVec(uv, {-7, -7, -7})) << "nothing written";

  s->flags |= SURF_UVS;
  ASSERT_EQ(elemPointTexCoord(&point, &uv), 1);
  EXPECT_TRUE(sameVec(uv, {0.25f, 0.5f, 0.375f}));
  ASSERT_EQ(patchCentreTexCoord(s, square->root, &uv), 1);
  EXPECT_TRUE(sameVec(uv, {0.5f, 0.5f, 0.25f}));
  ASSERT_EQ(patchCentreTexCoord(s, triangle->root, &uv), 1);
  // The centre of three corners is taken at s = t = 0.33, giving 3 x 0.33 = 0.99; an exact third
  // would give 1 and miss the tolerance.
  EXPECT_TRUE(sameVec(uv, {0.99f, 0.99f, 0}));
  world = {1.5f, 0.5f, 0};
  ASSERT_EQ(patchTexCoordAt(s, square, &world, &uv), 1);
  EXPECT_TRUE(sameVec(uv, {0.75f, 0.25f, 0.0625f}));
  world = {1, 2, 0};
  ASSERT_EQ(patchTexCoordAt(s, triangle, &world, &uv), 1);
  EXPECT_TRUE(sameVec(uv, {1, 2, 0}));
}

TEST_F(ElemEvalTest, BothFormsOfInterpolationAgree) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> value(-2, 2), param(0, 1);
  for (int round = 0; round < 50; ++round) {
    float c[4][3], s = param(rng), t = param(rng);
    for (auto &corner : c)
      for (float &x : corner) x = value(rng);
    float plain[3], vec[3];
    triLerp(plain, c[0], c[1], c[2], s, t);
    vecTriLerp(vec, c[0], c[1], c[2], s, t);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(plain[i], vec[i], 1e-5f);
    quadLerp(plain, c[0], c[1], c[2], c[3], s, t);
    vecQuadLerp(vec, c[0], c[1], c[2], c[3], s, t);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(plain[i], vec[i], 1e-5f);
    float n[3];
    normalQuadLerp(n, c[0], c[1], c[2], c[3], s, t);
    // vec still holds the four-corner blend, which normalQuadLerp has to return divided by its
    // length. Dividing by a short length magnifies rounding, hence the wider tolerance.
    float length = std::sqrt(vec[0] * vec[0] + vec[1] * vec[1] + vec[2] * vec[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[i], vec[i] / length, 1e-4f);
    // vec is not the three-corner blend at this point, so only the unit length is checked, not the
    // direction.
    normalTriLerp(n, c[0], c[1], c[2], s, t);
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f);
  }
}

TEST_F(ElemEvalTest, ReflectedColourAddsTheGlowOfGlowingMaterials) {
  attr material{};
  material.effectiveReflectance = {0.5f, 0.25f, 1};
  // Set before the flag is: the first result, 2 x (0.5, 0.25, 1) = (1, 0.5, 2), shows that glow is
  // ignored without ATTR_GLOWS.
  material.glowRadiance = {1, 2, 3};
  color incident{2, 2, 2}, reflected;
  attrReflectedColor(&material, &incident, &reflected);
  EXPECT_TRUE(sameColor(reflected, {1, 0.5f, 2}));
  material.flags = ATTR_GLOWS;
  attrReflectedColor(&material, &incident, &incident);  // result may be the incident colour
  EXPECT_TRUE(sameColor(incident, {2, 2.5f, 5}));
}

}  // namespace
