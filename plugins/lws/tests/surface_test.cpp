// Surfaces: "SURF" sub-chunks to attributes, the choice of the colour map
// among layers, material names and texture mappings.
#include <cmath>
#include <string>
#include <vector>

#include "attrtable.h"
#include "entity.h"
#include "geommat.h"
#include "lwobfixture.h"
#include "lwsfixture.h"
#include "lwsobject.h"
#include "model.h"
#include "modelapi.h"
#include "polygontexture.h"
#include "texture.h"

namespace {

using B = LwobBuilder;

// Builds one colour layer. CTEX comes first because it opens the layer, and the image and opacity
// that follow belong to the layer opened last.
std::string layer(const char *kind, const char *image, float opacity) {
  return B::subChunk("CTEX", B::name(kind)) + B::subChunk("TIMG", B::name(image)) +
         B::subChunk("TOPC", B::f32(opacity));
}

// Writes a small object file, loads it into a model and keeps the resulting material and surface
// for the checks. Tests call Read repeatedly on one model, so each call must leave nothing of the
// previous surface in the material.
class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override { modelInit(&model_); }
  void TearDown() override { modelFree(&model_); }

  // Reads an object with one triangle of surface "S" described by the sub-chunks.
  const LWSurface *Read(const std::string &subChunks) {
    LwobBuilder file;
    // The 1 given to the triangle is a surface number that counts from 1, so it means "S".
    file.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).surfaceNames({"S"}).polygons({poly({0, 1, 2}, 1)});
    // "none" leaves out the surface chunk altogether, while an empty string writes one without
    // sub-chunks. Both must lead to the same defaults.
    if (subChunks != "none") file.surface("S", subChunks);
    const std::string path = dir_.write("s.lwo", file.bytes());
    mat4 identity;
    geomMat4Identity(&identity);
    LWObjectLoader loader(path.c_str(), "Obj", &model_, &scene_, nullptr, model_.currentLayer, identity, 0);
    EXPECT_EQ(loader.ReadObject(), 1);
    polygons_ = loader.polygons;
    attr_ = modelFindAttr(&model_, "S");
    // Looked up with find, since operator[] would add an empty entry for a missing surface. The
    // returned pointer belongs to the scene and holds only as long as that entry does.
    auto found = scene_.surfaces.find(attr_);
    return found == scene_.surfaces.end() ? nullptr : found->second.get();
  }

  TempDir dir_;
  model model_;
  TestScene scene_;
  RecordingHandler handler_;
  attr *attr_ = nullptr;
  std::vector<std::pair<entity *, attr *>> polygons_;
};

TEST_F(SurfaceTest, DefaultsAndMaterialFields) {
  for (const char *sub : {"none", ""}) {
    const LWSurface *s = Read(sub);
    ASSERT_NE(s, nullptr);
    // Without a colour the surface is a grey of 200 out of 255, and the default level leaves it
    // unscaled.
    EXPECT_FLOAT_EQ(attr_->diffuse.g, 200.0f / 255);
    EXPECT_FLOAT_EQ(attr_->specularReflectance, 0.0f);
    EXPECT_FLOAT_EQ(attr_->specularTransmittance, 0.0f);
    EXPECT_FLOAT_EQ(attr_->refractionIndex, 1.0f);
    EXPECT_FALSE(attr_->flags & (ATTR_GLOWS | ATTR_TEXTURE_ON));
    EXPECT_EQ(attr_->texture, nullptr);
  }
  // The glow is the luminosity times this ratio: LUMI 64 is 64 / 256 = 0.25, and 0.25 * 100 gives
  // the 25 expected below.
  scene_.m_options.lightRatio = 100;
  // The 16-bit levels are fixed point with 256 as 100% (the format's own
  // example reads DIFF 0x0100 as a full diffuse surface).
  const LWSurface *s =
      Read(B::subChunk("COLR", std::string("\xff\x00\x80\x00", 4)) + B::subChunk("SPEC", B::u16(256)) +
           B::subChunk("TRAN", B::u16(128)) + B::subChunk("RIND", B::f32(1.5f)) +
           B::subChunk("LUMI", B::u16(64)) + B::subChunk("DIFF", B::u16(192)) +
           B::subChunk("FLAG", B::u16(4)) + B::subChunk("SMAN", B::f32(0.5f)) +
           B::subChunk("XXXX", "skipped"));
  ASSERT_NE(s, nullptr);
  // The material's diffuse is the colour times the diffuse level.
  EXPECT_FLOAT_EQ(attr_->diffuse.r, 0.75f);
  EXPECT_FLOAT_EQ(attr_->diffuse.g, 0.0f);
  // DIFF 192 is 192 / 256 = 0.75 and the blue byte is 128. Colour bytes are divided by 255 but
  // levels by 256, so the two must not be mixed up.
  EXPECT_FLOAT_EQ(attr_->diffuse.b, 0.75f * 128 / 255);
  EXPECT_FLOAT_EQ(attr_->specularReflectance, 1.0f);
  EXPECT_FLOAT_EQ(attr_->specularTransmittance, 0.5f);
  EXPECT_FLOAT_EQ(attr_->refractionIndex, 1.5f);
  EXPECT_FLOAT_EQ(attr_->glowLuminance, 25.0f);
  // The flags and the smoothing angle are kept on the surface as they were read. The XXXX
  // sub-chunk before them in the checks is unknown and must be stepped over by its length.
  EXPECT_EQ(s->flags, 4);
  EXPECT_FLOAT_EQ(s->smoothingAngle, 0.5f);
  EXPECT_EQ(s->objectName, "Obj");
}

