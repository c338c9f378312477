// Texture orientation frames, coordinates, wrap modes, footprints and the
// default orientation of a shape.
#include <gtest/gtest.h>

#include <cmath>

#include "texorient.h"

namespace {

constexpr float kTol = 1e-5f;

textureOrientation oriented(uint16_t flags, vec3 v0, vec3 v1, vec3 v2,
                            const texOrientShape *shape = nullptr) {
  textureOrientation r{};
  texOrientSetForShape(&r, shape, flags, &v0, &v1, &v2);
  return r;
}

vec2 coordsOf(const textureOrientation &r, vec3 point, const vec2 *tile = nullptr) {
  // -9 lies outside the results expected here, so an output left unwritten fails the test.
  vec2 uv{-9, -9};
  EXPECT_TRUE(texOrientCoords(&point, &uv, &r, nullptr, nullptr, tile));
  return uv;
}

TEST(TexOrient, PlanarMapsAlongBothEdgesAndScalesByTile) {
  textureOrientation r = oriented(0, {0, 0, 0}, {2, 0, 0}, {0, 3, 0});
  // The point is 1 of 2 along the first edge and 1.5 of 3 along the second; its height of 5 is off
  // the plane and has no effect. With a tile, the distance is divided by the tile size instead of
  // the edge length: 1 / 0.5 = 2 and 1.5 / 0.5 = 3.
  vec2 uv = coordsOf(r, {1, 1.5f, 5});
  EXPECT_NEAR(uv.x, 0.5f, kTol);
  EXPECT_NEAR(uv.y, 0.5f, kTol);
  vec2 tile{0.5f, 0.5f};
  uv = coordsOf(r, {1, 1.5f, 5}, &tile);
  EXPECT_NEAR(uv.x, 2.0f, kTol);
  EXPECT_NEAR(uv.y, 3.0f, kTol);
  EXPECT_NEAR(r.gradient, 0.5f, kTol);
  EXPECT_NEAR(r.lengthB, 3.0f, kTol);
  // Skewed edges: a . A = 1 and a . B = 0 still hold.
  r = oriented(0, {1, 1, 0}, {3, 2, 0}, {1, 4, 0});
  // The edges (2, 1, 0) and (0, 3, 0) are not square to each other. Projecting the first onto the
  // second would give v = 3 / 9, yet the end of the first edge must have v = 0.
  uv = coordsOf(r, {3, 2, 0});
  EXPECT_NEAR(uv.x, 1.0f, kTol);
  EXPECT_NEAR(uv.y, 0.0f, kTol);
}

TEST(TexOrient, WrapModes) {
  struct Case {
    int mode;
    float in;
    int result;
    float out;
  } cases[] = {
      {TEXORIENT_MIRROR, 1.25f, 1, 0.75f}, {TEXORIENT_MIRROR, -0.25f, 1, 0.25f},
      {TEXORIENT_MIRROR, 2.25f, 1, 0.25f}, {TEXORIENT_REPEAT, -0.25f, 1, 0.75f},
      {TEXORIENT_FIT, 3.5f, 1, 0.5f},      {TEXORIENT_CLAMP, 1.0f, 1, 1.0f},
      {TEXORIENT_CLAMP, 0.0f, 1, 0.0f},    {TEXORIENT_CLAMP, 1.0001f, 0, 1.0001f},
      {TEXORIENT_CLAMP, -0.5f, 0, -0.5f},
  };
  // Mirror folds back, 1.25 to 2 - 1.25 = 0.75; repeat subtracts the floor, -0.25 to 0.75. Clamp
  // accepts both ends, and beyond them returns 0 with the value unchanged.
  for (const Case &c : cases) {
    float x = c.in;
    EXPECT_EQ(texOrientWrap(&x, c.mode), c.result) << c.mode << " " << c.in;
    EXPECT_NEAR(x, c.out, kTol) << c.mode << " " << c.in;
  }
}

TEST(TexOrient, CylinderTurnsFromTheDirectionOfTheThirdPoint) {
  // The axis runs 2 along z, so v is z / 2. u counts turns around it from the direction of v2 and
  // ignores the radius, which is why (-3, 0, 0) gives 0.5.
  textureOrientation r = oriented(TEXORIENT_CYLINDRICAL, {0, 0, 0}, {0, 0, 2}, {1, 0, 0});
  struct Case {
    vec3 point;
    float u, v;
  } cases[] = {
      {{1, 0, 1}, 1.0f, 0.5f},     // towards v2: s = 0 takes 1 - 0
      {{0, 1, 1}, 0.25f, 0.5f},    // a quarter turn towards c
      {{0, -1, 2}, 0.75f, 1.0f},   // a quarter turn the other way, at the axis end
      {{-3, 0, 0}, 0.5f, 0.0f},
  };
  for (const Case &c : cases) {
    vec2 uv = coordsOf(r, c.point);
    EXPECT_NEAR(uv.x, c.u, kTol) << c.point.x << " " << c.point.y;
    EXPECT_NEAR(uv.y, c.v, kTol) << c.point.x << " " << c.point.y;
  }
  // On the axis the footprint is bounded by 1 / 0.01.
  vec3 onAxis{0, 0, 1};
  EXPECT_NEAR(texOrientFootprint(&r, 0.5f, &onAxis), 0.5f / 0.01f, 1e-2f);
  // One over the distance is 0.01 here, less than the gradient of 1 / 2 along the axis, so the
  // gradient decides.
  vec3 far{100, 0, 1};
  EXPECT_NEAR(texOrientFootprint(&r, 0.5f, &far), 0.5f * 0.5f, kTol);  // size x gradient
}

TEST(TexOrient, SphereRunsFromPoleToPole) {
  textureOrientation r = oriented(TEXORIENT_SPHERICAL, {0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  EXPECT_NEAR(coordsOf(r, {0, 0, 5}).y, 1.0f, kTol);
  EXPECT_NEAR(coordsOf(r, {0, 0, -5}).y, 0.0f, kTol);
  vec2 equator = coordsOf(r, {0, 2, 0});
  EXPECT_NEAR(equator.y, 0.5f, kTol);
  vec3 point{0, 3, 4};
  // The distance is 5, and the added 0.0001 is 0.01 squared, the same bound as on the cylinder's
  // axis.
  EXPECT_NEAR(texOrientFootprint(&r, 1.0f, &point), 1.0f / std::sqrt(25.0001f), kTol);
}

TEST(TexOrient, EnvironmentReflectsTheViewAndMapsNoPoint) {
  textureOrientation r = oriented(TEXORIENT_ENVIRONMENT, {0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  vec3 point{0, 0, 0}, eye{0, 0, 10}, normal{0, 0, 1};
  vec2 uv{};
  ASSERT_TRUE(texOrientCoords(&point, &uv, &r, &eye, &normal, nullptr));
  EXPECT_NEAR(uv.y, 1.0f, kTol);  // reflected straight back up to the pole
  // This call takes no eye or normal, which the reflection needs, so it reports no texture.
  EXPECT_EQ(texOrientMapPoint(&point, &uv, &r, nullptr), 0);
  EXPECT_EQ(texOrientFootprint(&r, 2.0f, &point), 2.0f);
  EXPECT_EQ(texOrientFootprint(nullptr, 2.0f, &point), 0.0f);
}

TEST(TexOrient, MapPointWrapsEachAxisByItsMode) {
  // Each axis keeps its mode in its own bits of the flags. The outside point fails by u = 1.5
  // alone, though its v fits.
  uint16_t clampU = TEXORIENT_CLAMP << TEXORIENT_U_WRAP_SHIFT;
  uint16_t mirrorV = TEXORIENT_MIRROR << TEXORIENT_V_WRAP_SHIFT;
  textureOrientation r = oriented(clampU | mirrorV, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  vec3 inside{0.5f, 1.25f, 0}, outside{1.5f, 0.5f, 0};
  vec2 uv{};
  EXPECT_EQ(texOrientMapPoint(&inside, &uv, &r, nullptr), 1);
  EXPECT_NEAR(uv.x, 0.5f, kTol);
  EXPECT_NEAR(uv.y, 0.75f, kTol);
  EXPECT_EQ(texOrientMapPoint(&outside, &uv, &r, nullptr), 0);

  // Per-vertex coordinates come from the caller and are wrapped.
  textureOrientation perVertex{};
  perVertex.flags = TEXORIENT_PER_VERTEX;
  uv = vec2{1.25f, -0.25f};
  EXPECT_EQ(texOrientMapPoint(&inside, &uv, &perVertex, nullptr), 1);
  EXPECT_NEAR(uv.x, 0.25f, kTol);
  EXPECT_NEAR(uv.y, 0.75f, kTol);
}

TEST(TexOrient, DominantAxisTiesGoToTheLaterAxis) {
  // The result is 1 to 3 for x to z, negated for a negative component. A zero vector ties three
  // ways and gives 3, and -0.0 does not count as negative.
  struct Case {
    vec3 normal;
    int axis;
  } cases[] = {
      {{1, 1, 0}, 2},  {{1, 0, 1}, 3},   {{0, 0, 0}, 3},  {{-2, 1, 1}, -1},
      {{0, -3, 1}, -2}, {{0, 0, -1}, -3}, {{-0.0f, 0, 0}, 3},
  };
  for (const Case &c : cases)
    EXPECT_EQ(texOrientDominantAxis(&c.normal), c.axis)
        << c.normal.x << " " << c.normal.y << " " << c.normal.z;
}

// Starts off the origin and measures 4 by 2, so a fit has to shift and to scale the two axes
// differently.
const vec3 kFloor[] = {{2, 3, 0}, {6, 3, 0}, {6, 5, 0}, {2, 5, 0}};

TEST(TexOrient, DefaultOrientationFitsTheFloorOntoTheUnitSquare) {
  texOrientShape floor{{0, 0, 1}, kFloor, 4, 0};
  textureOrientation r{};
  texOrientDefaultForShape(&r, &floor);
  EXPECT_EQ(r.flags, TEXORIENT_DEFAULT_FLAGS);
  EXPECT_EQ(r.v1.x, 1.0f);
  EXPECT_EQ(r.v2.y, 1.0f);
  // The fit makes u = (x - 2) / 4 and v = (y - 3) / 2, so (4, 4) lands at 0.5 in both.
  vec2 low = coordsOf(r, kFloor[0]), high = coordsOf(r, kFloor[2]), mid = coordsOf(r, {4, 4, 0});
  EXPECT_NEAR(low.x, 0.0f, kTol);
  EXPECT_NEAR(low.y, 0.0f, kTol);
  EXPECT_NEAR(high.x, 1.0f, kTol);
  EXPECT_NEAR(high.y, 1.0f, kTol);
  EXPECT_NEAR(mid.x, 0.5f, kTol);
  // The stored points stay; the fit is made again at every derivation.
  EXPECT_EQ(r.v0.x, 0.0f);

  // The last member is 1 here, which selects per-vertex coordinates instead of a projection.
  texOrientShape mapped{{0, 0, 1}, kFloor, 4, 1};
  texOrientDefaultForShape(&r, &mapped);
  EXPECT_EQ(r.flags, TEXORIENT_PER_VERTEX);
}

TEST(TexOrient, DefaultAxesFollowTheNormal) {
  // In each row the cross product of v1 and v2 equals the normal, so the texture is not mirrored
  // when seen from the side that the normal faces.
  struct Case {
    vec3 normal;
    vec3 v1, v2;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  for (const Case &c : cases) {
    texOrientShape shape{c.normal, nullptr, 0, 0};
    textureOrientation r{};
    texOrientDefaultForShape(&r, &shape);
    EXPECT_EQ(r.v1.x, c.v1.x);
    EXPECT_EQ(r.v1.y, c.v1.y);
    EXPECT_EQ(r.v2.z, c.v2.z);
    EXPECT_EQ(r.v2.y, c.v2.y);
  }
}

TEST(TexOrient, FitOnOneAxisLeavesTheOther) {
  texOrientShape floor{{0, 0, 1}, kFloor, 4, 0};
  uint16_t fitU = TEXORIENT_FIT << TEXORIENT_U_WRAP_SHIFT;
  textureOrientation r = oriented(fitU, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, &floor);
  // u is fitted, (6 - 2) / 4 = 1. v keeps the given unit edge from the origin and so is plain y,
  // 5.
  vec2 uv = coordsOf(r, {6, 5, 0});
  EXPECT_NEAR(uv.x, 1.0f, kTol);
  EXPECT_NEAR(uv.y, 5.0f, kTol);
}

TEST(TexOrient, DegenerateFramesFallBackAndNeverMapToNonsense) {
  texOrientShape floor{{0, 0, 1}, kFloor, 4, 0};
  // Coincident points: the floor's default takes over.
  textureOrientation r = oriented(0, {1, 1, 1}, {1, 1, 1}, {0, 1, 0}, &floor);
  EXPECT_EQ(r.flags, TEXORIENT_DEFAULT_FLAGS);
  vec2 high = coordsOf(r, kFloor[2]);
  EXPECT_NEAR(high.x, 1.0f, kTol);

  // A floor that is a line: the fit would collapse u, so the unfitted frame stays.
  const vec3 line[] = {{3, 0, 0}, {3, 1, 0}, {3, 2, 0}};
  texOrientShape sliver{{0, 0, 1}, line, 3, 0};
  r = oriented(TEXORIENT_DEFAULT_FLAGS, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, &sliver);
  vec3 p{3, 1, 0};
  vec2 uv{};
  EXPECT_EQ(texOrientMapPoint(&p, &uv, &r, nullptr), 1);
  EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y));

  // Without a shape nothing stands in: the point gets no texture.
  textureOrientation bare{};
  // The three points are collinear, so their two edges span no plane.
  EXPECT_EQ(texOrientFrameFromPoints(&line[0], &line[1], &line[2], &bare), 0);
  EXPECT_EQ(texOrientMapPoint(&p, &uv, &bare, nullptr), 0);
  vec3 axis{0, 0, 1}, same{0, 0, 0};
  // A cylinder needs an axis of some length, and equal v0 and v1 give none.
  bare.flags = TEXORIENT_CYLINDRICAL;
  bare.v0 = same;
  bare.v1 = same;
  EXPECT_EQ(texOrientFrameFromPoints(&same, &same, &axis, &bare), 0);
}

TEST(TexOrient, GetReadsTheDefiningPart) {
  // The third point is off the line through the first two; (7, 8, 9) would lie on it and make the
  // frame degenerate.
  textureOrientation r = oriented(0x1234 & ~TEXORIENT_KIND_MASK, {1, 2, 3}, {4, 5, 6}, {7, 8, 10});
  uint16_t flags = 0;
  vec3 v0{}, v2{};
  // A null output is skipped, and the last call shows that a null orientation is accepted.
  texOrientGet(&r, &flags, &v0, nullptr, &v2);
  EXPECT_EQ(flags, 0x1234 & ~TEXORIENT_KIND_MASK);
  EXPECT_EQ(v0.y, 2.0f);
  EXPECT_EQ(v2.z, 10.0f);
  texOrientGet(nullptr, &flags, nullptr, nullptr, nullptr);
}

}  // namespace
