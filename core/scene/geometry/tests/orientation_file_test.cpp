// Texture orientations of polygons in the text form: the third point that
// files before version 5 lack, orientation blocks that are missing, and
// mapped polygons that lost their orientation.
#include <string>

#include "attrtable.h"
#include "entity.h"
#include "feedback.h"
#include "modelapi.h"
#include "polygon.h"
#include "scene_fixtures.h"

namespace {

// Answers every question with one response.
class Answering : public QvFeedbackHandler {
 public:
  explicit Answering(Response answer) : answer_(answer) {}
  void TellUser(Category c, const QvMessage &) override { SetStatus(c); }
  Response PromptUser(PromptType, const QvMessage &) override {
    ++questions;
    return answer_;
  }
  int questions = 0;

 private:
  Response answer_;
};

// Installs a handler for the length of a scope.
class HandlerScope {
 public:
  explicit HandlerScope(QvFeedbackHandler &h) : previous_(QvFeedbackHandler::GetDefault()) {
    QvFeedbackHandler::SetDefault(h);
  }
  ~HandlerScope() { QvFeedbackHandler::SetDefault(previous_); }

 private:
  QvFeedbackHandler &previous_;
};

std::string point(const vec3 &v) {
  return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
}

// An entity (after its keyword) holding a mapped triangle. Before version 4
// the orientation block sits in the entity, after the Attr line, and the
// mapped bit in the entity flags; from version 4 on it follows the plane in
// the polygon. v2 is written from version 5 on.
std::string mappedTriangle(int version, const vec3 (&corners)[3], const vec3 &normal,
                           const vec3 (&orientation)[3], bool withOrientation = true) {
  std::string block = "\t\tTexture Orientation:\n\t\t\tFlags: 0x0\n\t\t\tv0: " +
                      point(orientation[0]) + "\n\t\t\tv1: " + point(orientation[1]) + "\n";
  if (version >= 5) block += "\t\t\tv2: " + point(orientation[2]) + "\n";
  if (!withOrientation) block.clear();
  bool old = version < 4;
  std::string t = old ? " Flags: 0x804\n" : " Flags: 0x4\n";
  t += "\tLayer: 0\n\tAttr: BYBLOCK\n";
  if (old) t += block;
  t += old ? "\tPolygon:\n\t\tFlags: 0x4\n" : "\tPolygon:\n\t\tFlags: 0x804\n";
  t += "\t\tSub Factor: 1\n";
  for (int i = 0; i < 3; ++i) t += "\t\tPnt" + std::to_string(i + 1) + ": " + point(corners[i]) + "\n";
  t += "\t\tPlane EQ: " + point(normal) + " 0\n";
  if (!old) t += "\t" + block;
  return t;
}

TEST_F(ModelTest, OldFilesRebuildTheThirdOrientationPoint) {
  struct Case {
    const char *name;
    int version;
    vec3 corners[3];
    vec3 normal;
    vec3 orientation[3];  // as written; the third is read only from version 5 on
    vec3 third;           // as stored: A + N x (B - A) before version 5
  };
  const Case cases[] = {
      {"V4 floor", 4, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1},
       {{1, 2, 0}, {3, 2, 0}, {9, 9, 9}}, {1, 4, 0}},
      {"V4 wall facing +x", 4, {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 0, 0},
       {{0, 1, 1}, {0, 3, 1}, {9, 9, 9}}, {0, 1, 3}},
      {"V3 floor, block in the entity", 3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1},
       {{0, 0, 0}, {0, 2, 0}, {9, 9, 9}}, {-2, 0, 0}},
      {"V5 keeps the point it reads", 5, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1},
       {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}, {0, 3, 0}},
  };
  for (const Case &c : cases) {
    modelSetFileVersion(c.version);
    parseErrorReset();
    FILE *f = streamOf(mappedTriangle(c.version, c.corners, c.normal, c.orientation));
    entity *ring = nullptr;
    ASSERT_EQ(entityReadAscii(f, &model_, &ring), 1) << c.name << ": " << parseErrorText();
    std::fclose(f);
    polygon *p = ring->geometry.polygon;
    EXPECT_TRUE(p->flags & POLYGON_TEXTURE_MAPPED) << c.name;
    textureOrientation *o = texOrientHashFind(&model_.orientations, p);
    ASSERT_NE(o, nullptr) << c.name;
    EXPECT_FLOAT_EQ(o->v0.x, c.orientation[0].x) << c.name;
    EXPECT_FLOAT_EQ(o->v1.y, c.orientation[1].y) << c.name;
    EXPECT_FLOAT_EQ(o->v2.x, c.third.x) << c.name;
    EXPECT_FLOAT_EQ(o->v2.y, c.third.y) << c.name;
    EXPECT_FLOAT_EQ(o->v2.z, c.third.z) << c.name;
    entityFreeGeometry(&model_, ring);
  }
}

