// The importer on a mesh file converted by an independent tool (assimp-utils)
// at test time: the objects become blocks with the faces and materials the
// OBJ scene drew, the names cut to the format's fields are told as one
// warning, and a good file shows no box and leaves no log.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assimpfile.h"
#include "attrtable.h"
#include "mvximporttest.h"

using namespace mvxtest;

TEST_F(MvxPlugIn, ConvertedFileImportsAsDrawn) {
  QvScratchDir scratch;
  const std::string path = convertWithAssimp(scratch);
  ASSERT_FALSE(path.empty());
  // The error log goes to the temporary folder: the test's own.
  const char *saved = std::getenv("TMPDIR");
  const std::string savedValue = saved ? saved : "";
  std::filesystem::create_directory(scratch.path() + "/tmp");
  setenv("TMPDIR", (scratch.path() + "/tmp").c_str(), 1);
  ToldMessages told;
  const int result = dialogAndImport(path, [](QvDialogModel &) {});
  if (saved)
    setenv("TMPDIR", savedValue.c_str(), 1);
  else
    unsetenv("TMPDIR");
  ASSERT_EQ(result, 1) << messageGetLastError();

  struct Case {
    const char *block;     // the object's name cut to 10 characters
    const char *material;  // the material's name cut to 16
    float diffuse[3];
  };
  const Case cases[] = {
      {"FloorSlabN", "RedPaintedMetal_", {0.8f, 0.1f, 0.1f}},
      {"RoofTriang", "BlueGlass_2", {0.1f, 0.2f, 0.9f}},
  };
  for (const Case &c : cases) {
    block *b = modelFindBlock(&scene_, c.block);
    ASSERT_NE(b, nullptr) << c.block;
    EXPECT_EQ(instancesOf(scene_, b).size(), 1u) << c.block;
    const std::vector<polygon *> faces = polygonsOf(scene_, b);
    EXPECT_EQ(faces.size(), 2u) << c.block;
    float area = 0;
    for (polygon *p : faces) area += polygonArea(p);
    EXPECT_NEAR(area, 12.0f, 1e-4) << c.block;
    forEachEntity(b->entities, [&](entity *e) {
      ASSERT_NE(e->attr, nullptr) << c.block;
      EXPECT_STREQ(e->attr->base.name, c.material) << c.block;
    });
    attr *a = modelFindAttr(&scene_, c.material);
    ASSERT_NE(a, nullptr) << c.material;
    EXPECT_NEAR(a->diffuse.r, c.diffuse[0], 1e-3) << c.material;
    EXPECT_NEAR(a->diffuse.g, c.diffuse[1], 1e-3) << c.material;
    EXPECT_NEAR(a->diffuse.b, c.diffuse[2], 1e-3) << c.material;
  }

  // The cut names are told once, and the shininess of 12.5 the converter
  // stored, held to 1: two warnings, no box, no log.
  EXPECT_TRUE(host_.messages.empty()) << ::testing::PrintToString(host_.messages);
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path() + "/tmp"));
  EXPECT_EQ(told.warnings(), 2) << told.text();
  const std::string text = told.text();
  const std::size_t cut = text.find("FloorSlabNorth (FloorSlabN)");
  EXPECT_NE(cut, std::string::npos) << text;
  EXPECT_EQ(text.find("FloorSlabNorth (FloorSlabN)", cut + 1), std::string::npos) << text;
  EXPECT_NE(text.find("RedPaintedMetal_ shininess 12.5"), std::string::npos) << text;
  // Every share of every material read is within 0..1.
  for (int i = 0; i < modelAttrCount(&scene_); ++i) {
    attr *a = attrTableGet(&scene_.attrs, i);
    EXPECT_LE(a->specularReflectance, 1.0f) << a->base.name;
    EXPECT_LE(a->specularTransmittance, 1.0f) << a->base.name;
  }
}

// The converted file cut short, as an interrupted copy leaves it: refused
// with the reason in one box, the host's scene as it was.
TEST_F(MvxPlugIn, CutCopiesOfAConvertedFileAreRefused) {
  QvScratchDir scratch;
  const std::string path = convertWithAssimp(scratch);
  ASSERT_FALSE(path.empty());
  std::stringstream whole;
  whole << std::ifstream(path, std::ios::binary).rdbuf();
  const std::string bytes = whole.str();
  ASSERT_GT(bytes.size(), 800u);
  for (std::size_t length : {200u, 400u, 600u, 800u, static_cast<unsigned>(bytes.size() - 1)}) {
    host_.messages.clear();
    ASSERT_NE(modelAddLayer(&scene_, "kept"), nullptr);
    const std::string cut = scratch.file("cut.Mvx");
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, length);
    EXPECT_EQ(dialogAndImport(cut, [](QvDialogModel &) {}), 0) << length;
    ASSERT_EQ(host_.messages.size(), 1u) << length;
    const std::string &text = host_.messages[0];
    EXPECT_NE(text.find(cut), std::string::npos) << text;
    EXPECT_NE(text.find("cut short: it holds " + std::to_string(length) + " of the " +
                        std::to_string(bytes.size()) + " bytes"),
              std::string::npos)
        << text;
    EXPECT_NE(modelFindLayer(&scene_, "kept"), nullptr) << length;
  }
}
