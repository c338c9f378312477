// Baking end to end on small solutions made with the engine: a 4 x 4 grey
// floor lit by a point light 2 above its centre.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "attrtable.h"
#include "fog.h"
#include "m2t_private.h"
#include "occltree.h"
#include "procparams.h"
#include "qvmessage.h"
#include "shade.h"
#include "solapi_fixtures.h"
#include "texsurface.h"
#include "tonemap.h"
#include "vertex.h"

using namespace solfix;

namespace {

constexpr float kBakePi = std::numbers::pi_v<float>;
constexpr float kFlux = 100.0f;
const vec3 kBulb{2, 2, 2};

// What an output function received.
struct Received {
  int width = 0, height = 0, count = -1;
  std::vector<solSurface *> surfaces;
  std::vector<uint16_t> texels;
  std::vector<uint8_t> coverage;
};
std::vector<Received> received;

int keep(m2tImage *image, int count, solSurface **surfaces, m2tSettings *) {
  Received r;
  m2tGetSize(image, &r.width, &r.height);
  r.count = count;
  r.surfaces.assign(surfaces, surfaces + count);
  r.texels.assign(image->texels, image->texels + static_cast<size_t>(r.width) * r.height * 4);
  r.coverage.assign(image->coverage, image->coverage + static_cast<size_t>(r.width) * r.height);
  received.push_back(r);
  return 1;
}

int stopAtOnce(void *, float) { return 0; }

uint16_t channelAt(const Received &r, int x, int y, int c) {
  return r.texels[(static_cast<size_t>(y) * r.width + x) * 4 + c];
}

// The radiance of the grey floor at (x, y) under the isotropic bulb:
// E = (flux / 4 pi) cos / d^2 with cos = height / d, reflected by 0.5 / pi.
float floorRadiance(float x, float y) {
  const float dx = x - kBulb.x, dy = y - kBulb.y, h = kBulb.z;
  const float d = std::sqrt(dx * dx + dy * dy + h * h);
  return 0.5f / kBakePi * (kFlux / (4 * kBakePi)) * (h / d) / (d * d);
}

class BakeTest : public SolutionTest {
 protected:
  void SetUp() override {
    SolutionTest::SetUp();
    received.clear();
    solSetDisplayAmbient(0.0f, 0);
    fogSetFunction(0);
    shadeSetBackground(nullptr);
    addPolygon(square({2, 2, 0}, {0, 0, 1}, 2));
    ASSERT_EQ(build(), 1);
    bulb_ = addBulb(kBulb, kFlux);
    ASSERT_NE(bulb_, nullptr);
    ASSERT_EQ(solIterate(), 1);
    solLightSetFlag100(bulb_, 1);
    floor_ = surfaces().at(0);
    m2tInitSettings(&settings_);
    settings_.output = keep;
    settings_.artificialLights = 1;  // the bulb's light exact at every point
    list_.surface = floor_;
    list_.next = &list_;
  }

  // The display value the tone map gives a radiance, as a 16-bit texel.
  static int displayTexel(float radiance) {
    color c{radiance, radiance, radiance};
    float out[3];
    displayColorMappingBegin();
    displayMapColor(out, &c);
    displayColorMappingEnd();
    return static_cast<int>(out[0] * 65535.0f);
  }

  light *bulb_ = nullptr;
  solSurface *floor_ = nullptr;
  m2tSettings settings_{};
  m2tSurfaceLink list_{};
};

}  // namespace

