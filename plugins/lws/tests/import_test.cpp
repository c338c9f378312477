// The import driver and the item conversion: lamps and their sharing,
// light intensities, material names, progress, axes, blocks and the view.
#include <cmath>

#include "geommat.h"
#include "importfixture.h"
#include "lamptable.h"
#include "lampsocket.h"
#include "lid.h"
#include "lwsprogress.h"
#include "tonemap.h"
#include "view.h"

namespace {

// Builds the lines of one white light at intensity 0.8. `extra` goes in last, after the type, so
// it can carry a line that applies to that type, such as ConeAngle for a spot. Two calls with the
// same arguments give equal lights, which the sharing test relies on.
std::vector<std::string> lightLines(const char *name, int type, const char *extra = nullptr) {
  std::vector<std::string> lines{"AddLight", std::string("LightName ") + name, "LightColor 255 255 255",
                                 "LgtIntensity 0.8", "LightType " + std::to_string(type)};
  if (extra) lines.push_back(extra);
  return lines;
}

// Puts the two header lines in front and joins the blocks in the order given, so an item's place
// in the scene is its place in the argument.
std::vector<std::string> scene(std::vector<std::vector<std::string>> blocks) {
  std::vector<std::string> lines{"LWSC", "1"};
  for (auto &b : blocks) lines.insert(lines.end(), b.begin(), b.end());
  return lines;
}

using ImportTest = ImportFixture;

// Four lights make two lamp blocks: the two equal ones share "Lamp", the spot has its own and the
// type 0 light gets none.
TEST_F(ImportTest, EqualLightsShareOneLampBlock) {
  ReadScene(scene({lightLines("Lamp", 1), lightLines("Lamp", 1), lightLines("Spot", 2, "ConeAngle 30"),
                   lightLines("Sun", 0)}));
  // The options are set after ReadScene and before Import, which reads them when it converts the
  // lights. Mode 0 multiplies the scene's intensity by lightRatio.
  scene_.m_options.lightMode = 0;
  scene_.m_options.useFalloff = 0;
  scene_.m_options.lightRatio = 1000;
  ASSERT_EQ(Import(), 1);
  const std::vector<block *> lamps = LampBlocks();
  ASSERT_EQ(lamps.size(), 2u);  // the distant light makes none
  block *lampBlock = modelFindBlock(&model_, "Lamp");
  ASSERT_NE(lampBlock, nullptr);
  EXPECT_EQ(InstancesOf(lampBlock).size(), 2u);
  EXPECT_TRUE(lampBlock->flags & 0x1);
  EXPECT_TRUE(lampBlock->flags & 0x40);  // no shadows
  lamp *l = modelFindLamp(&model_, "Lamp");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->kind, LAMP_POINT);
  EXPECT_NEAR(lidGetIntensity(&l->distribution), 800.0f, 1e-3);  // ratio 0.8 x 1000
  lamp *spot = modelFindLamp(&model_, "Spot");
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(lidGetKind(&spot->distribution), 2);
  // The scene gives a single cone angle, so field and beam are both expected at the cosine of 30
  // degrees, about 0.866.
  EXPECT_NEAR(lidSpotGetCosField(&spot->distribution), std::cos(30 * 3.1415927f / 180), 1e-5);
  EXPECT_NEAR(lidSpotGetCosBeam(&spot->distribution), std::cos(30 * 3.1415927f / 180), 1e-5);
}

// Calls LampIntensity directly on a light built by hand. No scene is read, so the result depends
// on the light, the options and the tone map alone.
TEST_F(ImportTest, LightIntensityRules) {
  toneMap *map = toneMapCreate();
  toneMapSetContrast(map, 120);
  LWLight light;
  light.intensity = 2;
  light.color[0] = light.color[1] = light.color[2] = 1;
  light.falloffType = 1;
  light.range = 10;
  LWImportOptions &o = scene_.m_options;
  // The inverse tone map turns the grey level F0 into a luminance, and luminance x pi x d squared
  // is the intensity that gives it on a white diffuse surface at distance d. The same map serves
  // both sides of the comparison, so its contrast setting cancels out.
  auto expected = [&](float F0, float d) {
    const float grey[3] = {F0, F0, F0};
    color out;
    toneMapInverse(map, grey, &out);
    return out.r * 3.1415927f * d * d;  // luminance 1
  };
  o.lightMode = 1;
  o.useFalloff = 1;
  // With a range of 10 the distance is 0.4 x 10 = 4, and the linear falloff leaves 1 - 4/10 = 0.6
  // of the intensity 2.
  EXPECT_NEAR(light.LampIntensity(scene_, 0, map), expected(0.6f * 2, 4), 1e-3);  // d = 0.4 D
  o.useFalloff = 0;
  o.lightDistance = 2.5f;
  // Without useFalloff the distance is lightDistance, but the light's own range still dims it: 1 -
  // 2.5/10 = 0.75.
  EXPECT_NEAR(light.LampIntensity(scene_, 0, map), expected(0.75f * 2, 2.5f), 1e-3);
  // Rule 2 takes the mean distance of the lights to their targets.
  o.lightMode = 2;
  o.averageTargetDistance = 5;
  // The mean distance 5 is half the range of 10, so half of the intensity 2 remains.
  EXPECT_NEAR(light.LampIntensity(scene_, 0, map), expected(0.5f * 2, 5), 1e-3);
  light.range = 0;  // no reach: the intensity as it is
  EXPECT_NEAR(light.LampIntensity(scene_, 0, map), expected(2, 5), 1e-3);
  EXPECT_NEAR(light.LampIntensity(scene_, 1, map), expected(2, 1), 1e-3);  // the sun: no distance
  toneMapFree(map);
}

