// The import driver and its conversions through the entry table: scene
// settings, materials, meshes and lights of generated mesh files.
#include <cmath>
#include <cstring>

#include "attrtable.h"
#include "fog.h"
#include "geommat.h"
#include "lamptable.h"
#include "lampsocket.h"
#include "lid.h"
#include "mvximporttest.h"
#include "procparams.h"
#include "qvcolor.h"
#include "units.h"

using namespace mvxtest;

namespace {

constexpr float kDegree = 3.14159265358979f / 180.0f;

class MvxImport : public ImportTest {
 protected:
  block *blockNamed(const char *name) { return modelFindBlock(&scene_, name); }
};

}  // namespace

TEST_F(MvxImport, SolidBackgrounds) {
  struct Case {
    float r, g, b;
    uint16_t expected[3];
  };
  // Channels are held to 0..1 and multiplied by 255 with the fraction cut off: 0.5 gives 127.5 and
  // then 127, 0.25 gives 63.75 and then 63, while 2.0 and -1.0 end at 255 and 0.
  const Case cases[] = {
      {1, 1, 1, {128, 128, 128}},
      {254 / 255.0f, 1, 1, {253, 255, 255}},  // 254/255 x 255 truncates just below 254
      {0.5f, 0.25f, 0, {127, 63, 0}},
      {2.0f, -1.0f, 0.5f, {255, 0, 127}},
  };
  for (const Case &c : cases) {
    // The starting colour 1, 2, 3 matches no expected one, so an import that sets nothing cannot
    // pass.
    solSetDisplayBackground(1, 2, 3);
    ASSERT_EQ(import(meshFile({chunk(0x1200, Bytes(), {colourF(c.r, c.g, c.b)}), chunk(0x1201, Bytes())})), 1)
        << messageGetLastError();
    uint16_t rgb[3];
    solGetDisplayBackground(&rgb[0], &rgb[1], &rgb[2]);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(rgb[i], c.expected[i], 1) << c.r << " " << c.g << " " << c.b;
  }
  // Pure white exactly becomes grey; anything else passes unchanged.
  ASSERT_EQ(import(meshFile({chunk(0x1200, Bytes(), {colourF(1, 1, 1)}), chunk(0x1201, Bytes())})), 1);
  uint16_t rgb[3];
  solGetDisplayBackground(&rgb[0], &rgb[1], &rgb[2]);
  EXPECT_EQ(rgb[0], 128);
  EXPECT_EQ(rgb[2], 128);
}

TEST_F(MvxImport, Fog) {
  struct Case {
    Bytes atmosphere;
    bool setsFog;
    float density;
  };
  auto fog = [](float nearDensity, float farDensity) {
    return chunk(0x2200, Bytes().f32(0).f32(nearDensity).f32(100).f32(farDensity), {colourF(0.2f, 0.4f, 0.6f)});
  };
  // The density is the rise from near to far over 100: (60 - 20) / 100 = 0.4. Equal ends give no
  // rise, so that row leaves the fog's colour and density alone. The last row uses its 30
  // directly, as 0.3.
  const Case cases[] = {
      {fog(20, 60).add(chunk(0x2201, Bytes())), true, 0.4f},
      {fog(50, 50).add(chunk(0x2201, Bytes())), false, 0},
      {chunk(0x2302, Bytes().f32(0).f32(100).f32(30).u32(0), {colourF(0.2f, 0.4f, 0.6f)}).add(chunk(0x2303, Bytes())),
       true, 0.3f},
  };
  for (const Case &c : cases) {
    // Known values go in before each import, so that an untouched colour and density read 0.9 and
    // a setting from the case before cannot pass for a new one.
    color grey;
    colorSetGray(&grey, 0.9f);
    fogSetColor(&grey);
    fogSetDensity(0.9f);
    fogSetFunction(1);
    ASSERT_EQ(import(meshFile({c.atmosphere})), 1) << messageGetLastError();
    EXPECT_EQ(fogGetFunction(), 0);
    color got;
    fogGetColor(&got);
    float rgb[3];
    colorGetRgb(&got, rgb);
    if (c.setsFog) {
      EXPECT_NEAR(fogGetDensity(), c.density, 1e-6);
      EXPECT_NEAR(rgb[1], 0.4f, 1e-6);
    } else {
      EXPECT_NEAR(fogGetDensity(), 0.9f, 1e-6);
      EXPECT_NEAR(rgb[1], 0.9f, 1e-6);
    }
  }
}