// Each texel of the floor's own image holds the display value of the
// light at the texel's centre: the floor's default mapping runs u along x
// and v along y over its 4 x 4 extent.
TEST_F(BakeTest, PerSurfaceTexelsMatchTheLightAtTheirCentres) {
  settings_.width = 8, settings_.height = 8;
  ASSERT_EQ(m2tBakePerSurface(&settings_, &list_), 1);
  ASSERT_EQ(received.size(), 1u);
  const Received &r = received[0];
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.surfaces[0], floor_);
  ASSERT_EQ(r.width, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const float wx = (x + 0.5f) * 0.5f, wy = (y + 0.5f) * 0.5f;
      const int expected = displayTexel(floorRadiance(wx, wy));
      EXPECT_NEAR(channelAt(r, x, y, 0), expected, 257) << x << "," << y;
      EXPECT_EQ(channelAt(r, x, y, 3), 65535) << "opaque";
      EXPECT_EQ(r.coverage[y * 8 + x], M2T_BAKED);
    }
  EXPECT_GT(channelAt(r, 3, 3, 1), channelAt(r, 0, 0, 1));
  EXPECT_EQ(settings_.occluders, nullptr);
}

// No samples per side: the image is handed on, but no texel is baked.
TEST_F(BakeTest, NoSamplesBakesNothing) {
  settings_.width = 4, settings_.height = 4;
  settings_.samplesPerSide = 0;
  settings_.background[1] = 1.0f;
  ASSERT_EQ(m2tBakePerSurface(&settings_, &list_), 1);
  ASSERT_EQ(received.size(), 1u);
  const Received &r = received[0];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(r.coverage[y * 4 + x], M2T_EMPTY) << x << "," << y;
      EXPECT_EQ(channelAt(r, x, y, 0), 0) << x << "," << y;
      EXPECT_EQ(channelAt(r, x, y, 1), 65535) << "background green at " << x << "," << y;
      EXPECT_EQ(channelAt(r, x, y, 3), 0) << "transparent at " << x << "," << y;
    }
}

// Seen from above through a plane twice the floor's size, the floor fills
// the middle quarter of the image with the light's pool at its centre; the
// rest keeps the background until edge fill grows five rings into it.
TEST_F(BakeTest, PlanarProjectionShowsThePoolWhereTheLightIs) {
  textureOrientation plane{};
  plane.flags = TEXORIENT_PLANAR;
  plane.v0 = vec3{-2, -2, 0}, plane.v1 = vec3{6, -2, 0}, plane.v2 = vec3{-2, 6, 0};
  settings_.projection = &plane;
  settings_.width = 32, settings_.height = 32;
  settings_.background[2] = 1.0f;
  ASSERT_EQ(m2tBakeProjected(&settings_, &list_), 1);
  ASSERT_EQ(received.size(), 1u);
  const Received &r = received[0];
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(settings_.occluders, nullptr) << "freed at the end";
  // World x = 8 u - 2: the floor spans texels 8 .. 23.
  for (int x = 0; x < 32; ++x) {
    const bool onFloor = x >= 8 && x < 24;
    EXPECT_EQ(r.coverage[16 * 32 + x], onFloor ? M2T_BAKED : M2T_EMPTY) << x;
    if (onFloor) {
      const float wx = (x + 0.5f) / 4 - 2, wy = 16.5f / 4 - 2;
      EXPECT_NEAR(channelAt(r, x, 16, 1), displayTexel(floorRadiance(wx, wy)), 257) << x;
    } else {
      EXPECT_EQ(channelAt(r, x, 16, 2), 65535) << "background blue at " << x;
      EXPECT_EQ(channelAt(r, x, 16, 3), 0) << "transparent at " << x;
    }
  }
  EXPECT_GT(channelAt(r, 15, 15, 0), channelAt(r, 9, 9, 0));
  EXPECT_GT(channelAt(r, 16, 16, 0), channelAt(r, 22, 16, 0));

  received.clear();
  settings_.edgeFill = 1;
  ASSERT_EQ(m2tBakeProjected(&settings_, &list_), 1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].coverage[16 * 32 + 7], 2);
  EXPECT_EQ(received[0].coverage[16 * 32 + 3], 6);
  EXPECT_EQ(received[0].coverage[16 * 32 + 2], M2T_EMPTY);
}