// Shares written to the material stay within 0..1 whatever the file holds,
// and each level held is told with the surface; a float level that follows
// its 16-bit form replaces it.
TEST_F(SurfaceTest, SharesAreHeldToOneAndFloatLevelsReplaceFixedOnes) {
  struct Case {
    const char *name;
    std::string subChunks;
    float diffuseScale, specular, transmittance;
    std::vector<std::string> told;
  };
  // Levels are signed: 0xff00 is -256, or -100%, and 0xfff0 is -16, which is -6.25% and told as
  // -6%. At the other end 300 / 256 is told as 117%. The specular message comes before the
  // transparency one although TRAN stands first in the file, so the order of messages does not
  // follow the order of sub-chunks.
  const Case cases[] = {
      {"fixed point above 100%", B::subChunk("TRAN", B::u16(512)) + B::subChunk("SPEC", B::u16(300)), 1, 1, 1,
       {"Obj: the specular level of surface S, 117%, is held to 100%.",
        "Obj: the transparency level of surface S, 200%, is held to 100%."}},
      {"negative fixed point", B::subChunk("DIFF", B::u16(0xff00)) + B::subChunk("TRAN", B::u16(0xfff0)), 0, 0, 0,
       {"Obj: the diffuse level of surface S, -100%, is held to 0%.",
        "Obj: the transparency level of surface S, -6%, is held to 0%."}},
      {"floats above 1", B::subChunk("VDIF", B::f32(1.5f)) + B::subChunk("VTRN", B::f32(2.0f)), 1, 0, 1,
       {"Obj: the diffuse level of surface S, 150%, is held to 100%.",
        "Obj: the transparency level of surface S, 200%, is held to 100%."}},
      {"float after fixed", B::subChunk("TRAN", B::u16(128)) + B::subChunk("VTRN", B::f32(0.3f)) +
                                B::subChunk("DIFF", B::u16(256)) + B::subChunk("VDIF", B::f32(0.25f)),
       0.25f, 0, 0.3f, {}},
  };
  for (const Case &c : cases) {
    // A new handler for each case keeps the messages of earlier cases out of the comparison.
    RecordingHandler handler;
    ASSERT_NE(Read(c.subChunks), nullptr) << c.name;
    // The expected share scales the default grey, since none of the cases sets a colour.
    EXPECT_FLOAT_EQ(attr_->diffuse.g, c.diffuseScale * 200 / 255) << c.name;
    EXPECT_FLOAT_EQ(attr_->specularReflectance, c.specular) << c.name;
    EXPECT_FLOAT_EQ(attr_->specularTransmittance, c.transmittance) << c.name;
    std::vector<std::string> told;
    for (const auto &t : handler.told) {
      // A held level is only a warning: it is told, not asked, and the surface is still read.
      EXPECT_EQ(t.category, QvFeedbackHandler::Warning) << t.text;
      told.push_back(t.text);
    }
    EXPECT_EQ(told, c.told) << c.name;
  }
}