TEST_F(MvxImport, MaterialsBecomeAttributes) {
  struct Case {
    const char *name;
    int shading, shininess, strength;
    float b, c;
    bool metal;
  };
  // Column b is compared with the specular reflectance and c with the refraction index. Shininess
  // is 50 in each row, so the results turn on shading and strength: the first two rows share
  // shading 4, yet strength 30 yields the metal flag and 0.15 where strength 10 yields neither.
  const Case cases[] = {
      {"dullmetal", 4, 50, 10, 0.0f, 1.0f, false},
      {"shinymetal", 4, 50, 30, 0.15f, 1.0f, true},
      {"plastic", 3, 50, 50, 0.6f, 1.2f, false},
  };
  std::vector<Bytes> data;
  for (const Case &c : cases)
    data.push_back(material(c.name, {percent(0xA040, c.shininess), percent(0xA041, c.strength),
                                     chunk(0xA100, Bytes().u16(c.shading))}));
  ASSERT_EQ(import(meshFile(data)), 1) << messageGetLastError();
  for (const Case &c : cases) {
    attr *a = modelFindAttr(&scene_, c.name);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_NEAR(a->specularReflectance, c.b, 1e-5) << c.name;
    EXPECT_NEAR(a->refractionIndex, c.c, 1e-5) << c.name;
    EXPECT_EQ((a->flags & ATTR_METAL) != 0, c.metal) << c.name;
    EXPECT_NEAR(a->diffuse.g, 0.6f, 1e-6) << c.name;
  }
}

TEST_F(MvxImport, TexturesAndGlow) {
  auto map = [](const char *file, float blur) {
    return chunk(0xA200, Bytes(), {chunk(0xA300, Bytes().str(file)), chunk(0xA353, Bytes().f32(blur))});
  };
  struct Case {
    const char *name;
    Bytes map;
    bool textured;
    int minIndex, magIndex;
  };
  // The blur picks the two filter indices: 0.1 gives 0 and 0, 0.5 gives 3 and 1, and 1.0 gives 5
  // and 1. A map file ending in SxP is not taken as a texture, though its material is still made.
  const Case cases[] = {
      {"blurred", map("brick.jpg", 0.5f), true, 3, 1},
      {"sharp", map("stone.jpg", 0.1f), true, 0, 0},
      {"soft", map("wood.jpg", 1.0f), true, 5, 1},
      {"procedural", map("marble.SxP", 0.5f), false, 0, 0},
  };
  std::vector<Bytes> data;
  for (const Case &c : cases) data.push_back(material(c.name, {c.map}));
  data.push_back(material("lamp shade", {chunk(0xA080, Bytes()), percent(0xA084, 50)}));
  ASSERT_EQ(import(meshFile(data)), 1) << messageGetLastError();
  for (const Case &c : cases) {
    attr *a = modelFindAttr(&scene_, c.name);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_EQ((a->flags & ATTR_TEXTURE_ON) != 0, c.textured) << c.name;
    if (!c.textured) continue;
    ASSERT_NE(a->texture, nullptr) << c.name;
    int minIndex = -1, magIndex = -1;
    textureGetInfo(a->texture, nullptr, &minIndex, &magIndex);
    EXPECT_EQ(minIndex, c.minIndex) << c.name;
    EXPECT_EQ(magIndex, c.magIndex) << c.name;
  }
  attr *glowing = modelFindAttr(&scene_, "lamp shade");
  ASSERT_NE(glowing, nullptr);
  // The 50 percent given with the material is taken of 2500, so the glow is 1250.
  EXPECT_NEAR(glowing->glowLuminance, 0.5f * 2500, 1e-3);

  // Without texture reading no material gets one.
  options_.readTextures = 0;
  ASSERT_EQ(import(meshFile(data)), 1);
  EXPECT_EQ(modelFindAttr(&scene_, "blurred")->flags & ATTR_TEXTURE_ON, 0);
}

