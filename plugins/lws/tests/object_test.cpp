// The object file reader: chunks, polygons (quads kept, other outlines
// triangulated, detail polygons skipped), mirroring, and its reports.
#include <cmath>

#include "entity.h"
#include "geommat.h"
#include "lwobfixture.h"
#include "lwsfixture.h"
#include "lwsobject.h"
#include "model.h"
#include "modelapi.h"
#include "polygon.h"

namespace {

class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { modelInit(&model_); }
  void TearDown() override { modelFree(&model_); }

  // Reads the bytes as an object file through the matrix (identity when null).
  int Read(const std::string &bytes, const mat4 *transform = nullptr, int shadowOptions = 0) {
    path_ = dir_.write("object.lwo", bytes);
    return ReadPath(path_, transform, shadowOptions);
  }
  int ReadPath(const std::string &path, const mat4 *transform = nullptr, int shadowOptions = 0) {
    mat4 identity;
    geomMat4Identity(&identity);
    LWObjectLoader loader(path.c_str(), "Obj", &model_, &scene_, nullptr, model_.currentLayer,
                          transform ? *transform : identity, shadowOptions);
    int result = loader.ReadObject();
    made_ = loader.polygons;
    return result;
  }
  polygon *Polygon(std::size_t i) { return made_[i].first->geometry.polygon; }
  vec3 Vertex(std::size_t i, int k) { return polygonVertices(Polygon(i))[k]; }

  TempDir dir_;
  model model_;
  TestScene scene_;
  RecordingHandler handler_;
  std::string path_;
  std::vector<std::pair<entity *, attr *>> made_;
};

TEST_F(ObjectTest, QuadsStayTheRestIsTriangulatedAndDetailsAreSkipped) {
  LwobBuilder file;
  file.points({{0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {0, 4, 0},         // concave planar quad
               {0, 0, 10}, {5, 0, 10}, {4, 4, 11}, {0, 3, 10},     // not planar
               {0, 0, 20}, {4, 0, 20}, {4, 3, 20}, {2, 5, 20}, {0, 3, 20}})  // pentagon, area 16
      .surfaceNames({"Wood", "Steel"})
      .polygons({poly({0, 1, 2, 3}, -1), {1}, poly({0, 1, 2}, 2),  // one detail triangle
                 poly({4, 5, 6, 7}, 2), poly({8, 9, 10, 11, 12}, 1)});
  ASSERT_EQ(Read(file.bytes()), 1);
  EXPECT_TRUE(handler_.asked.empty());
  ASSERT_GE(made_.size(), 4u);
  EXPECT_EQ(polygonVertexCount(Polygon(0)), 4);
  EXPECT_NEAR(polygonArea(Polygon(0)), 4.0f, 1e-5);  // the concave quad, unchanged
  EXPECT_EQ(made_[0].second, modelFindAttr(&model_, "Wood"));
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(polygonVertexCount(Polygon(i)), 3) << i;
    EXPECT_EQ(made_[i].second, modelFindAttr(&model_, "Steel"));
  }
  float pentagonArea = 0;
  for (std::size_t i = 3; i < made_.size(); ++i) {
    const int n = polygonVertexCount(Polygon(i));
    EXPECT_TRUE(n == 3 || n == 4);
    for (int k = 0; k < n; ++k) EXPECT_FLOAT_EQ(Vertex(i, k).z, 20.0f);
    pentagonArea += polygonArea(Polygon(i));
  }
  EXPECT_NEAR(pentagonArea, 16.0f, 1e-4);
}

TEST_F(ObjectTest, BadIndicesAndSurfaceNumbers) {
  LwobBuilder file;
  file.points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})
      .surfaceNames({"Only"})
      .polygons({poly({0, 1, 4}, 1),           // index equal to the point count: dropped
                 poly({0, 1, 9, 2, 3}, 0),     // loses one vertex: a quad, no attr
                 poly({0, 1, 2}, 2),           // surface beyond the names: no attr
                 poly({0, 1}, 1), poly({0, 7, 8, 9}, 1)});  // a line; an outline of one point
  ASSERT_EQ(Read(file.bytes()), 1);
  ASSERT_EQ(made_.size(), 2u);
  EXPECT_EQ(polygonVertexCount(Polygon(0)), 4);
  EXPECT_EQ(made_[0].second, nullptr);
  EXPECT_EQ(polygonVertexCount(Polygon(1)), 3);
  EXPECT_EQ(made_[1].second, nullptr);
  EXPECT_EQ(made_[1].first->attr, nullptr);  // takes its layer's attribute
}