TEST_F(BakeTest, StopsAndMissingOutputs) {
  settings_.width = settings_.height = 4;
  settings_.progress = stopAtOnce;
  EXPECT_EQ(m2tBakePerSurface(&settings_, &list_), 0);
  textureOrientation plane{};
  plane.v1 = vec3{4, 0, 0}, plane.v2 = vec3{0, 4, 0};
  settings_.projection = &plane;
  EXPECT_EQ(m2tBakeProjected(&settings_, &list_), 0);
  EXPECT_TRUE(received.empty()) << "a stopped bake hands nothing on";
  EXPECT_EQ(settings_.occluders, nullptr);

  settings_.progress = nullptr;
  settings_.output = nullptr;
  EXPECT_EQ(m2tBakePerSurface(&settings_, &list_), 1);
  EXPECT_EQ(m2tBakeProjected(&settings_, &list_), 1);

  // An image that cannot be had fails the bake with a message.
  settings_.output = keep;
  settings_.width = M2T_MAX_SIDE + 1;
  messageClearError();
  EXPECT_EQ(m2tBakePerSurface(&settings_, &list_), 0);
  EXPECT_NE(std::string(messageGetLastError()), "");
  EXPECT_TRUE(received.empty());
}

// Collecting before a projected bake, which collects again, adds nothing twice.
TEST_F(BakeTest, CollectingTwiceKeepsOneLeafPerPatch) {
  ASSERT_EQ(m2tCollectSurfaces(&settings_, &list_), 1);
  ASSERT_NE(settings_.occluders, nullptr);
  const int leaves = settings_.occluders->count;
  EXPECT_GE(leaves, 1);
  ASSERT_EQ(m2tCollectSurfaces(&settings_, &list_), 1);
  EXPECT_EQ(settings_.occluders->count, leaves);
  textureOrientation plane{};
  plane.v1 = vec3{4, 0, 0}, plane.v2 = vec3{0, 4, 0};
  settings_.projection = &plane;
  settings_.width = settings_.height = 4;
  ASSERT_EQ(m2tBakeProjected(&settings_, &list_), 1);
  ASSERT_EQ(received.size(), 1u);
  for (uint8_t c : received[0].coverage) EXPECT_EQ(c, M2T_BAKED);
}

TEST_F(BakeTest, BakedMaterialCarriesTheImage) {
  attrSetTileSize(floor_->attr, 0.5f, 0.25f);
  ASSERT_EQ(m2tMakeName(floor_, nullptr, "maps/Mt000.bmp"), 1);
  ASSERT_NE(floor_->attr, nullptr);
  EXPECT_STREQ(floor_->attr->base.name, "M2T grey->Mt000.bmp");
  ASSERT_NE(floor_->attr->texture, nullptr);
  EXPECT_STREQ(floor_->attr->texture->base.name, "maps/Mt000.bmp");
  EXPECT_FLOAT_EQ(floor_->attr->diffuse.g, 0.5f);
  EXPECT_NE(floor_->flags & SURF_LIT_TEXTURE, 0);
  // Without an orientation the surface keeps its mapping, repeat size included.
  float width = 0, height = 0;
  EXPECT_EQ(attrGetTileSize(floor_->attr, &width, &height) != 0, true);
  EXPECT_EQ(width, 0.5f);
  EXPECT_EQ(height, 0.25f);

  // A given orientation maps the image once over the surface: no repeat size.
  textureOrientation fitted{};
  texOrientDefaultForSurface(&fitted, floor_);
  ASSERT_EQ(m2tMakeName(floor_, &fitted, "maps/Mt001.bmp"), 1);
  EXPECT_STREQ(floor_->attr->base.name, "M2T M2T grey->Mt000.bmp->Mt001.bmp");
  EXPECT_EQ(attrGetTileSize(floor_->attr, &width, &height), 0);
  ASSERT_NE(texOrientOf(floor_), nullptr);
  EXPECT_EQ(texOrientOf(floor_)->flags, TEXORIENT_DEFAULT_FLAGS);

  // A path longer than a texture name is refused, not cut.
  attr *before = floor_->attr;
  const std::string longPath = std::string("maps/").append(130, 'x').append(".bmp");
  messageClearError();
  EXPECT_EQ(m2tMakeName(floor_, nullptr, longPath.c_str()), 0);
  EXPECT_NE(std::string(messageGetLastError()), "");
  EXPECT_EQ(floor_->attr, before);
}