TEST_F(MvxImport, FacesTakeTheirGroupsMaterial) {
  // Face 1 is claimed by blue and then by red again; the last group to list a face wins, so both
  // faces end up red.
  Mesh m = square("tile");
  m.groups = {{"red", {0}}, {"blue", {1}}, {"red", {1}}};
  // Two materials of one name: the later one counts.
  ASSERT_EQ(import(meshFile({material("blue"), material("red"), chunk(0xAFFF, Bytes(), {
      chunk(0xA000, Bytes().str("red")), chunk(0xA020, Bytes(), {colourBytes(255, 0, 0)})}), m.bytes()})), 1)
      << messageGetLastError();
  block *b = blockNamed("tile");
  ASSERT_NE(b, nullptr);
  int red = 0;
  forEachEntity(b->entities, [&](entity *e) {
    ASSERT_NE(e->attr, nullptr);
    EXPECT_STREQ(e->attr->base.name, "red");
    // Both definitions of red share the name, so the diffuse has to tell them apart: the second
    // one's 255 reads as exactly 1.0, and both faces must count.
    red += e->attr->diffuse.r == 1.0f;
  });
  EXPECT_EQ(red, 2);
}

TEST_F(MvxImport, DamagedFacesAreSkippedWithAToolkitError) {
  struct Case {
    const char *name;
    std::vector<Face> faces;
    std::vector<std::pair<std::string, std::vector<int>>> groups;
    size_t polygons;
  };
  // The square has vertices 0 to 3 and two faces. A face using vertex 9 is dropped and leaves one
  // polygon; a group listing face 5 loses no real face, so both polygons stay.
  const Case cases[] = {
      {"vertex index past the end", {{0, 1, 2, 7}, {0, 2, 9, 7}}, {}, 1},
      {"group face past the end", {{0, 1, 2, 7}, {0, 2, 3, 7}}, {{"red", {1, 5}}}, 2},
  };
  for (const Case &c : cases) {
    Mesh m = square("tile");
    m.faces = c.faces;
    m.groups = c.groups;
    // A return of 1 does not mean an undamaged file: the skipped part shows in errorsPending,
    // which a caller has to ask as well.
    ASSERT_EQ(import(meshFile({material("red"), m.bytes()})), 1) << c.name << ": " << messageGetLastError();
    EXPECT_EQ(polygonsOf(scene_, blockNamed("tile")).size(), c.polygons) << c.name;
    EXPECT_TRUE(table_->errorsPending()) << c.name;
  }
  // Stopping on errors turns the damaged face into a failed import.
  options_.continueAfterErrors = 0;
  Mesh m = square("tile");
  m.faces = {{0, 1, 2, 7}, {0, 2, 9, 7}};
  EXPECT_EQ(import(meshFile({m.bytes()})), 0);
}

TEST_F(MvxImport, CollapsedFaceIsDroppedAndTheImportSucceeds) {
  Mesh m = square("tile");
  // The three added points get indices 4 to 6, so the new face is within range and fails because
  // its corners coincide and it has no area.
  m.vertices.push_back({5, 5, 5});
  m.vertices.push_back({5, 5, 5});
  m.vertices.push_back({5, 5, 5});
  m.faces.push_back({4, 5, 6, 7});
  ASSERT_EQ(import(meshFile({m.bytes()})), 1);
  EXPECT_EQ(polygonsOf(scene_, blockNamed("tile")).size(), 2u);
  EXPECT_NE(std::strstr(messageGetLastError(), "tile"), nullptr) << messageGetLastError();
}