TEST_F(ImportTest, IdenticalMaterialsMergeUnderTheirPlainName) {
  // The length is passed because the last byte is zero; without it the string would end after
  // three bytes and the colour chunk would be too short.
  const std::string oak = LwobBuilder::subChunk("COLR", std::string("\x80\x40\x20\x00", 4));
  const std::string pine = LwobBuilder::subChunk("COLR", std::string("\xf0\xe0\xa0\x00", 4));
  struct Case {
    const char *name;
    std::string second;
    std::vector<std::string> attrs;  // the names that must exist afterwards
  };
  const Case cases[] = {
      {"identical", oak, {"Wood"}},
      {"different", pine, {"Wood", "Wood1"}},
  };
  for (const Case &c : cases) {
    // SetUp runs once for the whole test, so the model is renewed here; otherwise the materials of
    // the first case would be counted in the second.
    modelFree(&model_);
    modelInit(&model_);
    // The part of the surface name up to the space holds the object's name and is dropped on
    // import, so both surfaces want the name "Wood". Equal ones merge under it, while a different
    // one gets a number and becomes "Wood1".
    dir_.write("Obj1.lwo", squareObject("A-Obj1 Wood", oak));
    dir_.write("Obj2.lwo", squareObject("A-Obj2 Wood", c.second, 1, 1));
    ReadScene(scene({{"LoadObject Obj1.lwo"}, {"LoadObject Obj2.lwo"}}));
    ASSERT_EQ(Import(), 1) << c.name;
    for (const std::string &name : c.attrs) EXPECT_NE(modelFindAttr(&model_, name.c_str()), nullptr) << c.name;
    EXPECT_EQ(modelAttrCount(&model_), static_cast<int>(c.attrs.size()) + 1) << c.name;  // and the default
    EXPECT_EQ(modelFindAttr(&model_, "A-Obj1 Wood"), nullptr) << c.name;
  }
}

TEST_F(ImportTest, SurfaceNamedAfterTheDefaultTakesItsPlace) {
  // Without its prefix the surface has the name of the attr that a new model already holds. SPEC
  // 128 of 256 is the 0.5 expected below, and the count of 1 shows that the default was
  // overwritten rather than joined by a second attr.
  dir_.write("Obj.lwo", squareObject("X-Obj .Default Attr", LwobBuilder::subChunk("SPEC", LwobBuilder::u16(128))));
  ReadScene(scene({{"LoadObject Obj.lwo"}}));
  ASSERT_EQ(Import(), 1);
  attr *a = modelFindAttr(&model_, ".Default Attr");
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->specularReflectance, 0.5f);
  EXPECT_EQ(modelAttrCount(&model_), 1);
}

// The callback receives nothing but the fraction, so the reports gather in this shared vector,
// which has to be cleared before each run that is checked.
std::vector<float> reported;
void record(float fraction) { reported.push_back(fraction); }

TEST_F(ImportTest, ProgressRunsFromZeroToOne) {
  std::vector<std::vector<std::string>> lights;
  for (int i = 0; i < 7; ++i) lights.push_back(lightLines(("L" + std::to_string(i)).c_str(), 1));
  ReadScene(scene(lights));
  reported.clear();
  ASSERT_EQ(Import(record, 7), 1);
  ASSERT_GE(reported.size(), 2u);
  EXPECT_FLOAT_EQ(reported.front(), 0.0f);
  EXPECT_FLOAT_EQ(reported.back(), 1.0f);
  // Strictly greater: a fraction reported twice fails as well as one that goes back.
  for (std::size_t i = 1; i < reported.size(); ++i) EXPECT_GT(reported[i], reported[i - 1]);

  // A step count below 1 counts as one update.
  reported.clear();
  // With a step count of 0 the three calls below give just two reports, the 0 and the 1, and
  // nothing in between.
  ProgressTracker tracker(record, 0, 3, 1.0f);
  tracker.Step(0);
  tracker.Step(1);
  tracker.Finish();
  EXPECT_EQ(reported, (std::vector<float>{0.0f, 1.0f}));
}