TEST_F(SurfaceTest, WhichLayerBecomesTheTexture) {
  struct Case {
    const char *name;
    std::string subChunks;
    const char *texture;  // null: none
  };
  // A layer is taken as the texture if it has an image map of a usable kind and an opacity of at
  // least 0.5, and a later one that qualifies replaces an earlier one. So 0.5 takes over while 0.4
  // does not, not even as the first layer. The image after BTEX belongs to the bump layer and must
  // not overwrite a.png.
  const Case cases[] = {
      {"a later thin layer keeps the first", layer("Planar Image Map", "a.png", 1.0f) +
                                                 layer("Planar Image Map", "b.png", 0.4f), "a.png"},
      {"a later half layer replaces it", layer("Planar Image Map", "a.png", 1.0f) +
                                             layer("Cubic Image Map", "b.png", 0.5f), "b.png"},
      {"a thin first layer is not taken", layer("Planar Image Map", "a.png", 0.4f), nullptr},
      {"a bump layer's image is not used", layer("Planar Image Map", "a.png", 1.0f) +
                                               B::subChunk("BTEX", B::name("Planar Image Map")) +
                                               B::subChunk("TIMG", B::name("bump.png")), "a.png"},
      {"front projection", layer("Front Projection Image Map", "a.png", 1.0f), nullptr},
      {"procedural", layer("Fractal Noise", "a.png", 1.0f), nullptr},
  };
  for (const Case &c : cases) {
    ASSERT_NE(Read(c.subChunks), nullptr) << c.name;
    if (!c.texture) {
      // The material is reused between cases, so this also shows that a texture set by an earlier
      // case is switched off again.
      EXPECT_FALSE(attr_->flags & ATTR_TEXTURE_ON) << c.name;
      continue;
    }
    ASSERT_NE(attr_->texture, nullptr) << c.name;
    EXPECT_STREQ(attr_->texture->base.name, c.texture) << c.name;
    EXPECT_TRUE(attr_->flags & ATTR_TEXTURE_ON) << c.name;
  }
}

TEST_F(SurfaceTest, ReportsAndSkipsBadSurfaces) {
  LwobBuilder file;
  // The first surface has no name, and the second has a SPEC of one byte where a level takes two.
  // Each is reported once, in file order, and skipped without failing the object.
  file.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).surface("", "").surface("T", B::subChunk("SPEC", "x"));
  const std::string path = dir_.write("s.lwo", file.bytes());
  mat4 identity;
  geomMat4Identity(&identity);
  LWObjectLoader loader(path.c_str(), "Obj", &model_, &scene_, nullptr, model_.currentLayer, identity, 0);
  EXPECT_EQ(loader.ReadObject(), 1);
  EXPECT_EQ(handler_.asked,
            (std::vector<std::string>{lwsText(20022, path.c_str()), lwsText(20021, path.c_str())}));
  // The broken surface must not leave a half-filled material behind.
  EXPECT_EQ(modelFindAttr(&model_, "T"), nullptr);
}

TEST(SurfaceNameTest, BaseMaterialName) {
  struct Case {
    const char *surface, *object, *base;
  };
  // In the first case the text through "-Chair " goes, then the duplicate number "(2) ", then the
  // ending ".003", which leaves "Oak". Without the object's name in front nothing is removed, so
  // "Oak.003" stays whole. An ending is dropped only if it is a bare dot or digits, so ".v2"
  // stays, and "(x)" stays because it is not a number.
  const Case cases[] = {
      {"Room-Chair (2) Oak.003", "Chair", "Oak"},
      {"Oak.003", "Chair", "Oak.003"},
      {"A-Obj1 Wood", "Obj1", "Wood"},
      {"A-Obj1 Wood.", "Obj1", "Wood"},
      {"A-Obj1 Wood.v2", "Obj1", "Wood.v2"},
      {"A-Obj1 (x) Wood", "Obj1", "(x) Wood"},
      {"A-Obj2 Wood", "Obj1", "A-Obj2 Wood"},
  };
  for (const Case &c : cases) {
    LWSurface s;
    s.name = c.surface;
    s.objectName = c.object;
    EXPECT_EQ(LWScene::BaseMaterialName(s), c.base) << c.surface;
  }
}

