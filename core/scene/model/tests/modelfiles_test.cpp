// The model's file wrappers: attribute and layer files replace the model's
// tables while its records keep their materials and layers by name; block
// and defaults files.
#include <string>

#include "attrfile.h"
#include "defaults.h"
#include "modelfiles.h"
#include "prepfile.h"
#include "prep_fixtures.h"
#include "qvmessage.h"
#include "solapi.h"

namespace {

entity *addTriangle(model *m, block *b, attr *a, layer *l) {
  entity *e = modelAddPolygon(m, b, 3, 0, 0, 1.0f, a, l);
  vec3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) modelSetPolygonVertex(e, i, &corners[i], nullptr, nullptr);
  EXPECT_EQ(modelFinishPolygon(e, 0, 0), 1);
  return e;
}

// Adds a scratch directory to the model fixture, so each test writes its files by short name
// through path().
class ModelFilesTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    directory_ = scratchDirectory();
  }
  std::string path(const char *name) const { return directory_ + "/" + name; }
  std::string directory_;
};

// The attribute is used in four kinds of place: by a layer, by a polygon inside a block, by one at
// the top level and by the model's path attribute. Reading the file must redirect each of them,
// since the old records are replaced.
TEST_F(ModelFilesTest, AttrFileReplacesTheTablesAndKeepsUsersByName) {
  attr *plaster = modelAddAttr(&model_, "Plaster");
  attr *glass = modelAddAttr(&model_, "Glass");
  layer *walls = modelAddLayer(&model_, "Walls");
  walls->attr = plaster;
  block *b = modelAddBlock(&model_, "Shelf");
  entity *inBlock = addTriangle(&model_, b, plaster, walls);
  entity *top = addTriangle(&model_, nullptr, glass, walls);
  model_.pathAttr = glass;

  ScopedModel source;
  // The file's "Plaster" has a different colour and a texture, so the checks can tell the record
  // read from the one it replaces.
  attr *red = modelAddAttr(&source.m, "Plaster");
  color colour = {0.9f, 0.1f, 0.1f};
  attrSetMaterial(red, &colour, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  attrSetTexture(red, textureTableFindOrAdd(&source.m.textures, "stucco"));
  std::string file = path("materials.atr");
  ASSERT_EQ(modelWriteAttrFile(file.c_str(), &source.m), 1) << messageGetLastError();

  ASSERT_EQ(modelReadAttrFile(file.c_str(), &model_), 1) << parseErrorText();
  attr *read = modelFindAttr(&model_, "Plaster");
  ASSERT_NE(read, nullptr);
  EXPECT_FLOAT_EQ(read->diffuse.r, 0.9f);
  EXPECT_EQ(read->texture, textureTableFind(&model_.textures, "stucco"));
  // "Glass" is not in the file, so its record goes and its users fall back to the default
  // attribute, while users of "Plaster" follow the name to the new record.
  EXPECT_EQ(modelFindAttr(&model_, "Glass"), nullptr);
  attr *fallback = modelFindAttr(&model_, ".Default Attr");
  EXPECT_EQ(walls->attr, read);
  EXPECT_EQ(inBlock->attr, read);
  EXPECT_EQ(top->attr, fallback);
  EXPECT_EQ(model_.pathAttr, fallback);

  // A file that does not read leaves everything as it was.
  writeText(file, "\nHelvantrix Attribute Table (V8)\n\nAttribute Table: x\n\tAttr: Broken\n");
  // The text breaks off after naming an attribute. The read must fail before the model's tables
  // are touched, so the pointers found earlier still have to match; the missing file below is held
  // to the same rule.
  EXPECT_EQ(modelReadAttrFile(file.c_str(), &model_), 0);
  EXPECT_EQ(modelFindAttr(&model_, "Plaster"), read);
  EXPECT_EQ(walls->attr, read);
  EXPECT_EQ(modelReadAttrFile(path("missing.atr").c_str(), &model_), 0);
  EXPECT_EQ(modelFindAttr(&model_, "Plaster"), read);
}

// The file knows "Walls" but not "Doors", which covers both outcomes for an entity's layer: found
// again by name, or moved to layer "0".
TEST_F(ModelFilesTest, LayerFileReplacesTheTableAndKeepsUsersByName) {
  attr *plaster = modelAddAttr(&model_, "Plaster");
  layer *walls = modelAddLayer(&model_, "Walls");
  layer *doors = modelAddLayer(&model_, "Doors");
  block *b = modelAddBlock(&model_, "Door");
  entity *inBlock = addTriangle(&model_, b, nullptr, doors);
  entity *top = addTriangle(&model_, nullptr, nullptr, walls);
  model_.currentLayer = walls;

  ScopedModel source;
  modelAddAttr(&source.m, "Plaster");
  layer *dark = modelAddLayer(&source.m, "Walls");
  dark->attr = modelFindAttr(&source.m, "Plaster");
  // Switching the layer off in the source gives the file's "Walls" a state that can be recognised
  // after reading.
  layerSetFlags(dark, 0, LAYER_ON);
  std::string file = path("layers.lyr");
  ASSERT_EQ(modelWriteLayerFile(file.c_str(), &source.m), 1) << messageGetLastError();

  ASSERT_EQ(modelReadLayerFile(file.c_str(), &model_), 1) << parseErrorText();
  layer *read = modelFindLayer(&model_, "Walls");
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(read->flags & LAYER_ON);
  // The layer's attribute is resolved by name in the receiving model, so it must be that model's
  // "Plaster" and not a new record.
  EXPECT_EQ(read->attr, plaster);
  EXPECT_EQ(modelFindLayer(&model_, "Doors"), nullptr);
  EXPECT_EQ(top->layer, read);
  EXPECT_EQ(inBlock->layer, modelFindLayer(&model_, "0"));
  EXPECT_EQ(model_.currentLayer, read);

  EXPECT_EQ(modelReadLayerFile(path("missing.lyr").c_str(), &model_), 0);
  EXPECT_EQ(modelFindLayer(&model_, "Walls"), read);
}

TEST_F(ModelFilesTest, BlockFilesRoundTrip) {
  buildFullModel(&model_, directory_);
  std::string file = path("library.blk");
  ASSERT_EQ(modelWriteBlockFile(file.c_str(), &model_), 1) << messageGetLastError();
  for (int useFileDirectory : {0, 1}) {
    // A fresh model for each pass keeps blocks read in the first from hiding a failure in the
    // second.
    ScopedModel back;
    ASSERT_EQ(modelReadBlockFileEx(file.c_str(), &back.m, nullptr, 0, useFileDirectory), 1)
        << parseErrorText();
    EXPECT_EQ(modelBlockCount(&back.m), modelBlockCount(&model_));
    // The distribution kind is checked as well, because a lamp could return under its name without
    // its goniometric data.
    EXPECT_EQ(lidGetKind(&modelFindLamp(&back.m, "Fixture")->distribution), LID_GONIOMETRIC);
  }
}

// On Linux, /dev/full can be opened but refuses data as if the disk were full. That exercises the
// write errors, which may only surface when buffered output is flushed, rather than a failure to
// open.
TEST_F(ModelFilesTest, WritersReportFailedWrites) {
  struct Case {
    const char *name;
    int (*write)(const char *, model *);
  };
  const Case cases[] = {
      {"attribute file", modelWriteAttrFile},
      {"layer file", modelWriteLayerFile},
      {"block file", modelWriteBlockFile},
  };
  modelAddBlock(&model_, "Door");
  for (const Case &c : cases) {
    // Clearing the message first ensures that the text checked comes from this writer and not from
    // the one before.
    messageClearError();
    EXPECT_EQ(c.write("/dev/full", &model_), 0) << c.name;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and further detail may follow the message.
    EXPECT_EQ(std::string(messageGetLastError()).rfind(messageFormat("qvmsg", 6406, "/dev/full"), 0),
              0u)
        << c.name << ": " << messageGetLastError();
  }
}

// The string form is allocated for the caller, so it is copied and then freed; null reads as an
// empty list.
std::string listText(const pathList *list) {
  char *text = pathListToString(list);
  std::string result = text ? text : "";
  std::free(text);
  return result;
}

// The solution and the model start with different lists, so a file list that ends up in the wrong
// one is noticed.
TEST_F(ModelFilesTest, DefaultsFilesGiveTheirSearchListsToTheModel) {
  pathList *solution = pathListCreate("/opt/solution/ies");
  solSetLidPathList(solution);
  pathListDestroy(solution);
  pathList *own = pathListCreate("/opt/model/ies");
  modelSetLidPaths(&model_, own);
  pathListDestroy(own);
  std::string file = path("settings.df");
  writeText(file, "#Helvantrix KIV Defaults (Version 10)\nlidPathList:\t/opt/file/ies\n#EOF\n");

  EXPECT_EQ(modelReadDefaultsFile(file.c_str(), &model_), 1);
  // The file's directories go in front of the model's existing ones, which are kept.
  EXPECT_EQ(listText(model_.lidPaths), "/opt/file/ies;/opt/model/ies");
  EXPECT_EQ(listText(solGetLidPathList()), "/opt/solution/ies");
  // A null model is accepted: the file still reads successfully, and the solution's list stays
  // unchanged.
  EXPECT_EQ(modelReadDefaultsFile(file.c_str(), nullptr), 1);
  EXPECT_EQ(listText(solGetLidPathList()), "/opt/solution/ies");

  messageClearError();
  std::string missing = path("missing.df");
  EXPECT_EQ(modelReadDefaultsFile(missing.c_str(), &model_), 0);
  EXPECT_EQ(std::string(messageGetLastError()).rfind(messageFormat("qvmsg", 6434, missing.c_str()), 0),
            0u)
      << messageGetLastError();
}

}  // namespace
