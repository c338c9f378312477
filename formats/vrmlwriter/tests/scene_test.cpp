// Worlds the writer makes of the solved sample room, read back by Coin3D
// and as text: file names, texture references and pixels, the corner order
// of a mirrored output, and the shapes of the spatial tree.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "pathlist.h"
#include "geommat.h"
#include "texture.h"
#include "viewmatrix.h"
#include "vrmlwriter.h"
#include "zrvrml_fixture.h"

using namespace zrvrmlfix;

namespace {

// Width and height from an SGI image header: big-endian 16-bit x and y
// sizes at bytes 6 and 8.
std::pair<int, int> sgiSize(const std::string &bytes) {
  auto at = [&](size_t i) { return (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]); };
  return {at(6), at(8)};
}

// The values of the first list after `field` in the text.
std::vector<int> firstList(const std::string &text, const std::string &field) {
  std::vector<int> values;
  size_t at = text.find(field + " [");
  if (at == std::string::npos) return values;
  std::istringstream in(text.substr(at + field.size() + 2, text.find(']', at) - at - field.size() - 2));
  for (std::string word; in >> word;) values.push_back(std::stoi(word));
  return values;
}

}  // namespace

class VrmlSceneTest : public VrmlWorldTest {
 protected:
  // The sample solved (elements down to `finest` metres when given) and
  // read, its texture found beside it, a writer with the defaults.
  void load(float finest = 0) {
    solveRoom(finest);
    readSolution();
    pathList *paths = pathListCreate(scratch_.path().c_str());
    texturePathSet(paths);
    pathListDestroy(paths);
    writer_ = vrmlWriterCreate();
    ASSERT_NE(writer_, nullptr);
  }
  void TearDown() override {
    vrmlWriterDestroy(writer_);
    VrmlWorldTest::TearDown();
  }
  vrmlWriter *writer_ = nullptr;
};

TEST_F(VrmlSceneTest, NamesAndTextures) {
  load();
  // No name: "model" in the current folder, the texture by its full path
  // with its pixels in the file.
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(scratch_.path().c_str()), 0);
  vrmlWriterSetTextures(writer_, 1);
  int written = vrmlWriterWrite(writer_, nullptr, nullptr);
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_EQ(written, 1);
  const std::string world = readText(file("model.wrl"));
  EXPECT_NE(world.find("Separator {\nrenderCulling OFF\nTexture2 {\nimage "), std::string::npos);
  auto [width, height] = sgiSize(readText(file("floor.rgb")));
  EXPECT_NE(world.find("image " + std::to_string(width) + " " + std::to_string(height) + " 4 0x"), std::string::npos);
  EXPECT_EQ(countOf(world, " 0x"), width * height);
  PeerView view = peer("model.wrl");
  ASSERT_EQ(view.status, 0) << view.output;
  EXPECT_EQ(view.triangles, finestTriangles());

  vrmlWriterSetEmbedTextures(writer_, 0);
  ASSERT_EQ(vrmlWriterWrite(writer_, file("plain").c_str(), ""), 1);
  EXPECT_NE(readText(file("plain.wrl")).find("Texture2 {\nfilename \"" + file("floor.rgb") + "\"\n}\n"),
            std::string::npos);

  // A URL base: the texture by the base and its file's name; the folders
  // the world is written in and the texture was found in are not the
  // published world's.
  ASSERT_EQ(mkdir(file("sub").c_str(), 0755), 0);
  ASSERT_EQ(vrmlWriterWrite(writer_, file("sub/w").c_str(), "http://host/"), 1);
  const std::string published = readText(file("sub/w.wrl"));
  EXPECT_NE(published.find("Texture2 {\nfilename \"http://host/floor.rgb\"\n}\n"), std::string::npos);
  EXPECT_EQ(published.find(scratch_.path()), std::string::npos);
}

// Mirrored output keeps faces facing the viewer: the corners of every
// polygon run the other way.
TEST_F(VrmlSceneTest, MirrorReversesCorners) {
  load();
  vrmlWriterSetTextures(writer_, 0);
  ASSERT_EQ(vrmlWriterWrite(writer_, file("straight").c_str(), nullptr), 1);
  mat4 mirror;
  geomMat4Identity(&mirror);
  mirror.m[0] = -1;
  vrmlWriterSetAxisTransform(writer_, &mirror);
  ASSERT_EQ(vrmlWriterWrite(writer_, file("mirrored").c_str(), nullptr), 1);
  std::vector<int> straight = firstList(readText(file("straight.wrl")), "coordIndex");
  std::vector<int> mirrored = firstList(readText(file("mirrored.wrl")), "coordIndex");
  ASSERT_EQ(straight.size(), mirrored.size());
  ASSERT_GT(straight.size(), 4u);
  for (size_t start = 0; start < straight.size();) {
    size_t end = start;
    while (end < straight.size() && straight[end] != -1) ++end;
    ASSERT_GE(end - start, 3u);
    EXPECT_EQ(mirrored[start], straight[start + 2]) << start;
    EXPECT_EQ(mirrored[start + 1], straight[start + 1]) << start;
    EXPECT_EQ(mirrored[start + 2], straight[start]) << start;
    if (end - start == 4) {
      EXPECT_EQ(mirrored[start + 3], straight[start + 3]) << start;
    }
    start = end + 1;
  }
  PeerView view = peer("mirrored.wrl");
  ASSERT_EQ(view.status, 0) << view.output;
  vec3 low, high;
  ASSERT_EQ(solGetBounds(&low, &high), 1);
  EXPECT_NEAR(view.box[0], -high.x, 0.01);
  EXPECT_NEAR(view.box[3], -low.x, 0.01);
}