// A floor that carries its own coordinates keeps them when asked: its image
// is mapped through them, and the baked material writes the normalised
// coordinates into the mesh.
class OwnCoordinatesTest : public SolutionTest {};

TEST_F(OwnCoordinatesTest, BakedThroughTheSurfacesOwnCoordinates) {
  entity *e = modelAddPolygon(&model_, nullptr, 4, 0, 1, 1.0f, grey_, walls_);
  ASSERT_NE(e, nullptr);
  // Coordinates 2 .. 4 along x, mirrored along y.
  const vec3 corners[4] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  const float uvs[4][3] = {{2, 1, 0}, {4, 1, 0}, {4, 0, 0}, {2, 0, 0}};
  for (int i = 0; i < 4; ++i) modelSetPolygonVertex(e, i, &corners[i], nullptr, uvs[i]);
  ASSERT_EQ(modelFinishPolygon(e, 0, 0), 1);
  ASSERT_EQ(build(), 1);
  solSurface *s = surfaces().at(0);
  ASSERT_NE(s->flags & SURF_UVS, 0);
  light *bulb = addBulb(kBulb, kFlux);
  ASSERT_EQ(solIterate(), 1);
  solLightSetFlag100(bulb, 1);

  m2tSettings settings;
  m2tInitSettings(&settings);
  settings.output = keep;
  settings.ignoreOwnCoordinates = 0;
  settings.artificialLights = 1;
  settings.width = settings.height = 4;
  settings.autoSize = 1;
  m2tSurfaceLink list{s, nullptr};
  list.next = &list;
  received.clear();
  ASSERT_EQ(m2tBakePerSurface(&settings, &list), 1);
  ASSERT_EQ(received.size(), 1u);
  const Received &r = received[0];
  // Normalised to 0 .. 1 over a 4 x 4 extent: 40 texels a side at 10 a unit.
  EXPECT_EQ(r.width, 40);
  EXPECT_EQ(r.height, 40);
  for (uint8_t c : r.coverage) ASSERT_EQ(c, M2T_BAKED);
  // v runs against y: the texel row 0 (v near 0) lies at y near 4.
  int expected = 0;
  {
    color c{floorRadiance(0.05f, 3.95f), floorRadiance(0.05f, 3.95f), floorRadiance(0.05f, 3.95f)};
    float out[3];
    displayColorMappingBegin();
    displayMapColor(out, &c);
    displayColorMappingEnd();
    expected = static_cast<int>(out[0] * 65535.0f);
  }
  EXPECT_NEAR(channelAt(r, 0, 0, 0), expected, 257);

  textureOrientation own{};
  own.flags = TEXORIENT_PER_VERTEX;
  ASSERT_EQ(m2tMakeName(s, &own, "own.bmp"), 1);
  // u' = (u - 2) / 2 = x / 4 and v' = v = 1 - y / 4 at every corner.
  for (const elementVertex *v : s->patches->root->corners) {
    if (!v) continue;
    const vec3 *uv = vertexTexCoordPart(v);
    ASSERT_NE(uv, nullptr);
    EXPECT_NEAR(uv->x, v->position.x / 4, 1e-5f);
    EXPECT_NEAR(uv->y, 1 - v->position.y / 4, 1e-5f);
  }
  EXPECT_EQ(texOrientOf(s)->flags & TEXORIENT_KIND_MASK, TEXORIENT_PER_VERTEX);
}