TEST_F(MvxImport, TinyMeshesMakeNothing) {
  Mesh m;
  m.name = "stick";
  // Two points cannot make a triangle, so the mesh is passed over quietly: no block and no error,
  // unlike the damaged faces above.
  m.vertices = {{0, 0, 0}, {1, 0, 0}};
  m.faces = {{0, 1, 1, 0}};
  ASSERT_EQ(import(meshFile({m.bytes()})), 1);
  EXPECT_EQ(blockNamed("stick"), nullptr);
  EXPECT_FALSE(messageHasError());
}

TEST_F(MvxImport, MirroringAxesReverseEveryTriangle) {
  Mesh m = square("tile");
  options_.importKeyframes = 0;
  ASSERT_EQ(import(meshFile({m.bytes()})), 1);
  std::vector<float> plain;
  for (polygon *p : polygonsOf(scene_, nullptr)) plain.push_back(p->plane[2]);
  ASSERT_EQ(plain.size(), 2u);

  // Negating x turns a triangle's winding round, which by itself would point its normal to -z. The
  // expected +z therefore depends on the importer reversing the corner order as well.
  geomMat4FromAxes("-xyz", &options_.axes, 1);
  ASSERT_EQ(import(meshFile({m.bytes()})), 1);
  std::vector<polygon *> mirrored = polygonsOf(scene_, nullptr);
  ASSERT_EQ(mirrored.size(), 2u);
  for (size_t i = 0; i < mirrored.size(); i++) {
    // Mirrored in x and added in reverse order, each face still faces +z.
    EXPECT_NEAR(mirrored[i]->plane[2], plain[i], 1e-6);
    EXPECT_NEAR(mirrored[i]->plane[2], 1.0f, 1e-6);
    // Without the mirroring the faces would also look to +z, so the x of a corner is what shows
    // that the axes were applied.
    EXPECT_LE(polygonVertices(mirrored[i])[1].x, 0.0f);
  }
}

TEST_F(MvxImport, SmoothingGroupsWeldAndMissingMasksCountAsNone) {
  // A floor triangle and a wall triangle meeting at the origin.
  struct Case {
    const char *name;
    std::vector<uint32_t> masks;
    float normalX;  // x of the floor triangle's normal at the origin
  };
  // The floor's normal is (0, 0, 1) and the wall's (1, 0, 0). Welded at the origin they average to
  // (0.7071, 0, 0.7071), hence sqrt(0.5) for x; unwelded, the floor keeps x = 0. The floor's
  // second triangle has mask 0 in the first two rows and takes no part. The third row has one mask
  // for three faces, which leaves the wall in no group.
  const Case cases[] = {
      {"both in group 1", {1, 0, 1}, std::sqrt(0.5f)},
      {"different groups", {1, 0, 2}, 0},
      {"masks missing past the first face", {1}, 0},
  };
  options_.importKeyframes = 0;
  for (const Case &c : cases) {
    Mesh m;
    m.name = "fold";
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
    m.faces = {{0, 1, 2, 7}, {0, 2, 3, 7}, {0, 3, 4, 7}};
    m.smoothing = c.masks;
    ASSERT_EQ(import(meshFile({m.bytes()})), 1) << c.name << ": " << messageGetLastError();
    polygon *floor = nullptr;
    // The first face alone has (1, 0, 0) as its second corner, so it is found by position and not
    // by its order in the scene.
    for (polygon *p : polygonsOf(scene_, nullptr))
      if (polygonVertices(p)[1].x == 1 && polygonVertices(p)[1].y == 0) floor = p;
    ASSERT_NE(floor, nullptr) << c.name;
    ASSERT_TRUE(floor->flags & POLYGON_NORMALS) << c.name;
    EXPECT_NEAR(polygonNormals(floor)[0].x, c.normalX, 1e-5) << c.name;
    EXPECT_NEAR(polygonNormals(floor)[1].x, 0, 1e-5) << c.name;  // not shared with the wall
  }
}

