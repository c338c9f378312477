// Textures on solution surfaces: the surface's orientation, its record in
// solution files, and the texture of its material at a point.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "attrtable.h"
#include "mesh_fixtures.h"
#include "texelgrid.h"
#include "texorientstore.h"
#include "texsurface.h"
#include "texture_fixtures.h"
#include "texturetable.h"

namespace {

using meshfix::sameColor;
using meshfix::sameVec;
using texfix::FakeImage;

// (0, 0) red, (1, 0) green, (0, 1) blue, (1, 1) white.
const uint32_t kChecker[2][2] = {{TEXEL_PACK(255, 0, 0, 255), TEXEL_PACK(0, 255, 0, 255)},
                                 {TEXEL_PACK(0, 0, 255, 255), TEXEL_PACK(255, 255, 255, 255)}};

// Big-endian bytes of the old 36-byte and current 40-byte records.
void putBigEndian(std::vector<unsigned char> &out, uint32_t bits, int bytes) {
  // The highest byte goes first: 0x0209 written as two bytes gives 02 and then 09.
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}
void putFloat(std::vector<unsigned char> &out, float value) {
  uint32_t bits;
  // Copying the bits keeps the exact float pattern, where a cast would convert the value to an
  // integer.
  std::memcpy(&bits, &value, 4);
  putBigEndian(out, bits, 4);
}

FILE *streamOfBytes(const std::vector<unsigned char> &bytes) {
  FILE *f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Without the rewind a reader would start at the end of the data. The caller closes the stream.
  std::rewind(f);
  return f;
}

class TexSurfaceTest : public texfix::TextureTest {
 protected:
  void SetUp() override {
    // The fixture's base is set up first and torn down last; TearDown releases the rest in the
    // reverse order of this function.
    TextureTest::SetUp();
    vertexPoolsInit();
    meshPoolsBegin();
    vertexRefsBegin();
    texOrientInit();
    textureTableInit(&table_);
    material_.diffuse = meshfix::grey(0.5f);
    material_.textureScale = 1.0f;
  }
  void TearDown() override {
    textureTableFree(&table_);
    texOrientFree();
    vertexRefsEnd();
    meshPoolsEnd();
    vertexPoolsEnd();
    // Both versions are process-wide, so they are put back here; otherwise a test that reads old
    // records would change how the next one reads.
    attrSetReadVersion(8);
    texOrientSetSolutionVersion(11);
    TextureTest::TearDown();
  }
  texture *checker() {
    FakeImage image;
    image.width = image.height = 2;
    // Rows come first in the table, so the texel at (x, y) is kChecker[y][x].
    image.texel = [](int x, int y) { return kChecker[y][x]; };
    return textureNew(addImage("checker.rgb", image).c_str(), &table_, 0, 0);
  }
  // The floor (0, 0)-(2, 2) facing up as two patches, with the material.
  solSurface *floor(uint16_t flags = 0) {
    vec3 up{0, 0, 1};
    solSurface *s = surfCreate(&up, 0.0f, &material_, nullptr);
    s->flags = flags;
    // Each vertex takes its own x and y as texture coordinates, which makes them run from 0 to 2
    // over the floor.
    auto at = [](float x, float y) {
      vec3 p{x, y, 0}, uvw{x, y, 0};
      return vertexNew(&p, nullptr, &uvw);
    };
    // The first patch covers x from 0 to 1 and the second x from 1 to 2, both with y from 0 to 2.
    // They touch at x = 1 but have vertices of their own there.
    patchCreate(s, at(0, 0), at(1, 0), at(1, 2), at(0, 2), 1.0f);
    patchCreate(s, at(1, 0), at(2, 0), at(2, 2), at(1, 2), 1.0f);
    surfPrepareGeometry(s);
    return s;
  }
  // The colour at (x, y) mixed into the material's grey.
  int colourAt(const solSurface *s, float x, float y, color *out, vec2 *uv = nullptr) {
    *out = material_.diffuse;
    vec3 point{x, y, 0};
    vec2 scratch{};
    // Starting from -1 shows that the lookup itself writes alpha, even when it finds no texture;
    // the checker's texels are opaque, so 1 is right in both cases.
    float alpha = -1;
    int found = textureColorAt(s, &point, 0.0f, 0, out, uv ? uv : &scratch, &alpha);
    EXPECT_EQ(alpha, 1.0f);
    return found;
  }
  textureTable table_;
  attr material_{};
};

TEST_F(TexSurfaceTest, MaterialWithoutTextureLeavesTheColour) {
  solSurface *s = floor();
  color out;
  EXPECT_EQ(colourAt(s, 0.5f, 0.5f, &out), 0);
  EXPECT_TRUE(sameColor(out, material_.diffuse));
  // The lookup returns before asking for an orientation, so it takes no record from the pool for a
  // plain material.
  EXPECT_EQ(texOrientOf(s), nullptr) << "an untextured surface gets no orientation";
  EXPECT_EQ(colourAt(nullptr, 0.5f, 0.5f, &out), 0);
  vec3 point{0.5f, 0.5f, 0};
  EXPECT_EQ(textureTexelAt(s, &point, 0.0f, &out, nullptr, nullptr), 0);
}

TEST_F(TexSurfaceTest, ReplacingTextureOfScaleOneGivesTheTexelExactly) {
  material_.texture = checker();
  material_.flags = ATTR_TEXTURE_REPLACES;
  solSurface *s = floor();
  struct Case {
    float x, y;
    color texel;
  } cases[] = {
      // The default orientation fits the floor's extent onto the texture.
      {0.5f, 0.5f, {1, 0, 0}},
      {1.5f, 0.5f, {0, 1, 0}},
      {0.5f, 1.5f, {0, 0, 1}},
      {1.5f, 1.5f, {1, 1, 1}},
  };
  // The floor's 0 to 2 becomes 0 to 1, so the point (0.5, 0.5) maps to uv (0.25, 0.25). That is
  // the centre of a texel in a 2 by 2 image, and the four points each meet one texel without a
  // share of its neighbours.
  for (const Case &c : cases) {
    color out;
    vec2 uv;
    ASSERT_EQ(colourAt(s, c.x, c.y, &out, &uv), 1) << c.x << ", " << c.y;
    EXPECT_TRUE(colorEqual(&out, &c.texel)) << c.x << ", " << c.y;
    EXPECT_NEAR(uv.x, c.x / 2, 1e-6f);
    vec3 point{c.x, c.y, 0};
    color texel;
    float alpha;
    ASSERT_EQ(textureTexelAt(s, &point, 0.0f, &texel, &uv, &alpha), 1);
    EXPECT_TRUE(colorEqual(&texel, &c.texel));
  }
  // Modulation multiplies the material colour instead.
  material_.flags = ATTR_TEXTURE_MODULATES;
  color out;
  ASSERT_EQ(colourAt(s, 1.5f, 0.5f, &out), 1);
  // The grey of 0.5 times the green texel (0, 1, 0) gives (0, 0.5, 0).
  EXPECT_TRUE(sameColor(out, {0, 0.5f, 0}));
}

TEST_F(TexSurfaceTest, ClampedOrientationHasNoTextureOutsideZeroToOne) {
  material_.texture = checker();
  material_.flags = ATTR_TEXTURE_REPLACES;
  solSurface *s = floor();
  textureOrientation clamped;
  // The three points span a unit square, so uv equals the floor's x and y. The floor reaches to 2,
  // which leaves part of it outside the texture.
  vec3 v0{0, 0, 0}, v1{1, 0, 0}, v2{0, 1, 0};
  // Each axis has its own wrap mode, shifted to its place in the flags.
  uint16_t flags = TEXORIENT_CLAMP << TEXORIENT_U_WRAP_SHIFT | TEXORIENT_CLAMP << TEXORIENT_V_WRAP_SHIFT;
  ASSERT_NE(texOrientAttach(s, texOrientSet(&clamped, s, flags, &v0, &v1, &v2)), nullptr);
  struct Case {
    float x, y;
    int found;
  } cases[] = {
      {0.75f, 0.25f, 1}, {1.0f, 1.0f, 1}, {1.5f, 0.5f, 0}, {0.5f, 1.25f, 0}, {0.5f, -0.25f, 0},
  };
  // The edge itself still has texture, as (1, 1) shows. Past it, u = 1.5, v = 1.25 and v = -0.25
  // find none, and the material's colour must stay.
  for (const Case &c : cases) {
    color out;
    EXPECT_EQ(colourAt(s, c.x, c.y, &out), c.found) << c.x << ", " << c.y;
    if (!c.found) {
      EXPECT_TRUE(sameColor(out, material_.diffuse)) << c.x << ", " << c.y;
    }
  }
}

TEST_F(TexSurfaceTest, DefaultOrientationIsBuiltAndAttachedOnce) {
  solSurface *s = floor();
  // Creating a surface attaches nothing; the record appears on the first request.
  EXPECT_EQ(texOrientOf(s), nullptr);
  textureOrientation *first = texOrientOfSurface(s);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(texOrientOf(s), first);
  EXPECT_TRUE(s->flags & SURF_HAS_ORIENT);
  EXPECT_EQ(first->flags, TEXORIENT_DEFAULT_FLAGS);
  // Unchanged use of the pool shows that the second call took no further record.
  size_t memory = texOrientMemoryUsed();
  first->v1 = {5, 0, 0};  // a later call must not rebuild it
  EXPECT_EQ(texOrientOfSurface(s), first);
  EXPECT_EQ(first->v1.x, 5.0f);
  EXPECT_EQ(texOrientMemoryUsed(), memory);

  // The floor's extent maps exactly onto 0 .. 1.
  textureOrientation fresh;
  texOrientDefaultForSurface(&fresh, s);
  // The corner (2, 2) must give uv (1, 1), and (2, 0) must give (1, 0).
  for (auto [corner, expected] : {std::pair{vec3{0, 0, 0}, vec2{0, 0}}, {vec3{2, 2, 0}, vec2{1, 1}},
                                  {vec3{2, 0, 0}, vec2{1, 0}}}) {
    vec2 uv;
    ASSERT_EQ(texOrientCoords(&corner, &uv, &fresh, nullptr, nullptr, nullptr), 1);
    EXPECT_NEAR(uv.x, expected.x, 1e-6f);
    EXPECT_NEAR(uv.y, expected.y, 1e-6f);
  }
  // With SURF_UVS the default takes the coordinates of the vertices instead of a planar fit.
  texOrientDefaultForSurface(&fresh, floor(SURF_UVS));
  EXPECT_EQ(fresh.flags, TEXORIENT_PER_VERTEX);

  texOrientDetach(s);
  EXPECT_EQ(texOrientOf(s), nullptr);
}

TEST_F(TexSurfaceTest, OrientationIsFittedOverEveryPatchOfTheSurface) {
  solSurface *s = floor();
  textureOrientation record;
  vec3 v0{0, 0, 0}, v1{1, 0, 0}, v2{0, 1, 0};
  ASSERT_EQ(texOrientSet(&record, s, TEXORIENT_DEFAULT_FLAGS, &v0, &v1, &v2), &record);
  // This corner belongs to the second patch only. Fitted over both patches, x = 2 gives u = 1;
  // fitted over the first alone, whose x ends at 1, it would give 2.
  vec3 far{2, 2, 0};
  vec2 uv;
  texOrientCoords(&far, &uv, &record, nullptr, nullptr, nullptr);
  EXPECT_NEAR(uv.x, 1.0f, 1e-6f);
  EXPECT_NEAR(uv.y, 1.0f, 1e-6f);
  EXPECT_TRUE(sameVec(record.v1, v1)) << "the stored points stay";
  // A null record is answered with null, even though the surface and points are valid.
  EXPECT_EQ(texOrientSet(nullptr, s, 0, &v0, &v1, &v2), nullptr);
}

TEST_F(TexSurfaceTest, RecordRoundTripsThroughSolutionFiles) {
  solSurface *written = floor();
  textureOrientation record;
  vec3 v0{0.5f, 0, 0}, v1{1.5f, 0, 0}, v2{0.5f, 2, 0};
  texOrientAttach(written, texOrientSet(&record, written, 0x0209, &v0, &v1, &v2));
  FILE *f = std::tmpfile();
  ASSERT_EQ(texOrientWrite(f, written), 1);
  // Two bytes of flags, two zero bytes and nine floats of four bytes make 40.
  EXPECT_EQ(std::ftell(f), 40);
  std::rewind(f);
  std::vector<unsigned char> bytes(40);
  ASSERT_EQ(std::fread(bytes.data(), 1, 40, f), 40u);
  std::vector<unsigned char> expected;
  putBigEndian(expected, 0x0209, 2);
  putBigEndian(expected, 0, 2);
  for (vec3 v : {v0, v1, v2})
    for (float x : {v.x, v.y, v.z}) putFloat(expected, x);
  EXPECT_EQ(bytes, expected);

  std::rewind(f);
  // The flag must be set before reading: without it texOrientRead returns 1 and leaves the stream
  // alone.
  solSurface *read = floor(SURF_HAS_ORIENT);
  ASSERT_EQ(texOrientRead(f, read), 1);
  std::fclose(f);
  textureOrientation *got = texOrientOf(read);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->flags, 0x0209);
  EXPECT_TRUE(sameVec(got->v2, v2));
  // The file holds only the flags and three points. The frame is worked out again after reading,
  // and it matches because both floors have the same geometry.
  EXPECT_TRUE(sameVec(got->a, written->orientation->a)) << "the frame is derived";
}

