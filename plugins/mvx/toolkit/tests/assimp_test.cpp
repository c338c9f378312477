// A mesh file converted by an independent tool (assimp-utils) at test time,
// read with the toolkit: objects, their vertices, faces and material groups,
// and the materials, as the OBJ scene drew them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "assimpfile.h"
#include "mvxfiletest.h"
#include "mvxmaterial.h"
#include "mvxmesh.h"

namespace {

float triangleArea(const float a[3], const float b[3], const float c[3]) {
  const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return 0.5f * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

class AssimpFileTest : public MvxFileTest {
protected:
  // Reads the converted file into the database, going on after errors as
  // the importer does by default.
  void load(bool continueAfterErrors = true) {
    converted = convertWithAssimp(scratchFolder());
    ASSERT_FALSE(converted.empty());
    SetContinueAfterErrorsMvx(continueAfterErrors);
    MvxStream *stream = OpenStreamMvx(converted.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    InitDatabaseMvx(&db);
    CreateDatabaseMvx(stream, db);
  }
  std::string converted;
};

// The converter's names of objects, materials and keyframe nodes are
// longer than their fields: each is cut to it and noted, and the file
// records no error.
bool onlyCutNames(const std::vector<int> &codes) { return codes.empty() && CutNameCountMvx() > 0; }

} // namespace

TEST_F(AssimpFileTest, ObjectsKeepTheirMeshesUnderNamesCutToTheFormat) {
  load();
  struct Case {
    const char *name;      // the first 10 characters of the converter's object name
    const char *material;  // the group's material name, cut to 16 characters
    int vertices, faces;
    float area, z;
  };
  const Case cases[] = {
      {"FloorSlabN", "RedPaintedMetal", 4, 2, 12.0f, 0.0f},
      {"RoofTriang", "BlueGlass", 4, 2, 12.0f, 2.0f},
  };
  EXPECT_TRUE(onlyCutNames(errorCodes())) << testing::PrintToString(errorCodes());
  ASSERT_EQ(GetMeshCountMvx(db), 2);
  for (int i = 0; i < 2; ++i) {
    const Case &c = cases[i];
    MvxMeshObject *mesh = nullptr;
    GetMeshByIndexMvx(db, i, &mesh);
    ASSERT_NE(mesh, nullptr) << c.name;
    EXPECT_STREQ(mesh->name, c.name);
    EXPECT_EQ(mesh->vertexCount, c.vertices) << c.name;
    ASSERT_EQ(mesh->faceCount, c.faces) << c.name;
    float area = 0;
    for (int f = 0; f < mesh->faceCount; ++f) {
      const uint16_t *face = mesh->faces[f];
      ASSERT_LT(std::max({face[0], face[1], face[2]}), mesh->vertexCount) << c.name;
      area += triangleArea(mesh->vertices[face[0]], mesh->vertices[face[1]], mesh->vertices[face[2]]);
    }
    EXPECT_NEAR(area, c.area, 1e-4) << c.name;
    for (int v = 0; v < mesh->vertexCount; ++v) EXPECT_EQ(mesh->vertices[v][2], c.z) << c.name;
    ASSERT_EQ(mesh->groupCount, 1) << c.name;
    EXPECT_EQ(std::string(mesh->groups[0].name).rfind(c.material, 0), 0u) << mesh->groups[0].name;
    EXPECT_EQ(mesh->groups[0].faceCount, c.faces) << c.name;
    RelMeshObjMvx(&mesh);
  }
}

TEST_F(AssimpFileTest, MaterialsKeepTheirColours) {
  load();
  struct Case {
    const char *name;  // the start of the converter's material name
    float diffuse[3];
    float transparency;
  };
  const Case cases[] = {
      {"RedPaintedMetal", {0.8f, 0.1f, 0.1f}, 0.0f},
      {"BlueGlass", {0.1f, 0.2f, 0.9f}, 0.5f},
  };
  // The converter adds a default material of its own.
  const int count = GetMaterialCountMvx(db);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(onlyCutNames(errorCodes())) << testing::PrintToString(errorCodes());
  for (const Case &c : cases) {
    MvxMaterial *found = nullptr;
    for (int i = 0; i < count && !found; ++i) {
      MvxMaterial *m = nullptr;
      GetMaterialByIndexMvx(db, i, &m);
      ASSERT_NE(m, nullptr);
      if (std::string(m->name).rfind(c.name, 0) == 0)
        found = m;
      else
        ReleaseMaterialMvx(&m);
    }
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_LE(std::string(found->name).size(), 16u) << found->name;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(found->diffuse[k], c.diffuse[k], 1e-3) << c.name;
    EXPECT_NEAR(found->transparency, c.transparency, 1e-3) << c.name;
    ReleaseMaterialMvx(&found);
  }
}

TEST_F(AssimpFileTest, StoppingOnErrorsReadsTheLongNamesAllTheSame) {
  load(false);
  EXPECT_TRUE(errorCodes().empty()) << testing::PrintToString(errorCodes());
  EXPECT_EQ(GetMeshCountMvx(db), 2);
}
