// Texel rays and texture-space geometry: where the rays of each projection
// kind start and go, sample positions inside a texel, per-vertex
// coordinates inverted over triangles and quadrilaterals, and overlaps.
#include <gtest/gtest.h>

#include <cmath>

#include "m2t_private.h"

namespace {

constexpr float kPi = 3.14159265358979f;

m2tProjection frame(int kind) {
  m2tProjection p{};
  p.kind = kind;
  p.reach = 10.0f;
  p.polarRange = 3.14159274f;
  p.origin = vec3{1, 2, 3};
  p.first = vec3{1, 0, 0};
  p.normal = vec3{0, 1, 0};
  p.second = vec3{0, 0, 2};
  return p;
}

void expectVec(const vec3 &got, const vec3 &want, const char *what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

}  // namespace

TEST(M2tRay, SamplesLieAtOddSixthsForThreePerSide) {
  EXPECT_FLOAT_EQ(m2tSampleOffset(1, 0), 0.5f);
  EXPECT_FLOAT_EQ(m2tSampleOffset(3, 0), 1.0f / 6);
  EXPECT_FLOAT_EQ(m2tSampleOffset(3, 1), 0.5f);
  EXPECT_FLOAT_EQ(m2tSampleOffset(3, 2), 5.0f / 6);
}

// Each kind's ray for a texture point, worked out by hand from the
// projection's vectors: where it starts, where it goes and how far it reaches.
TEST(M2tRay, RaysOfEachKind) {
  struct Case {
    const char *name;
    int kind, inward;
    float u, v;
    vec3 origin, direction;
  };
  const float s = std::sqrt(0.5f);
  const Case cases[] = {
      // Planar: origin + u P + v Q, P = first, Q = second, travelling along N.
      {"planar outward", M2T_PLANAR, 0, 0.5f, 0.25f, {1.5f, -8, 3.5f}, {0, 1, 0}},
      {"planar inward", M2T_PLANAR, 1, 0.5f, 0.25f, {1.5f, 12, 3.5f}, {0, -1, 0}},
      // Cylindrical: a quarter turn goes toward R2, v climbs the axis.
      {"cylinder outward", M2T_CYLINDRICAL, 0, 0.25f, 0.5f, {1, 2, 4}, {0, 1, 0}},
      {"cylinder inward", M2T_CYLINDRICAL, 1, 0.125f, 0.0f, {1 + 10 * s, 2 + 10 * s, 3}, {-s, -s, 0}},
      // Spherical with the full range: v = 0 along the axis, v = 0.5 on the equator.
      {"sphere pole", M2T_SPHERICAL, 0, 0.0f, 0.0f, {1, 2, 3}, {0, 0, 1}},
      {"sphere equator inward", M2T_SPHERICAL, 1, 0.5f, 0.5f, {-9, 2, 3}, {1, 0, 0}},
  };
  for (const Case &c : cases) {
    m2tProjection p = frame(c.kind);
    p.inward = c.inward;
    if (c.kind == M2T_SPHERICAL) p.second = vec3{0, 0, 1};
    ray r;
    ASSERT_EQ(m2tTexelRay(&p, c.u, c.v, &r), 1) << c.name;
    expectVec(r.origin, c.origin, c.name);
    expectVec(r.direction, c.direction, c.name);
    EXPECT_FLOAT_EQ(r.far, 20.0f) << c.name;
    EXPECT_EQ(r.hit.surface, nullptr) << c.name;
    EXPECT_EQ(r.depth, 0) << c.name;
  }
}

// A narrower polar range is centred on the equator.
TEST(M2tRay, PolarRangeCentresOnTheEquator) {
  m2tProjection p = frame(M2T_SPHERICAL);
  p.second = vec3{0, 0, 1};
  p.polarRange = kPi / 2;
  ray r;
  ASSERT_EQ(m2tTexelRay(&p, 0.0f, 0.0f, &r), 1);
  expectVec(r.direction, vec3{std::sin(kPi / 4), 0, std::cos(kPi / 4)}, "v = 0 at 45 degrees");
  ASSERT_EQ(m2tTexelRay(&p, 0.0f, 1.0f, &r), 1);
  expectVec(r.direction, vec3{std::sin(3 * kPi / 4), 0, std::cos(3 * kPi / 4)}, "v = 1 at 135");
}

TEST(M2tRay, PatchPointsFromVertexCoordinates) {
  elementVertex c0{}, c1{}, c2{}, c3{};
  c0.position = {0, 0, 0}, c1.position = {4, 0, 0}, c2.position = {4, 2, 0}, c3.position = {0, 2, 0};
  solElement root{};
  root.kind = ELEMENT_LEAF;
  root.corners[0] = &c0, root.corners[1] = &c1, root.corners[2] = &c2, root.corners[3] = &c3;
  solPatch patch{};
  patch.root = &root;
  // A quadrilateral whose coordinates are a trapezoid; the texture repeats
  // beyond 1, so the point (0.25, 0.5) is found in the repeat at u = 1.25.
  m2tPatchUV quad{nullptr, &patch, 4, {{1, 0}, {2, 0}, {1.75f, 1}, {1.25f, 1}}};
  struct Case {
    const char *name;
    const m2tPatchUV *record;
    float u, v;
    int found;
    vec3 point;
  };
  m2tPatchUV triangle{nullptr, &patch, 3, {{0, 0}, {1, 0}, {0, 1}}};
  m2tPatchUV flat{nullptr, &patch, 3, {{0, 0}, {1, 0}, {2, 0}}};
  const Case cases[] = {
      {"triangle corner", &triangle, 0.0f, 0.0f, 1, {0, 0, 0}},
      {"triangle inside", &triangle, 0.25f, 0.5f, 1, {3, 1, 0}},  // 0.25 c1 + 0.5 c2
      {"triangle outside", &triangle, 0.75f, 0.5f, 0, {}},
      {"no area", &flat, 0.5f, 0.0f, 0, {}},
      // Bilinear: g = 0.5 at h = 0.5 is u = 1.5 on the trapezoid's mid-line.
      {"quad centre repeat", &quad, 0.5f, 0.5f, 1, {2, 1, 0}},
      // h = 0.5: the mid-line runs from u 1.125 to 1.875; u 1.25 is g = 1/6.
      {"quad off centre", &quad, 0.25f, 0.5f, 1, {4.0f / 6, 1, 0}},
      {"quad outside", &quad, 0.05f, 0.9f, 0, {}},
  };
  for (const Case &c : cases) {
    vec3 point{};
    EXPECT_EQ(m2tPatchPointAtUV(c.record, c.u, c.v, &point), c.found) << c.name;
    if (!c.found) continue;
    expectVec(point, c.point, c.name);
  }
}

TEST(M2tRay, OverlapsInTextureSpace) {
  solPatch patch{};
  auto tri = [&](vec2 a, vec2 b, vec2 c) { return m2tPatchUV{nullptr, &patch, 3, {a, b, c}}; };
  auto quad = [&](vec2 a, vec2 b, vec2 c, vec2 d) { return m2tPatchUV{nullptr, &patch, 4, {a, b, c, d}}; };
  struct Case {
    const char *name;
    m2tPatchUV a, b;
    int overlaps;
  };
  const Case cases[] = {
      {"shared edge", quad({0, 0}, {1, 0}, {1, 1}, {0, 1}), quad({1, 0}, {2, 0}, {2, 1}, {1, 1}), 0},
      {"shared corner", tri({0, 0}, {1, 0}, {0, 1}), tri({1, 0}, {2, 0}, {1, -1}), 0},
      {"apart", tri({0, 0}, {1, 0}, {0, 1}), tri({3, 3}, {4, 3}, {3, 4}), 0},
      {"crossing", quad({0, 0}, {2, 0}, {2, 2}, {0, 2}), tri({1, 1}, {3, 1}, {1, 3}), 1},
      {"inside", quad({0, 0}, {4, 0}, {4, 4}, {0, 4}), tri({1, 1}, {2, 1}, {1, 2}), 1},
      {"same", tri({0, 0}, {1, 0}, {0, 1}), tri({0, 0}, {1, 0}, {0, 1}), 1},
      {"mirrored winding", tri({0, 0}, {0, 1}, {1, 0}), tri({0.2f, 0.2f}, {0.3f, 0.2f}, {0.2f, 0.3f}), 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(m2tPatchOverlaps(&c.a, &c.b), c.overlaps) << c.name;
    EXPECT_EQ(m2tPatchOverlaps(&c.b, &c.a), c.overlaps) << c.name << " (swapped)";
  }
}