// Tree shapes over subdivided elements: every one shows every face at its
// finest level.
TEST_F(VrmlSceneTest, TreeShapes) {
  load(0.1f);
  struct Case {
    const char *name;
    std::vector<int> breaks;
    std::vector<float> distances;
    int inlineFiles;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {"one level, no detail", {2}, {}, 1, {"# no lod's"}, {"LOD {", "WWWInline", "# BigPatchNode group"}},
      {"no break list", {}, {}, 1, {"# no lod's"}, {"LOD {", "WWWInline", "SmallPatchNode"}},
      {"a split count of 0", {0, 2}, {}, 1, {"# SmallPatchNode group"}, {"LOD {"}},
      {"two levels", {4, 2}, {}, 1, {"# SmallPatchNode group"}, {"LOD {", "WWWInline"}},
      {"levels of detail in one file", {4, 2}, {10, 40}, 0,
       {"# SmallPatchNode lod group", "[ 10, 40 ]", "# lod (higher-level,coarsest)"}, {"WWWInline"}},
  };
  for (const Case &c : cases) {
    vrmlWriterSetCompact(writer_, 0);
    vrmlWriterSetTextures(writer_, 0);
    vrmlWriterSetInline(writer_, c.inlineFiles);
    vrmlWriterSetLodBreaks(writer_, static_cast<int>(c.breaks.size()), c.breaks.data());
    vrmlWriterSetTransitions(writer_, c.distances.empty() ? 0 : static_cast<int>(c.distances.size()) + 1,
                             c.distances.data());
    ASSERT_EQ(vrmlWriterWrite(writer_, file("t").c_str(), nullptr), 1) << c.name;
    const std::string world = readText(file("t.wrl"));
    for (const std::string &text : c.present) EXPECT_NE(world.find(text), std::string::npos) << c.name << ": " << text;
    for (const std::string &text : c.absent) EXPECT_EQ(world.find(text), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(namesStarting("t-srf-"), std::vector<std::string>{}) << c.name;
    PeerView view = peer("t.wrl", "--finest");
    ASSERT_EQ(view.status, 0) << c.name << "\n" << view.output;
    EXPECT_EQ(view.triangles, finestTriangles()) << c.name;
  }
}

// The camera stands at the view's eye and looks at its target: VRML
// cameras look down their -z axis, turned by the orientation.
TEST_F(VrmlSceneTest, CameraLooksFromTheViewsEye) {
  load();
  vrmlWriterSetCompact(writer_, 0);
  ASSERT_EQ(vrmlWriterWrite(writer_, file("c").c_str(), nullptr), 1);
  const std::string world = readText(file("c.wrl"));
  size_t at = world.find("PerspectiveCamera {");
  ASSERT_NE(at, std::string::npos);
  auto numbersAfter = [&](const std::string &field, int count) {
    std::istringstream in(world.substr(world.find(field, at) + field.size()));
    std::vector<float> values(count);
    for (float &v : values) in >> v;
    return values;
  };
  std::vector<float> position = numbersAfter("position", 3), rotation = numbersAfter("orientation", 4);
  vec3 eye, target;
  ASSERT_EQ(viewGetEyeTarget(solGetView(), &eye, &target), 1);
  EXPECT_NEAR(position[0], eye.x, 1e-3);
  EXPECT_NEAR(position[1], eye.y, 1e-3);
  EXPECT_NEAR(position[2], eye.z, 1e-3);
  // Rodrigues: (0, 0, -1) turned by the angle about the unit axis k.
  const float kx = rotation[0], ky = rotation[1], kz = rotation[2], angle = rotation[3];
  const float c = std::cos(angle), s = std::sin(angle);
  const float v[3] = {0, 0, -1};
  const float kv = kz * v[2];
  const float cross[3] = {ky * v[2] - kz * v[1], kz * v[0] - kx * v[2], kx * v[1] - ky * v[0]};
  const float k[3] = {kx, ky, kz};
  float look[3];
  for (int i = 0; i < 3; ++i) look[i] = v[i] * c + cross[i] * s + k[i] * kv * (1 - c);
  vec3 toward{target.x - eye.x, target.y - eye.y, target.z - eye.z};
  float length = std::sqrt(toward.x * toward.x + toward.y * toward.y + toward.z * toward.z);
  EXPECT_NEAR(look[0], toward.x / length, 1e-3);
  EXPECT_NEAR(look[1], toward.y / length, 1e-3);
  EXPECT_NEAR(look[2], toward.z / length, 1e-3);
  float heightAngle = numbersAfter("heightAngle", 1)[0];
  EXPECT_GT(heightAngle, 0.1f);
  EXPECT_LT(heightAngle, 3.0f);

  // Compact, the camera keeps the digits of its floats: the height angle
  // is twice the view's field of view (it was cut to 1.05 for 1.0472), and
  // the orientation is the one written in full above.
  vrmlWriterSetCompact(writer_, 1);
  ASSERT_EQ(vrmlWriterWrite(writer_, file("c").c_str(), nullptr), 1);
  const std::string compact = readText(file("c.wrl"));
  auto compactNumbers = [&](const std::string &field, int count) {
    const size_t camera = compact.find("PerspectiveCamera {");
    std::istringstream in(compact.substr(compact.find(field, camera) + field.size()));
    std::vector<float> values(count);
    for (float &v : values) in >> v;
    return values;
  };
  EXPECT_FLOAT_EQ(compactNumbers("heightAngle", 1)[0], 2.0f * viewFieldOfView(solGetView()));
  const std::vector<float> turned = compactNumbers("orientation", 4);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(turned[i], rotation[i], 1e-5) << i;
}