TEST_F(MvxImport, FlatMeshBoxMappingGivesFiniteCoordinates) {
  // The square has no height, so mapping by its bounding box meets a zero extent along z, and a
  // plain division by it would not be finite.
  Mesh m = square("flat");
  Bytes box;
  for (int i = 0; i < 6; i++) box.str("brick");
  m.extraFaceChunks = {chunk(0x4190, box)};
  options_.importKeyframes = 0;
  ASSERT_EQ(import(meshFile({material("brick", {chunk(0xA200, Bytes(), {chunk(0xA300, Bytes().str("b.jpg"))})}),
                             m.bytes()})),
            1)
      << messageGetLastError();
  std::vector<polygon *> faces = polygonsOf(scene_, nullptr);
  ASSERT_EQ(faces.size(), 2u);
  for (polygon *p : faces) {
    ASSERT_TRUE(p->flags & POLYGON_UVS);
    // Nine floats are three coordinates for each of the triangle's three corners.
    for (int i = 0; i < 9; i++) EXPECT_TRUE(std::isfinite(polygonUVs(p)[i]));
  }
}

TEST_F(MvxImport, LightsBecomeLuminaires) {
  options_.importKeyframes = 0;
  ASSERT_EQ(import(meshFile({omni("bulb", {1, 2, 3}, 0.5f), spot("beam", {0, 0, 5}, {0, 0, 0}, 44, 45, false),
                             spot("shadowed", {0, 0, 5}, {0, 0, 0}, 20, 40, true)})),
            1)
      << messageGetLastError();
  lamp *bulb = modelFindLamp(&scene_, "bulb");
  ASSERT_NE(bulb, nullptr);
  EXPECT_EQ(bulb->kind, 1);
  // The light's 0.5 is taken of 2500, the same full value as for glowing materials.
  EXPECT_NEAR(lidGetIntensity(&bulb->distribution), 1250.0f, 1e-3);

  lamp *beam = modelFindLamp(&scene_, "beam");
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(beam->kind, 1);  // the lamp table keeps spots as points with a spot distribution
  ASSERT_EQ(lidGetKind(&beam->distribution), LID_SPOT);
  // The file gives full cone angles and the distribution holds cosines of half angles: 45 becomes
  // cos 22.5. The beam's edge is expected not at cos 22 but at the mean of cos 22 and cos 22.5,
  // about 0.9255.
  EXPECT_NEAR(lidSpotGetCosField(&beam->distribution), std::cos(22.5f * kDegree), 1e-6);
  EXPECT_NEAR(lidSpotGetCosBeam(&beam->distribution), (std::cos(22 * kDegree) + std::cos(22.5f * kDegree)) / 2, 1e-6);

  struct Flags {
    const char *block;
    int flags;
  };
  // Of the masked bits, 0x01 is on for all three blocks and 0x40 for beam alone, the spotlight
  // built with false as its last argument.
  for (const Flags &f : {Flags{"bulb", 0x01}, Flags{"beam", 0x41}, Flags{"shadowed", 0x01}}) {
    block *b = blockNamed(f.block);
    ASSERT_NE(b, nullptr) << f.block;
    EXPECT_EQ(b->flags & 0x41, f.flags) << f.block;
    EXPECT_NE(b->socket, nullptr) << f.block;
    ASSERT_EQ(instancesOf(scene_, b).size(), 1u) << f.block;
  }
  // The omni light's instance stands at the light.
  const mat4 &at = instancesOf(scene_, blockNamed("bulb"))[0]->matrix;
  EXPECT_FLOAT_EQ(at.m[12], 1);
  EXPECT_FLOAT_EQ(at.m[13], 2);
  EXPECT_FLOAT_EQ(at.m[14], 3);
  // The spotlight's emitter axis (block z) points from the target to the light.
  const mat4 &aim = instancesOf(scene_, blockNamed("beam"))[0]->matrix;
  // The light is at (0, 0, 5) and its target at the origin, so the axis is (0, 0, 1) and its z
  // component, element 10, is 1.
  EXPECT_NEAR(aim.m[10], 1.0f, 1e-6);
}

