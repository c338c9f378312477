// Surfaces: mesh reconstruction, splitting of leaves with midpoints, the
// texture projection, and damaged surface records.
#include <gtest/gtest.h>

#include <cmath>

#include "standard.h"
#include "zrrd.h"

using fixture::Bytes;
using fixture::leaf;
using fixture::SurfaceData;
using testhost::Host;

namespace {

// A solution with just these surfaces (and the standard tables).
fixture::Solution withSurfaces(std::vector<SurfaceData> surfaces, int version = 11) {
  fixture::Solution s = fixture::standardSolution(version);
  s.surfaces = std::move(surfaces);
  return s;
}

int readMesh(Host &host, const fixture::Solution &s) { return fixture::readInto(host, fixture::build(s), "mesh.zr"); }

SurfaceData unitQuad() {
  SurfaceData s;
  s.positioned = {{0, 0, 0, 0, 0, 0}, {2, 0, 0, 2, 0, 0}, {2, 2, 0, 2, 2, 0}, {0, 2, 0, 0, 2, 0}};
  return s;
}

std::vector<float> vertex(const testhost::SurfaceCapture &c, int i) {
  return {c.positions[size_t(3 * i)], c.positions[size_t(3 * i + 1)], c.positions[size_t(3 * i + 2)]};
}

std::vector<int> record(const testhost::SurfaceCapture &c, int i) {
  return std::vector<int>(c.elements.begin() + 5 * i, c.elements.begin() + 5 * i + 5);
}

TEST(Mesh, QuadLeafWithOneMidpointIsSplit) {
  SurfaceData s = unitQuad();
  s.positioned.push_back({2, 1, 0, 7, 7, 7});  // vertex 5: the midpoint of the second edge
  s.trees = {leaf(false, {1, 2, 3, 4}, {0, 5, 0, 0})};
  Host host;
  ASSERT_EQ(readMesh(host, withSurfaces({s})), 1);
  const auto &c = host.surfaces.at(0);
  ASSERT_EQ(c.positions.size(), 3u * 9);  // 5 read, 3 midpoints and a centre added
  EXPECT_EQ(c.elements.size(), 25u);
  EXPECT_EQ(record(c, 0), (std::vector<int>{0, 2, 4, 6, 9}));
  // Sub-quads (c0, m0, C, m3), (m0, c1, m1, C), (C, m1, c2, m2), (m3, C, m2, c3);
  // the stored midpoint m1 (vertex 4) carries bit 0.
  const int m0 = 10, m2 = 12, m3 = 14, centre = 16, m1 = 2 * 4 + 1;
  EXPECT_EQ(record(c, 1), (std::vector<int>{0, m0, centre, m3, 0}));
  EXPECT_EQ(record(c, 2), (std::vector<int>{m0, 2, m1, centre, 0}));
  EXPECT_EQ(record(c, 3), (std::vector<int>{centre, m1, 4, m2, 0}));
  EXPECT_EQ(record(c, 4), (std::vector<int>{m3, centre, m2, 6, 0}));
  EXPECT_EQ(vertex(c, 5), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(vertex(c, 6), (std::vector<float>{1, 2, 0}));
  EXPECT_EQ(vertex(c, 7), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(vertex(c, 8), (std::vector<float>{1, 1, 0}));
  // Created vertices take the mean colour of their corners.
  EXPECT_EQ(c.colours[15], 1.0f);
}

TEST(Mesh, TriangleLeaves) {
  SurfaceData s;
  s.positioned = {{0, 0, 0, 0, 0, 0}, {4, 0, 0, 0, 0, 0}, {0, 4, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0},
                  {2, 2, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}};
  // One midpoint: two created; all three: none created, but split all the same.
  s.trees = {leaf(false, {1, 2, 3, 0}, {4, 0, 0, 0}), leaf(false, {1, 2, 3, 0}, {4, 5, 6, 0}),
             leaf(false, {1, 2, 3, 0})};
  Host host;
  ASSERT_EQ(readMesh(host, withSurfaces({s})), 1);
  const auto &c = host.surfaces.at(0);
  EXPECT_EQ(c.positions.size(), 3u * 8);
  ASSERT_EQ(c.elements.size(), 5u * 11);
  EXPECT_EQ(record(c, 0), (std::vector<int>{0, 2, 4, -2, 9}));
  // (c0, m0, m2), (m0, c1, m1), (m2, m1, c2), (m1, m2, m0)
  EXPECT_EQ(record(c, 1), (std::vector<int>{0, 7, 14, -2, 0}));
  EXPECT_EQ(record(c, 4), (std::vector<int>{12, 14, 7, -2, 0}));
  EXPECT_EQ(vertex(c, 6), (std::vector<float>{2, 2, 0}));
  EXPECT_EQ(record(c, 5), (std::vector<int>{0, 2, 4, -2, 9}));
  EXPECT_EQ(record(c, 6), (std::vector<int>{0, 7, 11, -2, 0}));
  EXPECT_EQ(record(c, 10), (std::vector<int>{0, 2, 4, -2, 0}));
}

TEST(Mesh, InteriorNodePlacesItsSubdivisionVertices) {
  Host host;
  ASSERT_EQ(readMesh(host, fixture::standardSolution(11)), 1);
  const auto &c = host.surfaces.at(1);
  EXPECT_EQ(c.elements.size(), 25u);
  EXPECT_EQ(record(c, 0), (std::vector<int>{10, 12, 14, 16, 8}));
  for (int i = 1; i < 5; i++) EXPECT_EQ(c.elements[size_t(5 * i + 4)], 0);
  EXPECT_EQ(vertex(c, 4), (std::vector<float>{1, 1, 0}));  // mean of the first and third midpoints
}

TEST(Mesh, WideFormsNormalsAndTexCoords) {
  SurfaceData s = unitQuad();
  s.flags = 0x20 | 0x100 | 0x200;
  s.positioned.push_back({2, 1, 0, 0, 0, 0});
  s.normals = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}};
  s.texCoords = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0.5f, 0}};
  s.trees = {leaf(true, {1, 2, 3, 4}, {0, 5, 0, 0})};
  Host host;
  ASSERT_EQ(readMesh(host, withSurfaces({s})), 1);
  const auto &c = host.surfaces.at(0);
  ASSERT_EQ(c.normals.size(), 27u);
  // The midpoint of the third edge: mean normal of (0,1,0) twice.
  EXPECT_EQ(std::vector<float>(c.normals.begin() + 18, c.normals.begin() + 21), (std::vector<float>{0, 1, 0}));
  // The centre: normalised mean of two z and two y normals.
  EXPECT_NEAR(c.normals[24 + 1], std::sqrt(0.5f), 1e-6);
  EXPECT_EQ(std::vector<float>(c.texCoords.begin() + 24, c.texCoords.begin() + 27),
            (std::vector<float>{0.5f, 0.5f, 0}));
}

