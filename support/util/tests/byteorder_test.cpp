// Record swaps: each is its own inverse and reverses exactly its fields.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "byteorder.h"

namespace {

// A run of equal-width values filling bytes `first` to `last`, swapped one by one: {2, 0, 3} is
// two 2-byte values, at 0 and at 2.
struct Field {
  int width;
  int first;
  int last;  // inclusive
};

// Bytes that no field covers must come through unchanged. SolHeader leaves out 84 to 95, the text
// that HeaderTextStays checks, and PointLight leaves out 42 to 47.
struct Case {
  const char *name;
  void (*swap)(void *);
  int size;
  std::vector<Field> fields;
};

// Each run must hold a whole number of values, since the loop that builds the expected bytes drops
// a remainder without a word. {8, 48, 119} is 72 bytes, so nine 8-byte values.
const Case kCases[] = {
    {"SolHeader", swapSolHeader, 108, {{2, 0, 3}, {4, 4, 83}, {4, 96, 107}}},
    {"SolHeaderOld", swapSolHeaderOld, 72, {{2, 0, 1}, {4, 4, 51}}},
    {"SunRecord", swapSunRecord, 8, {{4, 0, 3}, {2, 4, 5}}},
    {"SunRecordOld", swapSunRecordOld, 28, {{4, 0, 23}, {2, 24, 25}}},
    {"SkyRecord", swapSkyRecord, 2, {{2, 0, 1}}},
    {"SkyRecordOld", swapSkyRecordOld, 248, {{2, 0, 1}, {2, 240, 241}}},
    {"FourPoint", swapFourPointRecord, 66, {{2, 0, 1}, {4, 4, 63}, {2, 64, 65}}},
    {"DirLight", swapDirLightRecord, 48, {{4, 0, 43}, {2, 44, 45}}},
    {"DirLightV6", swapDirLightRecordV6, 48, {{4, 0, 43}, {2, 44, 45}}},
    {"DirLightV2", swapDirLightRecordV2, 44, {{4, 0, 43}}},
    {"PointLight", swapPointLightRecord, 120, {{4, 0, 39}, {2, 40, 41}, {8, 48, 119}}},
    {"PointLightV7", swapPointLightRecordV7, 48, {{4, 0, 43}, {2, 44, 45}}},
    {"PointLightV6", swapPointLightRecordV6, 48, {{4, 0, 43}, {2, 44, 45}}},
    {"PointLightV2", swapPointLightRecordV2, 44, {{4, 0, 43}}},
    {"SpotLightV7", swapSpotLightRecordV7, 68, {{4, 0, 63}, {2, 64, 65}}},
    {"SpotLightV6", swapSpotLightRecordV6, 76, {{4, 0, 71}, {2, 72, 73}}},
    {"SpotLightV2", swapSpotLightRecordV2, 72, {{4, 0, 71}}},
    {"LinearLight", swapLinearLightRecord, 128, {{4, 0, 51}, {2, 52, 53}, {8, 56, 127}}},
    {"AreaLight", swapAreaLightRecord, 152, {{2, 0, 1}, {4, 4, 75}, {2, 76, 77}, {8, 80, 151}}},
    {"AreaLightV7", swapAreaLightRecordV7, 84, {{2, 0, 1}, {4, 4, 79}, {2, 80, 81}}},
    {"AreaLightV6", swapAreaLightRecordV6, 88, {{2, 0, 1}, {4, 4, 83}, {2, 84, 85}}},
    {"AreaLightV2", swapAreaLightRecordV2, 84, {{2, 0, 1}, {4, 4, 83}}},
    {"GLLight", swapGLLightRecord, 60, {{2, 0, 3}, {4, 4, 59}}},
    {"SolVertex", swapSolVertex, 24, {{4, 0, 23}}},
    {"SolVertexV6", swapSolVertexV6, 36, {{4, 0, 35}}},
    {"SolVertexV5", swapSolVertexV5, 24, {{4, 0, 23}}},
    {"SolTopVertex", swapSolTopVertex, 12, {{4, 0, 11}}},
    {"SolTopVertexV6", swapSolTopVertexV6, 24, {{4, 0, 23}}},
    {"SolTopVertexV5", swapSolTopVertexV5, 12, {{4, 0, 11}}},
    {"SolSurface16", swapSolSurface16, 32, {{2, 0, 1}, {4, 4, 19}, {2, 20, 29}}},
    {"SolPatch16", swapSolPatch16, 16, {{2, 0, 7}, {4, 8, 11}, {2, 12, 13}}},
    {"SolLeaf16", swapSolLeaf16, 28, {{2, 0, 15}, {4, 16, 27}}},
    {"SolLeaf16Alt", swapSolLeaf16Alt, 28, {{2, 0, 15}, {4, 16, 27}}},
    {"SolSurface32", swapSolSurface32, 40, {{2, 0, 1}, {4, 4, 39}}},
    {"SolPatch32", swapSolPatch32, 24, {{4, 0, 23}}},
    {"SolLeaf32", swapSolLeaf32, 44, {{4, 0, 43}}},
};

TEST(ByteOrder, RecordSwapsReverseExactlyTheirFields) {
  for (const Case &c : kCases) {
    // A guard band after the record shows that nothing beyond it is touched.
    std::vector<unsigned char> record(c.size + 16);
    // As 7 is odd, a value comes back only 256 bytes later. The bytes of one field therefore all
    // differ, and a missed or misplaced swap always shows.
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<unsigned char>(i * 7 + 1);
    std::vector<unsigned char> expected = record;
    // For {2, 0, 3} the inner loop reverses the pairs at 0 and 2, then stops at 4 because 4 + 1 is
    // beyond 3.
    for (const Field &f : c.fields)
      for (int at = f.first; at + f.width - 1 <= f.last; at += f.width)
        std::reverse(expected.begin() + at, expected.begin() + at + f.width);
    std::vector<unsigned char> swapped = record;
    c.swap(swapped.data());
    // Whole buffers are compared, so the fields, the gaps between them and the guard band are
    // checked at once.
    EXPECT_EQ(swapped, expected) << c.name;
    c.swap(swapped.data());
    EXPECT_EQ(swapped, record) << c.name << " twice";
  }
}

TEST(ByteOrder, HeaderTextStays) {
  unsigned char header[108] = {};
  // The text is exactly 12 characters and is copied without its terminator, so it fills 84 to 95
  // up to the next swapped field at 96.
  std::memcpy(header + 84, "4.10 build42", 12);
  swapSolHeader(header);
  EXPECT_EQ(std::memcmp(header + 84, "4.10 build42", 12), 0);
}

TEST(ByteOrder, SingleFieldsAndBufferHelpers) {
  unsigned char a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  unsigned char b[12];
  std::memcpy(b, a, 12);
  // Both helpers must reverse the same three 4-byte groups: 1 2 3 4 becomes 4 3 2 1, and 9 10 11
  // 12 ends in 9.
  swapLong3(a);
  swapFloat3(b);
  EXPECT_EQ(std::memcmp(a, b, 12), 0);
  EXPECT_EQ(a[0], 4);
  EXPECT_EQ(a[11], 9);

  unsigned char buf[8];
  be::putF32(buf, 1.0f);
  // 1.0f has the bits 0x3f800000, and the most significant byte comes first whatever the host's
  // order.
  EXPECT_EQ(buf[0], 0x3f);
  EXPECT_EQ(buf[1], 0x80);
  EXPECT_EQ(be::getF32(buf), 1.0f);
  be::putF64(buf, -2.5);
  EXPECT_EQ(be::getF64(buf), -2.5);
  be::putI16(buf, -2);
  EXPECT_EQ(be::getI16(buf), -2);
  uint16_t s = 0x1234;
  swapShort(&s);
  EXPECT_EQ(s, 0x3412);
  double d = 1.0;
  // Only the round trip is checked: between the two calls the bytes need not form a meaningful
  // number.
  swapDouble(&d);
  swapDouble(&d);
  EXPECT_EQ(d, 1.0);
}

}  // namespace