TEST_F(MvxImport, CameraViewportSetsTheView) {
  auto viewport = [](int kind, const char *camera) {
    Bytes entry;
    for (int v : {0, 0, 0, 0, 0, 0, kind}) entry.u16(v);
    entry.f32(1).add(point(0, 0, 0)).f32(0).f32(0).raw(camera).u8(0);
    // The camera name fills a field of 11 bytes: cam takes 3, its terminator 1, and the loop adds
    // 7 zeros.
    for (size_t i = std::strlen(camera) + 1; i < 11; i++) entry.u8(0);
    Bytes layout;
    for (int i = 0; i < 7; i++) layout.u16(0);
    return chunk(0x7001, layout, {chunk(0x7011, entry)});
  };
  auto camera = [](float lens) {
    return chunk(0x4000, Bytes().str("cam"), {chunk(0x4700, point(0, -10, 0).add(point(0, 0, 0)).f32(0).f32(lens))});
  };
  struct Case {
    const char *name;
    float lens;
    float zoom;
  };
  // Zoom is 1 / tan of half the field of view: 50 degrees gives 1 / tan 25, about 2.1445, and 45
  // gives about 2.4142. A lens of 0 yields no angle, so 45 degrees stay.
  const Case cases[] = {
      {"lens 48 gives 50 degrees", 48, 1.0f / std::tan(25 * kDegree)},
      {"lens 0 keeps 45 degrees", 0, 1.0f / std::tan(22.5f * kDegree)},
  };
  options_.importKeyframes = 0;
  for (const Case &c : cases) {
    ASSERT_EQ(import(meshFile({square("floor").bytes(), camera(c.lens), viewport(0xFFFF, "cam")})), 1)
        << c.name << ": " << messageGetLastError();
    const view *v = modelGetView(&scene_);
    EXPECT_NEAR(v->zoom, c.zoom, 1e-4) << c.name;
    EXPECT_TRUE(std::isfinite(v->nearClip) && v->nearClip > 0) << c.name;
  }
  // A camera that does not exist leaves the fitted view.
  ASSERT_EQ(import(meshFile({square("floor").bytes(), viewport(0xFFFF, "nobody")})), 1);
  // Taken as a copy, because modelFitView next changes the scene's own view; equal zoom and
  // azimuth then show that the import had left the fitted one.
  view fitted = *modelGetView(&scene_);
  modelFitView(&scene_);
  EXPECT_FLOAT_EQ(fitted.zoom, modelGetView(&scene_)->zoom);
  EXPECT_FLOAT_EQ(fitted.azimuth, modelGetView(&scene_)->azimuth);
}

TEST_F(MvxImport, EachImportWorksOnItsOwnCopyOfTheOptions) {
  options_.scale = 2;
  options_.importKeyframes = 0;
  // Two runs with the same options must both end at 2.0; if an import altered the shared options,
  // the second could come out at another size.
  for (int run = 0; run < 2; run++) {
    ASSERT_EQ(import(meshFile({square("tile").bytes()})), 1);
    float largest = 0;
    for (polygon *p : polygonsOf(scene_, nullptr))
      for (int i = 0; i < 3; i++) largest = std::max(largest, polygonVertices(p)[i].x);
    EXPECT_FLOAT_EQ(largest, 2.0f) << "import " << run;
  }
  // Units: centimetres in the file become metres in the model.
  options_.units = 2;
  // Back to 1, so that the 0.01 below comes from the units alone: 1 centimetre is 0.01 metre.
  options_.scale = 1;
  ASSERT_EQ(import(meshFile({square("tile").bytes()})), 1);
  EXPECT_EQ(solGetUnitsLength(), 2);
  float largest = 0;
  for (polygon *p : polygonsOf(scene_, nullptr))
    for (int i = 0; i < 3; i++) largest = std::max(largest, polygonVertices(p)[i].x);
  EXPECT_FLOAT_EQ(largest, 0.01f);
}