TEST(Mesh, SurfaceWithoutVerticesGetsNothing) {
  SurfaceData empty;
  Host again;
  SurfaceData quad = unitQuad();
  quad.trees = {leaf(false, {1, 2, 3, 4})};
  ASSERT_EQ(readMesh(again, withSurfaces({empty, quad})), 1);
  EXPECT_EQ(again.surfaces.size(), 1u);
  EXPECT_EQ(again.log.with("surface.SetSurfaceIndex").size(), 1u);
  EXPECT_EQ(again.progress, (std::vector<float>{0, 0, 1}));
}

TEST(Mesh, DamagedTreesFailTheRead) {
  struct Case {
    const char *name;
    Bytes tree;
  };
  Bytes deep;
  for (int i = 0; i < 100000; i++) deep.text("i");
  Bytes unknown;
  unknown.text("x").zeros(40);
  std::vector<Case> cases = {
      {"corner beyond the vertices", leaf(false, {1, 2, 3, 9})},
      {"corner zero", leaf(false, {0, 2, 3, 4})},
      {"midpoint beyond the vertices", leaf(false, {1, 2, 3, 4}, {0, 0, 70, 0})},
      {"nesting without end", deep},
      {"unknown node byte", unknown},
  };
  for (const Case &c : cases) {
    SurfaceData s = unitQuad();
    s.trees = {c.tree};
    Host host;
    EXPECT_EQ(readMesh(host, withSurfaces({s})), 0) << c.name;
    EXPECT_TRUE(host.referencesBalanced()) << c.name;
  }
}

TEST(Mesh, HugeCountsFailBeforeAllocating) {
  SurfaceData s = unitQuad();
  s.flags = 0x20;
  s.trees = {leaf(true, {1, 2, 3, 4})};
  Bytes bytes = fixture::build(withSurfaces({s}));
  // The wide header's vertex count sits 40 bytes before the end of the
  // header; find the surface by its tree and patch the count.
  Bytes surface;
  fixture::surfaceRecord(surface, 11, s);
  size_t at = bytes.size() - surface.size();
  bytes.putU32(at + 36, 0x7fffffff);
  bytes.putU32(at + 32, 0x7fffffff);
  Host host;
  EXPECT_EQ(fixture::readInto(host, bytes, "huge.zr"), 0);

  // So does an element count beyond what the rest of the file could hold.
  Bytes announced = fixture::build(withSurfaces({s}));
  announced.putU32(announced.size() - (45 + 4), 0x7fffffff);
  Host second;
  EXPECT_EQ(fixture::readInto(second, announced, "announced.zr"), 0);
}