// Without its orientation block a mapped polygon asks whether to go on; going
// on reads it unmapped, stopping fails the read.
TEST_F(ModelTest, MissingOrientationBlocksAskAndDropTheMapping) {
  const vec3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const vec3 orientation[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  struct Case {
    int version;
    QvFeedbackHandler::Response answer;
    int result;
  };
  const Case cases[] = {
      {3, QvFeedbackHandler::GoOn, 1}, {4, QvFeedbackHandler::GoOn, 1},
      {6, QvFeedbackHandler::GoOn, 1}, {4, QvFeedbackHandler::Stop, 0},
  };
  for (const Case &c : cases) {
    std::string name = "V";
    name.append(std::to_string(c.version)).append(c.result ? " going on" : " stopping");
    Answering answering(c.answer);
    HandlerScope scope(answering);
    modelSetFileVersion(c.version);
    parseErrorReset();
    int before = model_.polygonCount;
    FILE *f = streamOf(mappedTriangle(c.version, corners, {0, 0, 1}, orientation, false));
    entity *ring = nullptr;
    EXPECT_EQ(entityReadAscii(f, &model_, &ring), c.result) << name;
    std::fclose(f);
    EXPECT_EQ(answering.questions, 1) << name;
    if (!c.result) {
      EXPECT_EQ(ring, nullptr) << name;
      EXPECT_EQ(model_.polygonCount, before) << name << ": the geometry read is freed";
      continue;
    }
    ASSERT_NE(ring, nullptr) << name;
    polygon *p = ring->geometry.polygon;
    EXPECT_FALSE(p->flags & POLYGON_TEXTURE_MAPPED) << name;
    EXPECT_EQ(texOrientHashFind(&model_.orientations, p), nullptr) << name;
    entityFreeGeometry(&model_, ring);
  }
}

// Attribute tables before version 7 had no tile size of their own: a mapped
// polygon whose orientation lacks the bit 0x800 clears its attr's.
TEST_F(ModelTest, OldAttrTablesClearTileSizesOfMappedPolygons) {
  const vec3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const vec3 orientation[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  struct Case {
    const char *name;
    int attrVersion;
    const char *orientationFlags;
    bool kept;
  };
  const Case cases[] = {
      {"V6 attrs", 6, "0x0", false},
      {"V6 attrs, orientation with 0x800", 6, "0x800", true},
      {"V7 attrs", 7, "0x0", true},
  };
  for (const Case &c : cases) {
    attr *wood = modelAddAttr(&model_, c.name);
    attrSetTileSize(wood, 2.0f, 3.0f);
    attrSetReadVersion(c.attrVersion);
    modelSetFileVersion(6);
    std::string text = mappedTriangle(6, corners, {0, 0, 1}, orientation);
    text.replace(text.find("BYBLOCK"), 7, c.name);
    text.replace(text.find("Flags: 0x0"), 10, std::string("Flags: ") + c.orientationFlags);
    FILE *f = streamOf(text);
    entity *ring = nullptr;
    ASSERT_EQ(entityReadAscii(f, &model_, &ring), 1) << c.name << ": " << parseErrorText();
    std::fclose(f);
    EXPECT_EQ(ring->attr, wood) << c.name;
    float width = 0, height = 0;
    EXPECT_EQ(attrGetTileSize(wood, &width, &height) != 0, c.kept) << c.name;
    entityFreeGeometry(&model_, ring);
  }
  attrSetReadVersion(8);
}

TEST_F(ModelTest, MappedPolygonWithoutOrientationIsWrittenUnmapped) {
  const vec3 square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  entity *e = modelAddPolygon(&model_, nullptr, 4, 0, 0, 1.0f, nullptr, modelFindLayer(&model_, "0"));
  for (int i = 0; i < 4; ++i) modelSetPolygonVertex(e, i, &square[i], nullptr, nullptr);
  ASSERT_EQ(modelFinishPolygon(e, 0, 0), 1);
  e->geometry.polygon->flags |= POLYGON_TEXTURE_MAPPED;
  std::string text = written([&](FILE *f) { polygonWriteAscii(f, e->geometry.polygon, &model_.orientations, ""); });
  EXPECT_NE(text.find("Polygon:\n\tFlags: 0x2\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Texture Orientation"), std::string::npos) << text;
  EXPECT_FALSE(e->geometry.polygon->flags & POLYGON_TEXTURE_MAPPED);
}

}  // namespace