TEST_F(TexSurfaceTest, WritingAndReadingFollowTheSurfaceFlag) {
  FILE *f = std::tmpfile();
  solSurface *plain = floor();
  EXPECT_EQ(texOrientWrite(f, plain), 1);
  solSurface *lost = floor(SURF_HAS_ORIENT);  // flagged, but no record
  EXPECT_EQ(texOrientWrite(f, lost), 1);
  // Clearing the flag keeps the file consistent, since a reader expects a record wherever the flag
  // is set.
  EXPECT_FALSE(lost->flags & SURF_HAS_ORIENT);
  EXPECT_EQ(std::ftell(f), 0) << "nothing written";
  // Without the flag there is nothing to read, so even an empty stream is a success.
  EXPECT_EQ(texOrientRead(f, plain), 1);
  EXPECT_EQ(texOrientOf(plain), nullptr);
  solSurface *flagged = floor(SURF_HAS_ORIENT);
  EXPECT_EQ(texOrientRead(f, flagged), 0) << "short read";
  std::fclose(f);
}

TEST_F(TexSurfaceTest, OldRecordsGetTheirThirdPointFromTheNormal) {
  std::vector<unsigned char> bytes;
  putBigEndian(bytes, 0x0001, 2);
  putBigEndian(bytes, 0, 2);
  // Two full points are followed by two more floats, so the record has 2 + 2 + 8 * 4 = 36 bytes.
  // The two sevens do not show up in the expected points.
  for (float x : {1.0f, 1.0f, 0.0f, 3.0f, 1.0f, 0.0f, 7.0f, 7.0f}) putFloat(bytes, x);
  ASSERT_EQ(bytes.size(), 36u);
  FILE *f = streamOfBytes(bytes);
  // The version decides the record size, so it must be set before the read.
  texOrientSetSolutionVersion(8);
  solSurface *s = floor(SURF_HAS_ORIENT);
  ASSERT_EQ(texOrientRead(f, s), 1);
  // The last two floats must be consumed as well, or the next read from the file would start too
  // early.
  EXPECT_EQ(std::ftell(f), 36);
  std::fclose(f);
  textureOrientation *got = texOrientOf(s);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->flags, 0x0001 | TEXORIENT_DEFAULT_FLAGS);
  EXPECT_TRUE(sameVec(got->v0, {1, 1, 0}));
  EXPECT_TRUE(sameVec(got->v1, {3, 1, 0}));
  // With N = (0, 0, 1) and v1 - v0 = (2, 0, 0), the cross product is (0, 2, 0), which added to (1,
  // 1, 0) gives (1, 3, 0).
  EXPECT_TRUE(sameVec(got->v2, {1, 3, 0}));  // v0 + N x (v1 - v0)
}