TEST(Projection, DefaultProjectionIsFittedToTheSurface) {
  SurfaceData s;
  s.offset = -2;
  s.positioned = {{0, 0, 2, 0, 0, 0}, {4, 0, 2, 0, 0, 0}, {4, 2, 2, 0, 0, 0}, {0, 2, 2, 0, 0, 0}};
  s.trees = {leaf(false, {1, 2, 3, 4})};
  Host host;
  ASSERT_EQ(readMesh(host, withSurfaces({s})), 1);
  EXPECT_TRUE(host.log.has("surface.SetTextureProjection 0x1f0 4 0 0 0 2 0 0 0 8 0 0 0"));
  EXPECT_TRUE(host.log.has("surface.SetPlane 0 0 1 -2"));

  // A material with a tile size stops the fitting.
  fixture::Solution tiled = withSurfaces({s});
  tiled.materials[0].flags = 0x2000;
  tiled.materials[0].tileWidth = 1;
  tiled.materials[0].tileHeight = 1;
  tiled.materials[0].name = "a tiled";
  Host tiledHost;
  ASSERT_EQ(readMesh(tiledHost, tiled), 1);
  EXPECT_TRUE(tiledHost.log.has("surface.SetTextureProjection 0x1f0 1 0 0 0 1 0 0 0 1 0 0 0"));

  // A version-100 receiver never sees the default bit.
  Host old(110, 110, 100);
  ASSERT_EQ(readMesh(old, withSurfaces({s})), 1);
  EXPECT_TRUE(old.log.has("surface.SetTextureProjection 0xf0 4 0 0 0 2 0 0 0 8 0 0 0"));
  EXPECT_TRUE(old.referencesBalanced());
}

TEST(Projection, FromTheSurfacesOrientation) {
  struct Case {
    const char *name;
    int version;
    std::vector<float> orientation;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"vertex coordinates", 11, {0x100 | 0x18, 0, 0, 0, 1, 0, 0, 0, 1, 0},
       "surface.SetTextureProjection 0x1 0 0 0 0 0 0 0 0 0 0 0 0"},
      {"planar, u clamped, v mirrored", 11, {0x08 | 0x40, 0, 0, 0, 2, 0, 0, 0, 3, 0},
       "surface.SetTextureProjection 0x60 2 0 0 0 3 0 0 0 6 0 0 0"},
      {"none", 11, {0x400 | 0x18, 0, 0, 0, 0, 0, 2, 1, 0, 0},
       "surface.SetTextureProjection 0x4 1 0 0 0 0 1 0 1 0 0 0 0"},
      {"format 8 without v point: fitted", 8, {0, 0, 0, 0, 1, 0, 0},
       "surface.SetTextureProjection 0xf0 2 0 0 0 2 0 0 0 4 0 0 0"},
  };
  for (const Case &c : cases) {
    SurfaceData s = unitQuad();
    s.flags = 0x80;
    s.orientation = c.orientation;
    s.trees = {leaf(false, {1, 2, 3, 4})};
    Host host;
    ASSERT_EQ(readMesh(host, withSurfaces({s}, c.version)), 1) << c.name;
    EXPECT_EQ(host.log.with("surface.SetTextureProjection"), std::vector<std::string>{c.expected}) << c.name;
  }
}

TEST(Surfaces, FlagCodesAndIndices) {
  struct Case {
    int flags, code;
  } cases[] = {{0, 7}, {0x1, 5}, {0x2, 3}, {0x8, 6}, {0x800 | 0x1 | 0x2 | 0x8, 8}};
  for (const Case &c : cases) {
    SurfaceData s = unitQuad();
    s.flags = c.flags;
    s.material = 7;  // beyond the table
    s.layer = -1;
    s.trees = {leaf(false, {1, 2, 3, 4})};
    Host host;
    ASSERT_EQ(readMesh(host, withSurfaces({s})), 1);
    EXPECT_EQ(host.surfaces.at(0).flags, c.code) << c.flags;
    EXPECT_EQ(host.surfaces.at(0).material, "(null)");
    EXPECT_EQ(host.surfaces.at(0).layer, "(null)");
  }
}

}  // namespace
