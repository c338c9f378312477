// Baking settings and images: defaults, sizes, memory limits, edge fill
// and the surface walk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "m2t_private.h"
#include "qvmessage.h"

namespace {

struct Texel {
  uint16_t r, g, b, a;
};

Texel texelAt(const m2tImage *image, int x, int y) {
  Texel t{};
  m2tGetTexel(image, x, y, &t.r, &t.g, &t.b, &t.a);
  return t;
}

// Coverage holds one byte per texel, row after row. The cast comes before the multiplication so
// that the index is computed in size_t.
uint8_t coverageAt(const m2tImage *image, int x, int y) {
  return image->coverage[static_cast<size_t>(y) * image->width + x];
}

// Stands in for a real bake of one texel. Colour and coverage are set together because the edge
// fill picks its source texels by coverage, not by colour. Nothing checks the range, so x and y
// must lie inside the image.
void bake(m2tImage *image, int x, int y, uint16_t red) {
  uint16_t *t = image->texels + (static_cast<size_t>(y) * image->width + x) * 4;
  t[0] = red, t[1] = 0, t[2] = 0, t[3] = 65535;
  image->coverage[static_cast<size_t>(y) * image->width + x] = M2T_BAKED;
}

}  // namespace

TEST(M2tSettings, DefaultsGiveOneBlackTransparentImageOf128PerSurface) {
  m2tSettings s;
  // Filled with a nonzero pattern first, so a field that m2tInitSettings forgets shows up as
  // garbage instead of passing as a lucky zero.
  std::memset(&s, 0x5a, sizeof s);
  ASSERT_EQ(m2tInitSettings(&s), &s);
  int w = 0, h = 0;
  m2tImageSize(&s, nullptr, &w, &h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 128);
  EXPECT_EQ(s.samplesPerSide, 1);
  EXPECT_EQ(s.edgeFill, 0);
  EXPECT_EQ(s.surfaceSource, 1);
  EXPECT_EQ(s.inward, 1);
  EXPECT_EQ(s.output, nullptr);
  EXPECT_EQ(s.occluders, nullptr);
  EXPECT_FLOAT_EQ(s.polarRange, 3.14159274f);
  EXPECT_EQ(m2tBackground(&s), 0u);  // black, alpha 0
}

TEST(M2tSettings, AutomaticSizesFromTheMappingsExtents) {
  struct Case {
    const char *name;
    float lengthA, lengthB;
    int autoSize, pow;
    int width, height;
  };
  // Each side is worked out on its own at ten texels a unit: 12.34 gives 123.4, cut to 123, while
  // 0.05 gives 0.5 and is raised to 2. Powers of two round upward, since 300 is nearer to 256 yet
  // becomes 512.
  const Case cases[] = {
      {"thin side raised to 2", 0.05f, 3.0f, 1, 0, 2, 30},
      {"wide side limited to 1024", 500.0f, 12.34f, 1, 0, 1024, 123},
      {"300 becomes 512, 25.6 becomes 256", 30.0f, 25.6f, 1, 1, 512, 256},
      {"a power of two stays", 25.6f, 0.01f, 1, 1, 256, 2},
      {"fixed size without automatic size", 500.0f, 500.0f, 0, 1, 64, 32},
      {"not a number becomes the smallest side", std::nanf(""), 1.0f, 1, 0, 2, 10},
  };
  for (const Case &c : cases) {
    m2tSettings s;
    m2tInitSettings(&s);
    // Two different sides, so that swapped width and height would fail the fixed-size case. The
    // other cases must replace both values.
    s.width = 64, s.height = 32;
    s.autoSize = c.autoSize, s.powerOfTwo = c.pow;
    textureOrientation mapping{};
    mapping.lengthA = c.lengthA, mapping.lengthB = c.lengthB;
    int w = 0, h = 0;
    m2tImageSize(&s, &mapping, &w, &h);
    EXPECT_EQ(w, c.width) << c.name;
    EXPECT_EQ(h, c.height) << c.name;
  }
}

