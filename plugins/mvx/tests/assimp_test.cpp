// The importer on a mesh file converted by an independent tool (assimp-utils)
// at test time: the objects become blocks with the faces and materials the
// OBJ scene drew, and the names cut to the format's fields are told in the
// toolkit's error log.
#include <cstdlib>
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
  setenv("TMPDIR", scratch.path().c_str(), 1);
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

  // The cut names are not silent: the host is shown the log that lists them.
  ASSERT_EQ(host_.messages.size(), 1u);
  const std::string &text = host_.messages[0];
  const size_t at = text.find(scratch.path() + "/MvxError-");
  ASSERT_NE(at, std::string::npos) << text;
  std::stringstream log;
  log << std::ifstream(text.substr(at, scratch.path().size() + std::strlen("/MvxError-XXXXXX.log"))).rdbuf();
  EXPECT_NE(log.str().find("ERR_READING_FILE"), std::string::npos) << log.str();
}
