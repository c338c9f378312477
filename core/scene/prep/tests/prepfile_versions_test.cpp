// Preparation files of versions 1 to 5, written here section by section as
// their versions lay them out, read to the values each version implies.
#include <string>

#include "feedback.h"
#include "prep_fixtures.h"
#include "prepfile.h"
#include "texorientstore.h"

namespace {

const char kDefaults[] = "#Helvantrix KIV Defaults (Version 10)\n#EOF\n";
const char kView[] =
    "\nHelvantrix View (V1)\nprojection: perspective\ndistance: 10\npan offset: 0, 0, 0\n"
    "aspect zoom size: 1.5 1.732 5\ncenter: 1, 2, 0\na i t: 30, 60, 0\n"
    "window: -0.75 0.75 -0.5 0.5\nclip: 1 100\n\n";
const char kExtents[] = "MinExtents: 0 0 0\nMaxExtents: 4 4 3\n\n";
const char kNaturalLight[] =
    "Helvantrix Natural Light Version 1, Release 3\n\nNatural light is: On\nIn/Out: Out\n"
    "North: 0\nLatitude: 40\nLongitude: 75\nDay: 172\nDaylight Savings Time: No\n"
    "Local Time: 12\nTime Zone: 75\nSky Cover: 0\nSun Color: 0 0 0\nSky Color: 0 0 0\n"
    "Overwrite Solar Position: No\nOverwrite Solar Illuminance: No\nSun Flags: 0x100\n"
    "Sky Flags: 0x0\nSky Shadows Accuracy: 0.5\n\n";
const char kTextures[] =
    "Helvantrix Texture Table (V3)\n\nTexture Table:\n\tTexture: brick\n\t\tFlags: 0x0\n"
    "\t\tFilters: -1 -1\n\nTable End\n\n";
const char kAttrs[] =
    "Helvantrix Attribute Table (V8)\n\nAttribute Table: Local Attr DB\n\tAttr: Brick\n"
    "\t\tFlags: 0x41\n\t\tDiffuse: 0.6 0.2 0.1\n\t\tGlow: 0 0 0 0\n\t\tK_dr: -1\n\t\tK_sr: 0\n"
    "\t\tK_dt: -1\n\t\tK_st: 0\n\t\tRefraction Index: 1\n\t\tReflectance Scale: 1\n"
    "\t\tColor Bleed: 1\n\t\tBumpHeight: -0.75 BumpWidth: 40 BumpClamp: 1\n"
    "\t\tNoiseMag: 0.4 NoiseFreq: 1 NoiseLayers: 1\n\t\tTexture: brick\n\t\tTexture Scale: 1\n"
    "\t\tTemplate Name: _NIL\n\nTable End\n\n";
const char kLayers[] =
    "Helvantrix Layer Table (V1)\n\nLayer Table:\n\tLayer: 0\n\t\tFlags: 0x2300\n"
    "\t\tAttr: .Default Attr\n\t\tFocus Point: 0 0 0\n\nTable End\n\n";
const char kLamps[] =
    "Helvantrix Source Table (V5)\n\nSource Table: Local Source DB\nLight Units: SI\n\n"
    "Table End\n\n";

// The block table's header line as each preparation version was written with.
const char *blockHeader(int version) {
  switch (version) {
    case 1: return "Helvantrix Block Table (V1)\n";
    case 2:
    case 3: return "Helvantrix Block Table (V2)\n";
    case 4: return "Helvantrix Block Table (V4)\n";
    default: return "Helvantrix Block Table (V5)\n";
  }
}

// A block of one triangle, with the indent of the block table.
const char kStool[] =
    "\nBlock Table:\n\tBlock: Stool\n\t\tFlags: 0x0\n\t\tBase Point: 0 0 0\n"
    "\t\tFocus Point: 0 0 0\n\t\tEntity:\n\t\t\tFlags: 0x4\n\t\t\tLayer: 0\n\t\t\tAttr: Brick\n"
    "\t\t\tPolygon:\n\t\t\t\tFlags: 0x6\n\t\t\t\tSub Factor: 1\n\t\t\t\tPnt1: 0 0 0\n"
    "\t\t\t\tPnt2: 1 0 0\n\t\t\t\tPnt3: 0 1 0\n\t\t\t\tPlane EQ: 0 0 1 0\n\nTable End\n\n";

// The texture-mapped floor: before version 4 its orientation stands in the
// entity and its mapped bit in the entity flags; from 4 on the orientation
// follows the plane; its third point is written from version 5 on.
std::string mappedFloor(int version) {
  std::string orientation = "Texture Orientation:\n\tFlags: 0x0\n\tv0: 1 2 0\n\tv1: 3 2 0\n";
  if (version >= 5) orientation += "\tv2: 1 3 0\n";
  bool old = version < 4;
  std::string t = std::string("Entity:\n\tFlags: ") + (old ? "0x804" : "0x4") +
                  "\n\tLayer: 0\n\tAttr: Brick\n";
  if (old) t += orientation;
  t += std::string("\tPolygon:\n\t\tFlags: ") + (old ? "0x2" : "0x802") +
       "\n\t\tSub Factor: 1\n\t\tPnt1: 0 0 0\n\t\tPnt2: 4 0 0\n\t\tPnt3: 4 4 0\n"
       "\t\tPnt4: 0 4 0\n\t\tPlane EQ: 0 0 1 0\n";
  if (!old) t += orientation;
  return t;
}

// A wall that is excluded from meshing: an entity flag before version 4, a
// polygon flag after; from version 5 on it carries vertex normals.
std::string excludedWall(int version) {
  bool old = version < 4;
  bool normals = version >= 5;
  std::string polygonFlags = old ? "0x5" : normals ? "0x10D" : "0x105";
  std::string n = normals ? "  0 -1 0" : "";
  return "Entity:\n\tFlags: " + std::string(old ? "0x104" : "0x4") +
         "\n\tLayer: 0\n\tAttr: BYLAYER\n\tPolygon:\n\t\tFlags: " + polygonFlags +
         "\n\t\tSub Factor: 1\n\t\tPnt1: 0 0 0" + n + "\n\t\tPnt2: 4 0 0" + n +
         "\n\t\tPnt3: 4 0 3" + n + "\n\t\tPlane EQ: 0 -1 0 0\n";
}

// An instance of the stool; the flags line came with version 4.
std::string stoolInstance(int version) {
  std::string t = "Entity:\n\tFlags: 0x1\n\tLayer: 0\n\tAttr: BYBLOCK\n\tInstance:\n";
  if (version >= 4) t += "\t\tFlags: 0x40\n";
  t += "\t\tBlock: Stool\n\t\tMatrix: 1 0 0 0\n\t\t        0 1 0 0\n\t\t        0 0 1 0\n"
       "\t\t        2 2 0 1\n";
  return t;
}

std::string oldFile(int version) {
  std::string t = "\nHelvantrix Prep (V" + std::to_string(version) + ")\n\nModel File: old.zm\n\n";
  t += kDefaults;
  t += kView;
  t += kExtents;
  if (version >= 3) t += kNaturalLight;
  if (version >= 2) t += kTextures;
  t += kAttrs;
  t += kLayers;
  t += kLamps;
  t += blockHeader(version);
  t += kStool;
  t += mappedFloor(version) + excludedWall(version) + stoolInstance(version);
  return t;
}

struct Expected {
  int version;
  int readVersion;      // the process-wide version after the read: the block table's
  bool naturalLight;    // switched off on reading before version 3
  int textures;
  vec3 third;           // the orientation's third point: rebuilt before version 5
  uint16_t instanceFlags;
  bool normals;
};

const Expected kVersions[] = {
    {1, 1, false, 0, {1, 4, 0}, 0x0, false},
    {2, 2, false, 1, {1, 4, 0}, 0x0, false},
    {3, 2, true, 1, {1, 4, 0}, 0x0, false},
    {4, 4, true, 1, {1, 4, 0}, 0x40, false},
    {5, 5, true, 1, {1, 3, 0}, 0x40, true},
};

TEST_F(ModelTest, OldPreparationFilesReadAsTheirVersionsLaidThemOut) {
  std::string directory = scratchDirectory();
  for (const Expected &e : kVersions) {
    SCOPED_TRACE("version " + std::to_string(e.version));
    std::string file = directory + "/old.zm";
    writeText(file, oldFile(e.version));
    natLightSetOn(1);
    natLightSetExterior(1);
    ScopedModel scoped;
    model &m = scoped.m;
    ASSERT_EQ(modelReadAscii(file.c_str(), &m, 0, nullptr, 0), 1) << parseErrorText();
    EXPECT_EQ(modelGetFileVersion(), e.readVersion);
    int version = 0;
    EXPECT_EQ(modelPrepFileVersion(file.c_str(), &version), 1);
    EXPECT_EQ(version, e.version);
    EXPECT_EQ(natLightIsOn() != 0, e.naturalLight);
    EXPECT_EQ(natLightIsExterior() != 0, e.naturalLight);
    EXPECT_EQ(textureTableCount(&m.textures), e.textures);
    attr *brick = modelFindAttr(&m, "Brick");
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(brick->texture != nullptr, e.textures > 0);

    // The walk from the head follows the file: floor, wall, stool.
    entity *floor = m.entities;
    ASSERT_NE(floor, nullptr);
    polygon *p = floor->geometry.polygon;
    ASSERT_TRUE(floor->flags & ENTITY_POLYGON);
    EXPECT_TRUE(p->flags & POLYGON_TEXTURE_MAPPED);
    textureOrientation *o = texOrientHashFind(&m.orientations, p);
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->v1.x, 3.0f);
    EXPECT_FLOAT_EQ(o->v2.x, e.third.x);
    EXPECT_FLOAT_EQ(o->v2.y, e.third.y);
    EXPECT_FLOAT_EQ(o->v2.z, e.third.z);

    entity *wall = floor->next;
    ASSERT_TRUE(wall->flags & ENTITY_POLYGON);
    EXPECT_TRUE(wall->geometry.polygon->flags & POLYGON_EXCLUDED);
    EXPECT_EQ((wall->geometry.polygon->flags & POLYGON_NORMALS) != 0, e.normals);
    if (e.normals) {
      EXPECT_FLOAT_EQ(polygonNormals(wall->geometry.polygon)[2].y, -1.0f);
    }

    entity *stool = wall->next;
    ASSERT_TRUE(stool->flags & ENTITY_INSTANCE);
    EXPECT_EQ(stool->geometry.instance->block, modelFindBlock(&m, "Stool"));
    EXPECT_EQ(stool->geometry.instance->flags, e.instanceFlags);
    EXPECT_EQ(stool->next, floor);
  }
}

// The block table's header decides how the entities after it are read: a
// version-6 file whose block table has no header reads them as version 0.
TEST_F(ModelTest, BlockTableHeaderDecidesTheEntityLayout) {
  std::string directory = scratchDirectory();
  std::string text = oldFile(3);
  std::size_t header = text.find(blockHeader(3));
  text.erase(header, std::string(blockHeader(3)).size());
  text.replace(text.find("(V3)"), 4, "(V6)");
  std::string file = directory + "/headless.zm";
  writeText(file, text);
  ScopedModel m;
  ASSERT_EQ(modelReadAscii(file.c_str(), &m.m, 0, nullptr, 0), 1) << parseErrorText();
  EXPECT_EQ(modelGetFileVersion(), 0);
  EXPECT_TRUE(m.m.entities->geometry.polygon->flags & POLYGON_TEXTURE_MAPPED);
}

}  // namespace