TEST_F(MvxImport, ProgressAndFilesThatCannotBeOpened) {
  // Static storage lets the lambdas reach the list without capturing it. Its contents outlive each
  // import, so it is cleared before every use.
  static std::vector<float> reports;
  reports.clear();
  table_->setOptions(&options_);
  std::vector<Bytes> data;
  for (int i = 0; i < 12; i++) data.push_back(square("tile" + std::to_string(i)).bytes());
  std::string path = dir_.write("many.Mvx", meshFile(data));
  // Twelve meshes over 0.85 of the range: below 5 steps counts as 5 (a
  // report every third mesh or so), 20 steps report after every mesh.
  struct Case {
    int steps;
    size_t reports;  // with the first 0 and the final 1
  };
  for (const Case &c : {Case{3, 7}, Case{5, 7}, Case{20, 13}}) {
    reports.clear();
    ASSERT_EQ(table_->import(&scene_, path.c_str(), [](float f) { reports.push_back(f); }, c.steps), 1);
    EXPECT_EQ(reports.size(), c.reports) << c.steps;
    EXPECT_EQ(reports.front(), 0.0f);
    EXPECT_EQ(reports.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end())) << c.steps;
  }

  reports.clear();
  EXPECT_EQ(table_->import(&scene_, (dir_.path() + "/missing.Mvx").c_str(), [](float f) { reports.push_back(f); }, 3),
            0);
  // The first report of 0 goes out even though the file cannot be opened, and the failed import
  // sends no closing 1.
  EXPECT_EQ(reports, std::vector<float>{0.0f});
  EXPECT_NE(std::strstr(messageGetLastError(), "missing.Mvx"), nullptr) << messageGetLastError();
}

TEST_F(MvxImport, FileAsCurrentToolsWriteIt) {
  // Several objects with names of the full ten characters, triangles only,
  // one material per object and no smoothing groups.
  struct Object {
    const char *name;
    int columns;  // a strip of 2 x columns triangles
  };
  const Object objects[] = {{"Wall_North", 3}, {"Wall_South", 5}, {"FloorPlate", 8}, {"CeilingTop", 1}};
  std::vector<Bytes> data;
  for (const Object &o : objects) data.push_back(material(std::string("M_") + o.name));
  for (const Object &o : objects) {
    Mesh m;
    m.name = o.name;
    for (int i = 0; i <= o.columns; i++) {
      m.vertices.push_back({float(i), 0, 0});
      m.vertices.push_back({float(i), 1, 0});
    }
    std::vector<int> all;
    for (int i = 0; i < o.columns; i++) {
      // Points 2i and 2i + 1 are the bottom and top of edge i. Column i is split along the
      // diagonal from 2i to 2i + 3, both triangles with the same winding.
      m.faces.push_back({2 * i, 2 * i + 2, 2 * i + 3, 7});
      m.faces.push_back({2 * i, 2 * i + 3, 2 * i + 1, 7});
      all.push_back(2 * i);
      all.push_back(2 * i + 1);
    }
    m.groups = {{std::string("M_") + o.name, all}};
    data.push_back(m.bytes());
  }
  ASSERT_EQ(import(meshFile(data)), 1) << messageGetLastError();
  EXPECT_FALSE(table_->errorsPending());
  for (const Object &o : objects) {
    block *b = blockNamed(o.name);
    ASSERT_NE(b, nullptr) << o.name;
    std::vector<polygon *> faces = polygonsOf(scene_, b);
    EXPECT_EQ(faces.size(), size_t(2 * o.columns)) << o.name;
    forEachEntity(b->entities, [&](entity *e) { EXPECT_STREQ(e->attr->base.name, (std::string("M_") + o.name).c_str()); });
    EXPECT_EQ(instancesOf(scene_, b).size(), 1u) << o.name;
    // Besides its block and one instance, each object gets a layer of its own name.
    EXPECT_NE(modelFindLayer(&scene_, o.name), nullptr) << o.name;
  }
}