TEST_F(TexSurfaceTest, AttributeTablesBeforeVersionSevenLoseTheirTileSize) {
  struct Case {
    int attrVersion;
    // 0x0878 is 0x0078 with the bit 0x0800 added, and that bit alone saves the tile size under
    // attribute version 6.
    uint16_t recordFlags;
    bool tileSizeKept;
  } cases[] = {
      {6, 0x0078, false},
      {6, 0x0878, true},
      {7, 0x0078, true},
  };
  for (const Case &c : cases) {
    // Set again for each case, because the case before may have cleared it. The new floor shares
    // this material, so the effect of reading shows here.
    attrSetTileSize(&material_, 2, 3);
    attrSetReadVersion(c.attrVersion);
    std::vector<unsigned char> bytes;
    putBigEndian(bytes, c.recordFlags, 2);
    putBigEndian(bytes, 0, 2);
    for (float x : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) putFloat(bytes, x);
    FILE *f = streamOfBytes(bytes);
    ASSERT_EQ(texOrientRead(f, floor(SURF_HAS_ORIENT)), 1);
    std::fclose(f);
    EXPECT_EQ((material_.flags & ATTR_TILE_SIZE) != 0, c.tileSizeKept)
        << c.attrVersion << " " << c.recordFlags;
  }
}

}  // namespace
