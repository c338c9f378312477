// Triangle meshes for exporters: the fans of a cell by the midpoints its
// edges hold, levels and their limits, coverage without cracks over a solved
// room, the vertex colours through the solution's current tone map, texture
// coordinates, and the iterators.
#include "facemesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "geomtri.h"
#include "measures.h"
#include "mesh_fixtures.h"
#include "procparams.h"
#include "solapi_fixtures.h"
#include "surftree.h"
#include "texorient.h"
#include "tonemap.h"
#include "vertex.h"

using namespace solfix;

namespace {

constexpr float kPi = 3.14159265358979f;

vec3 sub(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The corners of polygon i of the mesh's level.
std::vector<vec3> polygonCorners(const faceMesh *m, int i) {
  int k[4];
  faceMeshTriangle(m, i, &k[0], &k[1], &k[2], &k[3]);
  std::vector<vec3> out;
  for (int j = 0; j < 4 && k[j] >= 0; ++j) out.push_back(faceMeshVertex(m, k[j])->position);
  return out;
}

float polygonArea(const std::vector<vec3> &p) {
  return p.size() == 3 ? geomTriArea(&p[0], &p[1], &p[2])
                       : geomQuadArea(&p[0], &p[1], &p[2], &p[3], nullptr);
}

vec3 centroid(const std::vector<vec3> &p) {
  vec3 sum{0, 0, 0};
  for (const vec3 &v : p) sum = add(sum, v);
  return scale(sum, 1.0f / p.size());
}

bool onSegment(vec3 p, vec3 a, vec3 b) {
  vec3 ab = sub(b, a), ap = sub(p, a);
  float t = dot(ap, ab) / dot(ab, ab);
  return t >= -1e-5f && t <= 1 + 1e-5f && distance(p, add(a, scale(ab, t))) < 1e-4f;
}

// The level's polygons cover the patch: indices in range, 3 or 4 corners
// each, turning counterclockwise about the normal, areas summing to the
// patch's, and every edge inside the patch shared with the polygon on its
// other side (an edge that a neighbour splits at a midpoint is a crack).
::testing::AssertionResult coversPatch(const faceMesh *m, vec3 normal) {
  const solElement *root = faceMeshPatch(m)->root;
  std::vector<vec3> outline;
  for (const elementVertex *c : root->corners)
    if (c) outline.push_back(c->position);
  float area = 0.0f;
  std::map<std::pair<int, int>, int> edges;
  for (int i = 0; i < faceMeshTriangleCount(m); ++i) {
    int k[4];
    faceMeshTriangle(m, i, &k[0], &k[1], &k[2], &k[3]);
    int n = k[3] < 0 ? 3 : 4;
    for (int j = 0; j < n; ++j)
      if (k[j] < 0 || k[j] >= faceMeshVertexCount(m))
        return ::testing::AssertionFailure() << "polygon " << i << " index " << k[j];
    std::vector<vec3> p = polygonCorners(m, i);
    vec3 turn =
        n == 3 ? cross(sub(p[1], p[0]), sub(p[2], p[0])) : cross(sub(p[2], p[0]), sub(p[3], p[1]));
    if (dot(turn, normal) <= 0)
      return ::testing::AssertionFailure() << "polygon " << i << " turns back";
    area += polygonArea(p);
    for (int j = 0; j < n; ++j) ++edges[{k[j], k[(j + 1) % n]}];
  }
  float expected = polygonArea(outline);
  if (std::fabs(area - expected) > 1e-4f * expected)
    return ::testing::AssertionFailure() << "area " << area << " of " << expected;
  for (const auto &[edge, count] : edges) {
    vec3 a = faceMeshVertex(m, edge.first)->position, b = faceMeshVertex(m, edge.second)->position;
    if (count > 1) return ::testing::AssertionFailure() << "edge used twice";
    if (edges.count({edge.second, edge.first})) continue;
    bool boundary = false;
    for (size_t i = 0; i < outline.size() && !boundary; ++i) {
      vec3 c0 = outline[i], c1 = outline[(i + 1) % outline.size()];
      boundary = onSegment(a, c0, c1) && onSegment(b, c0, c1);
    }
    if (!boundary)
      return ::testing::AssertionFailure()
             << "crack along (" << a.x << ", " << a.y << ") - (" << b.x << ", " << b.y << ")";
  }
  return ::testing::AssertionSuccess();
}

void clampInto(const float in[3], float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = in[i] < 0 ? 0 : (in[i] > 1 ? 1 : in[i]);
}

class FaceMeshTest : public SolutionTest {
 protected:
  // A surface of one patch over the corners (3 or 4) on z = 0 facing +z,
  // with per-vertex texture coordinates when uvs are given.
  solSurface *flatPatch(const std::vector<vec3> &corners, attr *a = nullptr, layer *l = nullptr,
                        const std::vector<vec3> &uvs = {}) {
    vec3 up{0, 0, 1};
    solSurface *s = solAddSurface(uvs.empty() ? 0 : SURF_UVS, &up, 0.0f, a ? a : grey_, l);
    elementVertex *v[4] = {};
    for (size_t i = 0; i < corners.size(); ++i)
      v[i] = solNewVertex(&corners[i], nullptr, uvs.empty() ? nullptr : &uvs[i]);
    EXPECT_NE(solAddPatch(s, v[0], v[1], v[2], v[3], 1.0f), nullptr);
    return s;
  }
  solSurface *square(float side, attr *a = nullptr, layer *l = nullptr) {
    return flatPatch({{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}}, a, l);
  }
  solSurface *triangle(float side) { return flatPatch({{0, 0, 0}, {side, 0, 0}, {0, side, 0}}); }

  // Face meshes of every listed surface's patches, in list order.
  std::vector<faceMesh *> allFaces(int visibleOnly = 0) {
    std::vector<faceMesh *> out;
    surfaceIterator *it = surfaceIterSetVisibleOnly(surfaceIterNew(), visibleOnly);
    while (faceIterator *faces = surfaceIterNext(it)) {
      while (faceMesh *m = faceIterNext(faces)) out.push_back(m);
      memFree(faces);
    }
    memFree(it);
    return out;
  }

  static void freeAll(std::vector<faceMesh *> &faces) {
    for (faceMesh *m : faces) faceMeshFree(m);
    faces.clear();
  }

  // The box room with a bulb, refined by a few shots.
  void solvedRoom(float flux) {
    addCube({0, 0, 0}, 4.0f);
    ASSERT_EQ(build(), 1);
    solSetReceiverMaxElementSize(0.5f);
    solSetReceiverMinElementSize(0.1f);
    ASSERT_NE(addBulb({1.2f, 1.5f, 3.0f}, flux), nullptr);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(solIterate(), 1);
  }
};

}  // namespace

// The fan of a cell with levels left is chosen by the midpoints its edges
// hold. A root split twice at child 0 leaves child 2 (top right) a leaf
// whose mid-edge vertices are set by the mask; its polygons are those
// whose centre lies in the top-right quarter.
TEST_F(FaceMeshTest, QuadFansByMidpointMask) {
  struct Case {
    int mask;
    int polygons;  // patterns 0..5 give 1, 3, 4, 2, 4, 5
  };
  const Case cases[] = {{0, 1}, {1, 3}, {2, 3},  {3, 4},  {4, 3},  {5, 2},  {6, 4},  {7, 4},
                        {8, 3}, {9, 4}, {10, 2}, {11, 4}, {12, 4}, {13, 4}, {14, 4}, {15, 5}};
  for (const Case &c : cases) {
    solSurface *s = square(4.0f);
    solElement *root = s->patches->root;
    meshfix::splitLeaf(root);
    meshfix::splitLeaf(root->children[0]);
    solElement *leaf = root->children[2];
    for (int i = 0; i < 4; ++i)
      if (c.mask & (1 << i))
        leaf->midEdge[i] = vertexMidpoint(leaf->corners[i], leaf->corners[(i + 1) % 4]);
  }
  std::vector<faceMesh *> faces = allFaces();
  ASSERT_EQ(faces.size(), std::size(cases));
  for (size_t k = 0; k < faces.size(); ++k) {
    faceMesh *m = faces[k];
    ASSERT_EQ(faceMeshMaxLevel(m), 3);
    ASSERT_EQ(faceMeshSetLevel(m, 2), 1);
    int inQuarter = 0;
    for (int i = 0; i < faceMeshTriangleCount(m); ++i) {
      vec3 c = centroid(polygonCorners(m, i));
      inQuarter += c.x > 2 && c.y > 2;
    }
    EXPECT_EQ(inQuarter, cases[k].polygons) << "mask " << cases[k].mask;
    EXPECT_TRUE(coversPatch(m, {0, 0, 1})) << "mask " << cases[k].mask;
  }
  freeAll(faces);
}

// The same on a triangular patch: child 1 (at corner 1) is the leaf whose
// edges hold the masked midpoints; with all three and a level left it is
// split into four.
TEST_F(FaceMeshTest, TriangleFansByMidpointMask) {
  struct Case {
    int mask;
    int polygons;  // patterns 0..3 give 1, 2, 2, 4
  };
  const Case cases[] = {{0, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 4}};
  for (const Case &c : cases) {
    solSurface *s = triangle(4.0f);
    solElement *root = s->patches->root;
    meshfix::splitLeaf(root);
    meshfix::splitLeaf(root->children[0]);
    solElement *leaf = root->children[1];
    for (int i = 0; i < 3; ++i)
      if (c.mask & (1 << i))
        leaf->midEdge[i] = vertexMidpoint(leaf->corners[i], leaf->corners[(i + 1) % 3]);
  }
  std::vector<faceMesh *> faces = allFaces();
  ASSERT_EQ(faces.size(), std::size(cases));
  for (size_t k = 0; k < faces.size(); ++k) {
    faceMesh *m = faces[k];
    ASSERT_EQ(faceMeshCornerCount(m), 3);
    ASSERT_EQ(faceMeshSetLevel(m, 2), 1);
    int inChild = 0;
    for (int i = 0; i < faceMeshTriangleCount(m); ++i)
      inChild += centroid(polygonCorners(m, i)).x > 2;
    EXPECT_EQ(inChild, cases[k].polygons) << "mask " << cases[k].mask;
    EXPECT_TRUE(coversPatch(m, {0, 0, 1})) << "mask " << cases[k].mask;
  }
  freeAll(faces);
}

// Levels are limited to 0 .. maximum level - 1; the grid of a level holds
// every vertex of a uniformly split tree.
TEST_F(FaceMeshTest, LevelsAndTheirLimits) {
  struct Case {
    const char *name;
    int corners;
    int splits;  // uniform depth below the root
    int requested;
    int vertices, polygons;
  };
  const Case cases[] = {
      {"quad leaf, level 0", 4, 0, 0, 4, 1},        {"quad leaf, above the top", 4, 0, 3, 4, 1},
      {"quad leaf, negative", 4, 0, -1, 4, 1},      {"triangle leaf", 3, 0, 0, 3, 1},
      {"triangle leaf, above", 3, 0, 2, 3, 1},      {"quad depth 3, level 1", 4, 2, 1, 9, 4},
      {"quad depth 3, above", 4, 2, 7, 25, 16},     {"quad depth 3, negative", 4, 2, -2, 4, 1},
      {"triangle depth 3, level 1", 3, 2, 1, 6, 4}, {"triangle depth 3, above", 3, 2, 9, 15, 16},
  };
  for (const Case &c : cases) {
    solSurface *s = c.corners == 4 ? square(4.0f) : triangle(4.0f);
    std::vector<solElement *> leaves{s->patches->root};
    for (int depth = 0; depth < c.splits; ++depth) {
      std::vector<solElement *> next;
      for (solElement *leaf : leaves) {
        meshfix::splitLeaf(leaf);
        next.insert(next.end(), leaf->children, leaf->children + 4);
      }
      leaves = next;
    }
  }
  surfaceIterator *it = surfaceIterNew();
  for (const Case &c : cases) {
    faceIterator *faces = surfaceIterNext(it);
    ASSERT_NE(faces, nullptr) << c.name;
    EXPECT_EQ(faceIterMaxLevel(faces), c.splits + 1) << c.name;
    faceMesh *m = faceIterNext(faces);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(faceMeshVertexCount(m), 0) << c.name;
    EXPECT_EQ(faceMeshMaxLevel(m), c.splits + 1) << c.name;
    EXPECT_EQ(faceMeshCornerCount(m), c.corners) << c.name;
    ASSERT_EQ(faceMeshSetLevel(m, c.requested), 1) << c.name;
    ASSERT_EQ(faceMeshSetLevel(m, c.requested), 1) << c.name << " (built already)";
    EXPECT_EQ(faceMeshVertexCount(m), c.vertices) << c.name;
    EXPECT_EQ(faceMeshTriangleCount(m), c.polygons) << c.name;
    EXPECT_TRUE(coversPatch(m, {0, 0, 1})) << c.name;
    EXPECT_EQ(faceIterNext(faces), nullptr) << c.name;
    faceMeshFree(m);
    memFree(faces);
  }
  EXPECT_EQ(surfaceIterNext(it), nullptr);
  memFree(it);
}

// Over a solved room, every face at its finest level covers its patch
// without cracks, the faces of a surface sum to its area, and every colour
// is a number in 0..1.
TEST_F(FaceMeshTest, SolvedRoomIsCoveredAtTheFinestLevel) {
  solvedRoom(1000.0f);
  int refinedFaces = 0;
  surfaceIterator *it = surfaceIterNew();
  while (faceIterator *faces = surfaceIterNext(it)) {
    double area = 0.0;
    const solSurface *surface = nullptr;
    vec3 normal{};
    while (faceMesh *m = faceIterNext(faces)) {
      for (solSurface *candidate : surfaces())
        for (solPatch *p = candidate->patches; p; p = p->next)
          if (p == faceMeshPatch(m)) surface = candidate, normal = candidate->normal;
      ASSERT_EQ(faceMeshSetLevel(m, faceMeshMaxLevel(m) - 1), 1);
      refinedFaces += faceMeshMaxLevel(m) > 2;
      EXPECT_TRUE(coversPatch(m, normal));
      for (int i = 0; i < faceMeshTriangleCount(m); ++i) area += polygonArea(polygonCorners(m, i));
      for (int v = 0; v < faceMeshVertexCount(m); ++v)
        for (const float *c : {faceMeshVertexColor(m, v), faceMeshVertexColor2(m, v)})
          for (int k = 0; k < 3; ++k) {
            ASSERT_FALSE(std::isnan(c[k]));
            EXPECT_GE(c[k], 0.0f);
            EXPECT_LE(c[k], 1.0f);
          }
      faceMeshFree(m);
    }
    ASSERT_NE(surface, nullptr);
    EXPECT_NEAR(area, surfArea(surface), 1e-4 * surfArea(surface));
    memFree(faces);
  }
  memFree(it);
  EXPECT_GT(refinedFaces, 0);
}

// First colour: tone-mapped reflectance / pi x (vertex colour + ambient)
// plus glow; second: (vertex colour + ambient) / pi plus glow, both
// clamped. A brightness change reaches the next iteration.
TEST_F(FaceMeshTest, ColoursFollowTheToneMapOfEachIteration) {
  solvedRoom(100.0f);
  attr *lamp = modelAddAttr(&model_, "lamp");
  color diffuse{0.3f, 0.6f, 0.9f}, glow{1.0f, 0.5f, 0.25f};
  attrSetMaterial(lamp, &diffuse, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  attrSetGlow(lamp, &glow, 0.05f);
  surfaces()[0]->attr = lamp;
  solSetDisplayAmbient(50.0f, 1);
  color ambient;
  ASSERT_EQ(solGetAmbientTerm(&ambient), 1);
  colorScale(&ambient, &ambient, 0.5f);
  ASSERT_GT(colorMagnitude(&ambient), 0.0f);

  auto extract = [&](float brightness) {
    solSetDisplayBrightness(brightness);
    std::vector<faceMesh *> faces = allFaces();
    const toneMap *map = solGetToneMap();
    EXPECT_EQ(toneMapGetBrightness(map), brightness);
    std::vector<float> values;
    for (faceMesh *m : faces) {
      EXPECT_EQ(faceMeshSetLevel(m, 9), 1);
      const attr *a = nullptr;
      for (solSurface *s : surfaces())
        for (solPatch *p = s->patches; p; p = p->next)
          if (p == faceMeshPatch(m)) a = s->attr;
      for (int v = 0; v < faceMeshVertexCount(m); ++v) {
        color incident;
        colorAdd(&incident, &faceMeshVertex(m, v)->colour, &ambient);
        color reflected, own;
        colorMultiplyScale(&reflected, &a->effectiveReflectance, &incident, 1.0f / kPi);
        colorScale(&own, &incident, 1.0f / kPi);
        if (a->flags & ATTR_GLOWS) {
          colorAdd(&reflected, &reflected, &a->glowRadiance);
          colorAdd(&own, &own, &a->glowRadiance);
        }
        float raw[3], first[3], second[3];
        toneMapApply(map, &reflected, raw);
        clampInto(raw, first);
        toneMapApply(map, &own, raw);
        clampInto(raw, second);
        for (int k = 0; k < 3; ++k) {
          EXPECT_NEAR(faceMeshVertexColor(m, v)[k], first[k], 1e-5f);
          EXPECT_NEAR(faceMeshVertexColor2(m, v)[k], second[k], 1e-5f);
          values.push_back(first[k]);
        }
      }
    }
    freeAll(faces);
    return values;
  };
  std::vector<float> normal = extract(50.0f), brighter = extract(80.0f);
  ASSERT_EQ(normal.size(), brighter.size());
  EXPECT_NE(normal, brighter);
}

// A solution freed and made again has a new tone map: the iteration after
// it takes that one, not the freed record of the first.
TEST_F(FaceMeshTest, NewSolutionGivesItsOwnToneMap) {
  square(4.0f)->patches->root->corners[0]->colour = {50, 50, 50};
  std::vector<faceMesh *> faces = allFaces();
  ASSERT_EQ(faceMeshSetLevel(faces[0], 0), 1);
  freeAll(faces);

  solFree();
  ASSERT_EQ(solInit(1), 1);
  solSetDisplayBrightness(20.0f);
  elementVertex *lit = square(4.0f)->patches->root->corners[0];
  lit->colour = {50, 50, 50};
  faces = allFaces();
  ASSERT_EQ(faceMeshSetLevel(faces[0], 0), 1);
  const float *first = nullptr;
  for (int v = 0; v < faceMeshVertexCount(faces[0]); ++v)
    if (faceMeshVertex(faces[0], v) == lit) first = faceMeshVertexColor(faces[0], v);
  ASSERT_NE(first, nullptr);
  color reflected;
  colorMultiplyScale(&reflected, &grey_->effectiveReflectance, &lit->colour, 1.0f / kPi);
  float raw[3], expected[3];
  toneMapApply(solGetToneMap(), &reflected, raw);
  clampInto(raw, expected);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(first[k], expected[k], 1e-5f);
  freeAll(faces);
}

// Texture coordinates by the orientation the surface's attr brings, and the
// white second colour of a lit texture.
TEST_F(FaceMeshTest, MappingAndLitTexture) {
  struct Case {
    const char *name;
    bool textureOn;
    int kind;  // orientation set on the surface; -1: its default
    bool perVertexUvs;
    bool litTexture;
    int noMapping, hasMapping;
  };
  const Case cases[] = {
      {"texture off", false, -1, false, false, 0, 0},
      {"planar default", true, -1, false, false, 0, 1},
      {"environment", true, TEXORIENT_ENVIRONMENT, false, false, 1, 0},
      {"per vertex", true, TEXORIENT_PER_VERTEX, true, false, 0, 1},
      {"lit texture", false, -1, false, true, 0, 0},
  };
  attr *plain = modelAddAttr(&model_, "plain");
  attr *textured = modelAddAttr(&model_, "textured");
  color diffuse{0.5f, 0.5f, 0.5f};
  attrSetMaterial(plain, &diffuse, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  attrSetMaterial(textured, &diffuse, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  textured->flags |= ATTR_TEXTURE_ON;
  for (const Case &c : cases) {
    std::vector<vec3> corners{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, uvs;
    if (c.perVertexUvs)
      for (const vec3 &p : corners) uvs.push_back({p.x / 8, p.y / 8, 0.5f});
    solSurface *s = flatPatch(corners, c.textureOn ? textured : plain, nullptr, uvs);
    if (c.kind >= 0) {
      vec3 o{0, 0, 0}, u{1, 0, 0}, v{0, 1, 0};
      ASSERT_EQ(solSurfaceSetTextureOrientation(s, &o, &u, &v, static_cast<uint16_t>(c.kind)), 1);
    }
    if (c.litTexture) solSurfaceSetLitTexture(s, 1);
    s->patches->root->corners[2]->colour = {5, 5, 5};
  }
  surfaceIterator *it = surfaceIterNew();
  for (const Case &c : cases) {
    faceIterator *faces = surfaceIterNext(it);
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(faceIterAttr(faces)->flags & ATTR_TEXTURE_ON, c.textureOn ? ATTR_TEXTURE_ON : 0);
    EXPECT_EQ(faceIterNoMapping(faces), c.noMapping) << c.name;
    EXPECT_EQ(faceIterHasNormals(faces), 0) << c.name;
    faceMesh *m = faceIterNext(faces);
    ASSERT_EQ(faceMeshSetLevel(m, 0), 1);
    EXPECT_EQ(faceMeshHasMapping(m), c.hasMapping) << c.name;
    for (int v = 0; v < faceMeshVertexCount(m); ++v) {
      const elementVertex *vertex = faceMeshVertex(m, v);
      const float *uvw = faceMeshVertexTexCoord(m, v);
      EXPECT_EQ(faceMeshVertexNormal(m, v), nullptr) << c.name;
      if (!c.hasMapping) {
        EXPECT_EQ(uvw, nullptr) << c.name;
      } else if (c.perVertexUvs) {
        ASSERT_NE(uvw, nullptr) << c.name;
        const vec3 *own = vertexTexCoordPart(vertex);
        EXPECT_EQ(uvw[0], own->x) << c.name;
        EXPECT_EQ(uvw[1], own->y) << c.name;
        EXPECT_EQ(uvw[2], own->z) << c.name;
      } else {
        ASSERT_NE(uvw, nullptr) << c.name;
        EXPECT_EQ(uvw[2], 1.0f) << c.name;
        // Fitted over the square: its corners map to the corners of the unit square.
        EXPECT_NEAR(uvw[0], vertex->position.x / 4, 1e-5f) << c.name;
        EXPECT_NEAR(uvw[1], vertex->position.y / 4, 1e-5f) << c.name;
      }
      const float *second = faceMeshVertexColor2(m, v);
      if (c.litTexture) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(second[k], 1.0f) << c.name;
      }
    }
    if (!c.litTexture) {
      // The unlit corners stay black in the second colour.
      bool black = false;
      for (int v = 0; v < faceMeshVertexCount(m); ++v)
        black |= faceMeshVertexColor2(m, v)[0] == 0.0f;
      EXPECT_TRUE(black) << c.name;
    }
    faceMeshFree(m);
    memFree(faces);
  }
  memFree(it);
}

// Visible-only iteration passes over surfaces on a layer that is off (a
// surface without a layer counts as on); past the end it starts again.
TEST_F(FaceMeshTest, SurfaceIterationAndLayers) {
  layer *off = modelAddLayer(&model_, "off");
  layerSetFlags(off, 0, LAYER_ON);
  solSurface *a = square(1.0f, nullptr, walls_);
  solSurface *b = square(1.0f, nullptr, off);
  solSurface *c = square(1.0f, nullptr, nullptr);
  struct Case {
    int visibleOnly;
    std::vector<solSurface *> expected;
  };
  const Case cases[] = {{0, {a, b, c}}, {1, {a, c}}};
  for (const Case &k : cases) {
    surfaceIterator *it = surfaceIterSetVisibleOnly(surfaceIterNew(), k.visibleOnly);
    for (int round = 0; round < 2; ++round) {
      std::vector<solSurface *> seen;
      while (faceIterator *faces = surfaceIterNext(it)) {
        faceMesh *m = faceIterNext(faces);
        for (solSurface *s : {a, b, c})
          if (s->patches == faceMeshPatch(m)) seen.push_back(s);
        faceMeshFree(m);
        memFree(faces);
      }
      EXPECT_EQ(seen, k.expected) << "visible only " << k.visibleOnly << " round " << round;
    }
    memFree(it);
  }
}

TEST_F(FaceMeshTest, NullRecordsAndIndicesOutOfRange) {
  EXPECT_EQ(surfaceIterSetVisibleOnly(nullptr, 1), nullptr);
  EXPECT_EQ(surfaceIterNext(nullptr), nullptr);
  EXPECT_EQ(faceIterAttr(nullptr), nullptr);
  EXPECT_EQ(faceIterHasNormals(nullptr), 0);
  EXPECT_EQ(faceIterNoMapping(nullptr), 0);
  EXPECT_EQ(faceIterMaxLevel(nullptr), 0);
  EXPECT_EQ(faceIterRewind(nullptr), nullptr);
  EXPECT_EQ(faceIterNext(nullptr), nullptr);
  faceMeshFree(nullptr);
  EXPECT_EQ(faceMeshPatch(nullptr), nullptr);
  EXPECT_EQ(faceMeshSetLevel(nullptr, 0), 0);
  EXPECT_EQ(faceMeshMaxLevel(nullptr), 0);
  EXPECT_EQ(faceMeshCornerCount(nullptr), 0);
  EXPECT_EQ(faceMeshVertexCount(nullptr), 0);
  EXPECT_EQ(faceMeshTriangleCount(nullptr), 0);
  EXPECT_EQ(faceMeshHasMapping(nullptr), 0);
  EXPECT_EQ(faceMeshVertex(nullptr, 0), nullptr);
  EXPECT_EQ(faceMeshVertexColor(nullptr, 0), nullptr);
  EXPECT_EQ(faceMeshVertexColor2(nullptr, 0), nullptr);
  EXPECT_EQ(faceMeshVertexNormal(nullptr, 0), nullptr);
  EXPECT_EQ(faceMeshVertexTexCoord(nullptr, 0), nullptr);
  EXPECT_EQ(faceMeshTriangle(nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);

  square(1.0f);
  std::vector<faceMesh *> faces = allFaces();
  faceMesh *m = faces[0];
  EXPECT_EQ(faceMeshVertex(m, 0), nullptr);  // no level built yet
  ASSERT_EQ(faceMeshSetLevel(m, 0), 1);
  int a = -9, b = -9, c = -9, d = -9;
  EXPECT_EQ(faceMeshTriangle(m, 0, &a, &b, &c, nullptr), 0);  // the index without d
  // Slots in order: corner 0, corner 1 (row 0), corner 3, corner 2 (row 1).
  EXPECT_EQ(faceMeshTriangle(m, 0, nullptr, nullptr, nullptr, &d), 2);
  EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({0, 1, 3, 2}));
  EXPECT_EQ(faceMeshVertex(m, 4), nullptr);
  EXPECT_EQ(faceMeshVertex(m, -1), nullptr);
  EXPECT_EQ(faceMeshVertexColor(m, 4), nullptr);
  EXPECT_EQ(faceMeshTriangle(m, 1, &a, &b, &c, &d), 0);
  freeAll(faces);
}