TEST_F(ImportTest, AxesScaleAndSceneBlock) {
  dir_.write("Obj.lwo", squareObject("S"));
  ReadScene(scene({{"LoadObject Obj.lwo"}, {"LoadObject Obj.lwo"}}));
  // Text that names no axes falls back to the usual exchange of Y and Z. With scale 2 the point
  // (1, 2, 3) becomes (2, 6, 4).
  scene_.m_options.axisText = "bad";
  scene_.m_options.importScale = 2;
  scene_.m_options.blockMode = 1;
  scene_.m_options.blockName = "";
  ASSERT_EQ(Import(), 1);
  const float expected[16] = {2, 0, 0, 0, 0, 0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(scene_.importMatrix.m[i], expected[i]) << i;
  // The fixture writes its scene as scene.lws, and the block bears that name without the
  // extension.
  block *b = modelFindBlock(&model_, "scene");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(InstancesOf(b).size(), 1u);
  // The object is loaded twice, yet no block "Obj" remains beside the scene block.
  EXPECT_EQ(modelBlockCount(&model_), 1);
}

TEST_F(ImportTest, CameraLooksThroughTheMiddleOfTheModel) {
  // The square lies at z = 10 with sides from 0 to 2. At scale 1 its nearest corner is 10 from the
  // camera and its farthest sqrt(4 + 100 + 4), about 10.39, which puts the far plane near 15.59
  // and the centre near y = 10.2.
  dir_.write("Obj.lwo", squareObject("S", "", 2, 10));
  // The camera at the origin looking along +Z (LightWave), i.e. +Y in the model.
  ReadScene(scene({{"LoadObject Obj.lwo"}}));
  scene_.m_options.viewportAspect = 1;
  ASSERT_EQ(Import(), 1);
  const view *v = modelGetView(&model_);
  vec3 low, high;
  modelGetExtents(&model_, &low, &high);
  float farthest = 0;
  // The three bits of i choose low or high for x, y and z, which visits the eight corners of the
  // extents. The camera stands at the origin, so a corner's length is its distance from the eye.
  for (int i = 0; i < 8; ++i) {
    const vec3 c{(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z};
    farthest = std::max(farthest, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z));
  }
  EXPECT_NEAR(v->farClip, farthest * 1.5f, 1e-3);
  EXPECT_NEAR(v->nearClip, farthest * 1.5f * 0.0001f, 1e-6);
  float nearest = farthest;
  for (int i = 0; i < 8; ++i) {
    const vec3 c{(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z};
    nearest = std::min(nearest, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z));
  }
  // Ahead along the model's +Y, halfway through the depth range.
  EXPECT_NEAR(v->center.x, 0, 1e-3);
  EXPECT_NEAR(v->center.y, (farthest + nearest) * 0.5f, 1e-3);
  EXPECT_NEAR(v->center.z, 0, 1e-3);
  EXPECT_NEAR(v->azimuth, 0, 1e-3);
  EXPECT_NEAR(v->inclination, 90, 1e-3);
}

// Drive and share paths keep their root and first folder; a POSIX path
// has the folder that holds its "Scenes" folder, else the scene's own.
TEST(ContentDirTest, RootAndFirstFolder) {
  // The POSIX rows show that the folder name is matched whole and in either case: "scenes/hall"
  // still leads to LW, while "My Scenes" does not count and the scene's own folder is taken.
  const struct {
    const char *scene, *content;
  } cases[] = {
      {"C:\\LW\\Scenes\\room.lws", "C:\\LW"},
      {"C:\\room.lws", ""},
      {"\\\\server\\share\\Scenes\\room.lws", "\\\\server\\share"},
      {"/home/user/LW/Scenes/room.lws", "/home/user/LW"},
      {"/home/user/LW/scenes/hall/room.lws", "/home/user/LW"},
      {"/home/user/My Scenes/room.lws", "/home/user/My Scenes"},
      {"/Scenes/room.lws", "/"},
      {"/room.lws", "/"},
  };
  for (const auto &c : cases) EXPECT_EQ(LWScene::GetContentDir(c.scene), c.content) << c.scene;
}

}  // namespace

namespace {

TEST_F(ImportTest, WindowsPathsInTheSceneAreOpened) {
  dir_.write("Objects/Box.lwo", squareObject("S"));
  // ReadScene sets the content directory to the plain folder, so the drive-letter form has to be
  // assigned after it.
  ReadScene(scene({{"LoadObject Objects\\Box.lwo"}}));
  // A content directory written on Windows with a drive letter.
  scene_.m_options.contentDir = ("C:" + dir_.path()).c_str();
  ASSERT_EQ(Import(), 1);
  EXPECT_TRUE(handler_.all().empty());
  EXPECT_NE(modelFindBlock(&model_, "Box"), nullptr);
  EXPECT_NE(modelFindAttr(&model_, "S"), nullptr);
}

}  // namespace