TEST(SurfaceNameTest, WrapFlags) {
  // The two directions add separate bits: a width of 0 or 1 gives 0x10, a height of 0 or 1 gives
  // 0x40, and both together give 0x50. The value 2 adds nothing, and 3 in both directions gives
  // 0x28.
  const struct {
    int width, height;
    uint16_t flags;
  } cases[] = {{0, 0, 0x50}, {1, 2, 0x10}, {2, 2, 0}, {3, 3, 0x28}, {2, 1, 0x40}};
  for (const auto &c : cases) EXPECT_EQ(lwWrapFlags(c.width, c.height), c.flags) << c.width << c.height;
}

TEST_F(SurfaceTest, TextureOrientations) {
  LWTexture cubic;
  cubic.kind = lwTextureCubic;
  // Different sizes on each axis make a swapped axis visible. The halves 1, 2 and 3 are the
  // distances from the centre to the expected corners.
  cubic.size[0] = 2;
  cubic.size[1] = 4;
  cubic.size[2] = 6;
  LWTexture cylinder;
  cylinder.kind = lwTextureCylindrical;
  cylinder.flags = lwTextureAxisY;
  cylinder.wrapWidth = 3;
  cylinder.wrapHeight = 0;
  // Only the length along Y is set: 4 gives ends at -2 and 2, the first two points expected for
  // the cylinder.
  cylinder.size[1] = 4;
  struct Case {
    const char *name;
    const LWTexture &layer;
    vec3 normalPoint;  // third corner of the triangle (a model-space triangle in a plane)
    uint16_t flags;
    // The first point is a corner of the map and the other two are the ends of its edges. For the
    // cubic map along Y, b is 2 further in x and c is 6 further in z, the sizes on those axes.
    vec3 a, b, c;  // expected points in model coordinates (import matrix: identity)
  };
  // A triangle in the plane y = 0 has its normal along -Y (or +Y): the cubic map takes Y.
  const Case cases[] = {
      {"cubic along y", cubic, {0, 0, 1}, 0, {-1, -2, -3}, {1, -2, -3}, {-1, -2, 3}},
      {"cubic along z", cubic, {0, 1, 0}, 0, {-1, -2, -3}, {1, -2, -3}, {-1, 2, -3}},
      {"cylinder around y", cylinder, {0, 0, 1}, 0x240, {0, -2, 0}, {0, 2, 0}, {0, -2, 1}},
  };
  // The matrix and its inverse are stored separately, so both are set here; with identity the
  // expected points can be written in the layer's own coordinates.
  geomMat4Identity(&scene_.importMatrix);
  geomMat4Identity(&scene_.importInverse);
  mat4 identity;
  geomMat4Identity(&identity);
  for (const Case &c : cases) {
    // Orientations are looked up by polygon, so a new one for each case cannot return the result
    // of an earlier case.
    entity *e = modelAddPolygon(&model_, nullptr, 3, 0, 0, 1.0f, nullptr, model_.currentLayer);
    const vec3 p0{0, 0, 0}, p1{1, 0, 0};
    modelSetPolygonVertex(e, 0, &p0, nullptr, nullptr);
    modelSetPolygonVertex(e, 1, &p1, nullptr, nullptr);
    // Two corners lie on the x axis, so the third one alone decides the plane: on z it gives y =
    // 0, on y it gives z = 0.
    modelSetPolygonVertex(e, 2, &c.normalPoint, nullptr, nullptr);
    // The polygon is finished before the orientation is set, because the cubic map chooses its
    // axis by the direction the polygon faces.
    ASSERT_TRUE(modelFinishPolygon(e, 0, 0));
    SetTextureOrientation(c.layer, scene_, &model_, e, &identity, &identity);
    const textureOrientation *o = texOrientHashOfPolygon(&model_.orientations, e->geometry.polygon);
    ASSERT_NE(o, nullptr) << c.name;
    // The mask compares only bits 3 to 10, so other flags of the orientation may differ without
    // failing the test.
    EXPECT_EQ(o->flags & 0x7f8, c.flags) << c.name;
    const vec3 *got[3] = {&o->v0, &o->v1, &o->v2};
    const vec3 *want[3] = {&c.a, &c.b, &c.c};
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(got[k]->x, want[k]->x) << c.name << k;
      EXPECT_FLOAT_EQ(got[k]->y, want[k]->y) << c.name << k;
      EXPECT_FLOAT_EQ(got[k]->z, want[k]->z) << c.name << k;
    }
  }
}

}  // namespace