TEST(M2tImage, CreationFillsAndBoundsItsSides) {
  color grey{0.5f, 0.25f, 1.0f};
  m2tImage *image = m2tImageCreate(0, -3, m2tPackColor(&grey, 0.0f));
  ASSERT_NE(image, nullptr);
  int w = 0, h = 0;
  m2tGetSize(image, &w, &h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  Texel t = texelAt(image, 0, 0);
  EXPECT_EQ(t.r, 32767);  // 0.5 x 65535 truncated
  EXPECT_EQ(t.g, 16383);
  EXPECT_EQ(t.b, 65535);
  EXPECT_EQ(t.a, 0);
  EXPECT_EQ(coverageAt(image, 0, 0), M2T_EMPTY);
  m2tImageFree(image);

  // Sides beyond the bound are refused with a message, not allocated.
  messageClearError();
  EXPECT_EQ(m2tImageCreate(M2T_MAX_SIDE + 1, 4, 0), nullptr);
  EXPECT_NE(std::string(messageGetLastError()), "");
  // Cleared again so that the second refusal has to set its own message. At 8 bytes a texel, that
  // size would overflow even a 64-bit byte count.
  messageClearError();
  EXPECT_EQ(m2tImageCreate(2000000000, 2000000000, 0), nullptr);
  EXPECT_NE(std::string(messageGetLastError()), "");
}

// In the first level, an empty texel between two baked ones takes their
// mean; its right-hand neighbour waits for the second level, so the fill
// grows one ring a level and stops after five.
TEST(M2tImage, EdgeFillGrowsRingByRing) {
  m2tImage *image = m2tImageCreate(10, 3, 0);
  ASSERT_NE(image, nullptr);
  // The reds sum to an odd number, so their mean of 150.5 shows that the average is truncated.
  bake(image, 0, 0, 100);
  bake(image, 0, 2, 201);
  m2tFillEdges(image);
  struct Case {
    int x, y;
    uint8_t coverage;
    int red;  // -1: not checked
  };
  // A filled texel's coverage is its level plus one, so column 1 holds 2 and column 5, the fifth
  // and last ring, holds 6. Texel (2, 1) averages the three texels of column 1: (100 + 150 + 201)
  // / 3 gives 150.
  const Case cases[] = {
      {0, 0, M2T_BAKED, 100}, {0, 2, M2T_BAKED, 201},
      {0, 1, 2, 150},  // (100 + 201) / 2 truncated
      {1, 1, 2, 150},  // also touches both baked texels
      {1, 0, 2, 100}, {1, 2, 2, 201},
      {2, 1, 3, 150}, {5, 1, 6, -1},
      {6, 0, M2T_EMPTY, 0}, {9, 2, M2T_EMPTY, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(coverageAt(image, c.x, c.y), c.coverage) << c.x << "," << c.y;
    if (c.red >= 0) {
      EXPECT_EQ(texelAt(image, c.x, c.y).r, c.red) << c.x << "," << c.y;
    }
  }
  m2tImageFree(image);
}

TEST(M2tImage, AverageTakesOnlyNeighboursOfTheLevel) {
  m2tImage *image = m2tImageCreate(3, 1, 0);
  ASSERT_NE(image, nullptr);
  bake(image, 0, 0, 1000);
  // The order of these calls matters: texel 2 touches only texel 1, which is still empty here.
  EXPECT_EQ(m2tAverageNeighbours(image, 2, 0, 1), 0);  // no neighbour of level 1 or baked
  EXPECT_EQ(m2tAverageNeighbours(image, 1, 0, 1), 1);
  EXPECT_EQ(texelAt(image, 1, 0).a, 65535);
  EXPECT_EQ(m2tAverageNeighbours(image, 2, 0, 1), 0);  // filled in the same level
  // Texel 1 got coverage 2 in level 1, so it becomes a source only from level 2 on.
  EXPECT_EQ(m2tAverageNeighbours(image, 2, 0, 2), 1);
  EXPECT_EQ(coverageAt(image, 2, 0), 3);
  EXPECT_EQ(texelAt(image, 2, 0).r, 1000);
  m2tImageFree(image);
}

TEST(M2tWalk, RingsOfLinks) {
  solSurface a{}, b{}, c{};
  m2tSettings s;
  m2tInitSettings(&s);
  m2tSurfaceLink self{&a, nullptr};
  self.next = &self;
  // Declared back to front so that each link can point to one that already exists; the ring is
  // closed afterwards.
  m2tSurfaceLink l3{&c, nullptr}, l2{&b, &l3}, l1{&a, &l2};
  l3.next = &l1;
  m2tSurfaceLink open2{&b, nullptr}, open1{&a, &open2};
  struct Case {
    const char *name;
    m2tSurfaceLink *list;
    std::vector<solSurface *> expected;
  };
  const Case cases[] = {
      {"empty", nullptr, {}},
      {"a link to itself", &self, {&a}},
      {"three in a ring", &l1, {&a, &b, &c}},
      {"started inside the ring", &l2, {&b, &c, &a}},
      {"an open chain", &open1, {&a, &b}},
  };
  for (const Case &c : cases) {
    m2tIter iter;
    m2tIterInit(&iter, &s, c.list);
    std::vector<solSurface *> got;
    while (solSurface *x = m2tIterNext(&iter)) {
      got.push_back(x);
      // Ends the test if a walk never stops, instead of looping forever.
      ASSERT_LT(got.size(), 10u) << c.name;
    }
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(m2tIterNext(&iter), nullptr) << c.name << ": stays done";
  }
  // Only b carries the flag, so the ring from l1 must be followed past its first link to find it,
  // while the self-link reaches a alone.
  b.flags = SURF_UVS;
  EXPECT_EQ(m2tHasVertexUVs(&l1), 1);
  EXPECT_EQ(m2tHasVertexUVs(&self), 0);
  EXPECT_EQ(m2tHasVertexUVs(nullptr), 0);
}