namespace {

// A 24-bit BMP of one row: a red and a blue pixel.
std::string redBlueBmp() {
  // BMP numbers are stored low byte first, whatever the byte order of the machine running the
  // test.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](unsigned v) { return std::string{char(v), char(v >> 8)}; };
  // A row is padded to a multiple of 4 bytes: two pixels take 6, so 2 zero bytes follow. The
  // explicit length keeps the zeros in the string.
  const std::string pixels = std::string("\x00\x00\xff\xff\x00\x00\x00\x00", 8);  // BGR BGR, padded
  std::string info = u32(40) + u32(2) + u32(1) + u16(1) + u16(24) + u32(0) + u32(8) + u32(2835) +
                     u32(2835) + u32(0) + u32(0);
  // The file size is 14 + 40 + 8 = 62 bytes, and the pixels start at 54, right after the two
  // headers.
  return "BM" + u32(14 + 40 + 8) + u32(0) + u32(14 + 40) + info + pixels;
}

TEST_F(ImportTest, TexturedMaterialsTakeTheImagesAverageColour) {
  dir_.write("avg.bmp", redBlueBmp());
  const std::string map = LwobBuilder::subChunk("CTEX", LwobBuilder::name("Planar Image Map")) +
                          LwobBuilder::subChunk("TIMG", LwobBuilder::name("avg.bmp"));
  const std::string missing = LwobBuilder::subChunk("CTEX", LwobBuilder::name("Planar Image Map")) +
                              LwobBuilder::subChunk("TIMG", LwobBuilder::name("none.bmp"));
  dir_.write("A.lwo", squareObject("First", map));
  // SPEC 64 of 256 gives the 0.25 checked below, so averaging the image must leave the other
  // surface levels alone.
  dir_.write("B.lwo", squareObject("Second", map + LwobBuilder::subChunk("SPEC", LwobBuilder::u16(64))));
  dir_.write("C.lwo", squareObject("Third", missing));
  ReadScene(scene({{"LoadObject A.lwo"}, {"LoadObject B.lwo"}, {"LoadObject C.lwo"}}));
  scene_.m_options.averageTextureColors = 1;
  ASSERT_EQ(Import(), 1);
  for (const char *name : {"First", "Second"}) {
    attr *a = modelFindAttr(&model_, name);
    ASSERT_NE(a, nullptr) << name;
    // Red (1, 0, 0) and blue (0, 0, 1) average to (0.5, 0, 0.5); padding bytes taken for pixels
    // would shift this.
    EXPECT_NEAR(a->diffuse.r, 0.5f, 1e-6) << name;
    EXPECT_NEAR(a->diffuse.g, 0.0f, 1e-6) << name;
    EXPECT_NEAR(a->diffuse.b, 0.5f, 1e-6) << name;
    EXPECT_TRUE(a->flags & ATTR_TEXTURE_ON) << name;  // the texture stays on
  }
  EXPECT_FLOAT_EQ(modelFindAttr(&model_, "Second")->specularReflectance, 0.25f);
  EXPECT_FLOAT_EQ(modelFindAttr(&model_, "Third")->diffuse.r, 200.0f / 255);  // no image: unchanged
}

}  // namespace

namespace {

// The same reading imported into a second model converts afresh: nothing
// of the first model (blocks, attrs of its surfaces) is used again.
TEST_F(ImportTest, RepeatedImportIntoAnotherModel) {
  dir_.write("Obj.lwo", squareObject("A-Obj Wood"));
  ReadScene(scene({{"LoadObject Obj.lwo"}, {"LoadObject Obj.lwo"}, lightLines("Lamp", 1)}));
  ASSERT_EQ(Import(), 1);
  model second;
  modelInit(&second);
  // Called on the scene directly because the fixture's Import fills model_.
  ASSERT_EQ(scene_.ImportScene(&second, nullptr, 5), 1);
  block *b = modelFindBlock(&second, "Obj");
  ASSERT_NE(b, nullptr);
  // Two placements in this model; the two made in the first model must not add to the count.
  EXPECT_EQ(b->referenceCount, 2);
  EXPECT_NE(modelFindAttr(&second, "Wood"), nullptr);
  EXPECT_NE(modelFindBlock(&second, "Lamp"), nullptr);
  // The second import converts the surface again but must not append it to the scene's list.
  EXPECT_EQ(scene_.surfaces.size(), 1u);
  // TearDown frees model_ alone, so the second model is released here.
  modelFree(&second);
}

}  // namespace