TEST_F(ObjectTest, MirroringReversesTheVertexOrder) {
  LwobBuilder file;
  file.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}})
      .polygons({poly({0, 1, 2}, 0), poly({3, 4, 5, 6}, 0)});
  mat4 mirror;
  geomMat4Identity(&mirror);
  const vec3 flip{-1, 1, 1};
  geomMat4ScaleVec(&mirror, &flip);
  ASSERT_EQ(Read(file.bytes(), &mirror), 1);
  ASSERT_EQ(made_.size(), 2u);
  const float triangle[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 0}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(Vertex(0, k).x, triangle[k][0]) << k;
    EXPECT_FLOAT_EQ(Vertex(0, k).y, triangle[k][1]) << k;
  }
  // The quad runs the other way round too: its normal keeps pointing up
  // after the mirror (the plane's z component).
  EXPECT_GT(Polygon(1)->plane[2], 0.0f);
  EXPECT_GT(Polygon(0)->plane[2], 0.0f);
}

TEST_F(ObjectTest, ShadowOptionsLeaveVertexMappingOff) {
  LwobBuilder file;
  file.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).polygons({poly({0, 1, 2}, 0)});
  ASSERT_EQ(Read(file.bytes(), nullptr, 0), 1);
  EXPECT_TRUE(Polygon(0)->flags & POLYGON_VERTEX_MAPPING);
  ASSERT_EQ(Read(file.bytes(), nullptr, 1), 1);
  EXPECT_FALSE(Polygon(0)->flags & POLYGON_VERTEX_MAPPING);
}

TEST_F(ObjectTest, Reports) {
  LwobBuilder good;
  good.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).polygons({poly({0, 1, 2}, 0)});
  LwobBuilder truncated = good;
  truncated.truncated("SURF", "Wo", 100);
  LwobBuilder shortPoints;
  shortPoints.truncated("PNTS", LwobBuilder::f32(1), 24);
  struct Case {
    const char *name;
    std::string bytes;  // empty: no file
    int message;
    std::size_t polygons;  // converted after the answer go on
  };
  const Case cases[] = {
      {"not an object form", good.bytes("LWO2"), 20020, 0},
      {"no file", "", 20019, 0},
      {"truncated surface", truncated.bytes(), 20021, 1},
      {"truncated points", shortPoints.bytes(), 20021, 0},
  };
  for (const Case &c : cases) {
    handler_.asked.clear();
    const std::string path =
        c.bytes.empty() ? dir_.write("x", "") + ".missing" : dir_.write("object.lwo", c.bytes);
    EXPECT_EQ(ReadPath(path), 1) << c.name;
    EXPECT_EQ(handler_.asked, (std::vector<std::string>{lwsText(c.message, path.c_str())})) << c.name;
    EXPECT_EQ(made_.size(), c.polygons) << c.name;
  }
  // Stopped at a read error, the reader reports it once more and stops.
  handler_.asked.clear();
  handler_.answers = {0, 0};
  const std::string path = dir_.write("object.lwo", truncated.bytes());
  EXPECT_EQ(ReadPath(path), 0);
  EXPECT_EQ(handler_.asked.size(), 2u);
}

TEST(IffStreamTest, ChunksStayInsideTheirData) {
  TempDir dir;
  LwobBuilder file;
  file.chunk("ABCD", "0123456789").chunk("EFGH", "xy");
  const std::string path = dir.write("f.iff", file.bytes("TEST"));
  IffStream s;
  ASSERT_EQ(s.Open(path.c_str(), 0), 1);
  IffChunk form, inner;
  s.EnterChunk(form);
  EXPECT_EQ(s.GetChunkId(), iffId("FORM"));
  EXPECT_EQ(s.GetFormType(), iffId("TEST"));
  EXPECT_EQ(s.Seek(0, SEEK_SET), 12);  // past the form type
  s.EnterChunk(inner);
  EXPECT_EQ(inner.id, iffId("ABCD"));
  char buffer[16];
  EXPECT_EQ(s.Read(buffer, 11), -1);  // past the chunk's end: nothing read
  EXPECT_EQ(s.GetError(), iffErrorShort);
  EXPECT_EQ(s.GetChunkId(), 0u);
  s.ClearError();
  EXPECT_EQ(s.Seek(100, SEEK_SET), inner.end);  // clamped
  EXPECT_EQ(s.Seek(-3, SEEK_END), inner.end - 3);
  EXPECT_EQ(s.Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
  s.LeaveChunk(inner);
  IffChunk second, last;
  s.EnterChunk(second);
  EXPECT_EQ(second.id, iffId("EFGH"));
  s.LeaveChunk(second);
  s.EnterChunk(last);
  EXPECT_EQ(last.id, 0u);  // no further chunk
  EXPECT_EQ(s.GetError(), 0);
  s.LeaveChunk(last);
  s.LeaveChunk(form);
}

}  // namespace

#include <filesystem>

namespace {

// Inputs that once broke the object reader (fuzz/regress/lwsobject) are read to an end.
TEST_F(ObjectTest, FuzzRegressionInputs) {
  const std::filesystem::path folder =
      std::filesystem::path(QV_TEST_SOURCE_DIR) / "fuzz" / "regress" / "lwsobject";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no regression inputs";
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(ReadPath(entry.path().string()), 1) << entry.path();
}

}  // namespace
