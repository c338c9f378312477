// Where orientations live: the surface pool and its binary record, the
// polygon hash, and the text block of preparation files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "byteorder.h"
#include "texorientstore.h"
#include "texture_fixtures.h"

namespace {

using texfix::streamOf;
using texfix::textOfStream;

// Checks how texture orientations are stored, found again, written and read back. A surface keeps
// a flag word beside a pointer to its record, while a polygon is keyed by its address in a hash
// and keeps only a flag of its own. The text tests go through that hash: one helper stores a
// record and writes its block, the other parses a block from a temporary stream. The hash and text
// fixtures stand on TextureTest, whose recording handler answers the question raised when a block
// is missing.
textureOrientation planar(vec3 v0, vec3 v1, vec3 v2, uint16_t flags = 0x28) {
  textureOrientation r{};
  r.flags = flags;
  r.v0 = v0;
  r.v1 = v1;
  r.v2 = v2;
  return r;
}

// ---- Surface store ----

TEST(TexOrientSurface, AttachCopiesIntoAPooledRecordAndDetachReturnsIt) {
  texOrientInit();
  uint16_t flags = 0;
  textureOrientation *slot = nullptr;
  textureOrientation mine = planar({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
  // The slot starts out null, so this first call has to supply a record. Its address differs from
  // the caller's, which is why the later change to mine stays unseen until it is attached again.
  textureOrientation *kept = texOrientAttachSlot(&flags, &slot, &mine);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept, slot);
  EXPECT_NE(kept, &mine);
  EXPECT_EQ(flags, TEXORIENT_SURFACE_HAS);
  EXPECT_EQ(slot->v1.y, 5.0f);
  EXPECT_GT(texOrientMemoryUsed(), 0u);
  mine.v1.y = 50;
  EXPECT_EQ(texOrientAttachSlot(&flags, &slot, &mine), kept);  // reuses the surface's record
  EXPECT_EQ(slot->v1.y, 50.0f);
  // Detach is given only the slot, so it nulls the pointer but cannot touch the caller's flag
  // word, which still holds TEXORIENT_SURFACE_HAS here.
  texOrientDetachSlot(&slot);
  EXPECT_EQ(slot, nullptr);
  texOrientFree();
}

TEST(TexOrientSurface, RecordIsFortyBytesBigEndianAndReadsBack) {
  textureOrientation r = planar({1, 2, 3}, {4, 5, 6}, {7, 8, 9.5f}, 0x278);
  FILE *f = std::tmpfile();
  ASSERT_EQ(texOrientWriteRecord(f, &r), 1);
  std::string bytes = textOfStream(f);
  // Two bytes of flags, two zero bytes and nine four-byte floats make 40. The floats start at
  // offset 4, so v2.z, the ninth, lies at 4 + 8 * 4 = 36.
  ASSERT_EQ(bytes.size(), 40u);
  auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  EXPECT_EQ(be::getU16(p), 0x278);
  EXPECT_EQ(be::getU16(p + 2), 0);
  EXPECT_EQ(be::getF32(p + 4), 1.0f);
  EXPECT_EQ(be::getF32(p + 36), 9.5f);
  // textOfStream leaves the position at the end of the data, so the stream goes back to the start
  // before the record is parsed.
  std::rewind(f);
  textureOrientation back{};
  // A version 9 record holds all three points, so no normal has to be passed.
  ASSERT_EQ(texOrientReadRecord(f, &back, 9, nullptr), 1);
  EXPECT_EQ(back.flags, 0x278);
  EXPECT_EQ(back.v1.z, 6.0f);
  EXPECT_EQ(back.v2.z, 9.5f);
  EXPECT_EQ(texOrientReadRecord(f, &back, 9, nullptr), 0);  // nothing left
  EXPECT_EQ(back.flags, 0x278);
  std::fclose(f);
}

// A version 8 record is 36 bytes: a four-byte head, two points of 12 bytes each, and 8 bytes that
// are read past. The third point is derived: with p0 at the origin, the normal (0, 0, 1) crossed
// with p1 = (1, 0, 0) gives (0, 1, 0).
TEST(TexOrientSurface, OldRecordsMakeTheThirdPointFromTheNormal) {
  unsigned char bytes[36] = {};
  be::putU16(bytes, 0x200);
  be::putF32(bytes + 16, 1.0f);  // p1 = (1, 0, 0); p0 = origin
  be::putF32(bytes + 28, 123.0f);  // skipped values
  FILE *f = streamOf(std::string(reinterpret_cast<char *>(bytes), sizeof bytes));
  textureOrientation r{};
  vec3 up{0, 0, 1};
  ASSERT_EQ(texOrientReadRecord(f, &r, 8, &up), 1);
  EXPECT_EQ(r.flags, 0x200 | TEXORIENT_DEFAULT_FLAGS);
  EXPECT_EQ(r.v1.x, 1.0f);
  EXPECT_EQ(r.v2.x, 0.0f);
  EXPECT_EQ(r.v2.y, 1.0f);
  EXPECT_EQ(r.v2.z, 0.0f);
  // The two skipped values must be consumed as well, or whatever follows the record would be read
  // 8 bytes too early.
  EXPECT_EQ(std::ftell(f), 36);
  std::fclose(f);
}

// The flag tells a reader to expect a record, so it must not stay set when there is none to write.
// The call still returns 1, because this is a repair and not a failure, and unrelated bits such as
// 0x1 survive.
TEST(TexOrientSurface, FlagWithoutARecordWritesNothingAndIsCleared) {
  FILE *f = std::tmpfile();
  uint16_t flags = TEXORIENT_SURFACE_HAS | 0x1;
  EXPECT_EQ(texOrientWriteSlot(f, &flags, nullptr), 1);
  EXPECT_EQ(flags, 0x1);
  EXPECT_EQ(std::ftell(f), 0);
  textureOrientation r = planar({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(texOrientWriteSlot(f, &flags, &r), 1);  // flag clear: nothing
  EXPECT_EQ(std::ftell(f), 0);
  flags |= TEXORIENT_SURFACE_HAS;
  EXPECT_EQ(texOrientWriteSlot(f, &flags, &r), 1);
  EXPECT_EQ(std::ftell(f), 40);
  std::fclose(f);
}

// ---- Polygon hash ----

class TexOrientHashTest : public texfix::TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    texOrientHashInit(&hash_);
  }
  void TearDown() override {
    texOrientHashFree(&hash_);
    TextureTest::TearDown();
  }
  texOrientHash hash_;
  const vec3 square_[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  // The shape refers to the corners in square_ and does not hold them, so both live in the
  // fixture. The vector (0, 0, 1) stands at right angles to the square.
  texOrientShape shape_{{0, 0, 1}, square_, 4, 0};
};

// One set call has two results: the derived values appear in the caller's record, and a separate
// copy goes into the hash. With points one unit apart on a square of side 2, a.x comes to 1 / 2 =
// 0.5.
TEST_F(TexOrientHashTest, SetDerivesTheCallersCopyAndStoresIt) {
  int polygon = 0;
  textureOrientation r = planar({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, TEXORIENT_DEFAULT_FLAGS);
  texOrientHashSetShape(&hash_, &polygon, &r, &shape_);
  EXPECT_NEAR(r.a.x, 0.5f, 1e-6f);  // fitted over the 2 x 2 square
  textureOrientation *stored = texOrientHashFind(&hash_, &polygon);
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored, &r);
  EXPECT_EQ(stored->a.x, r.a.x);
  r.v1.x = 7;
  texOrientHashSetShape(&hash_, &polygon, &r, &shape_);
  EXPECT_EQ(texOrientHashFind(&hash_, &polygon)->v1.x, 7.0f);
  // A null owner or a null orientation must be tolerated, and the memory figure afterwards shows
  // that the hash still holds more than its buckets.
  texOrientHashSetShape(&hash_, nullptr, &r, &shape_);
  texOrientHashSetShape(&hash_, &polygon, nullptr, &shape_);
  EXPECT_GT(texOrientHashMemoryUsed(&hash_), sizeof hash_.buckets);
  EXPECT_EQ(texOrientHashMemoryUsed(nullptr), 0u);
}

TEST_F(TexOrientHashTest, OwnersSharingABucketAreKeptApart) {
  // Addresses 128 x 123 apart fall in the same bucket; high addresses too.
  static char block[128 * 123 * 2 + 1];
  const void *first = block;
  const void *second = block + 128 * 123;
  // Owners serve only as keys. No object lives at this address, so the hash must not read through
  // it, and its top bit would make a bucket index negative if the arithmetic were signed.
  const void *high = reinterpret_cast<const void *>(uintptr_t(0xffffffff80000000u));
  textureOrientation a = planar({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  textureOrientation b = planar({0, 0, 0}, {0, 1, 0}, {0, 0, 1});
  texOrientHashSetShape(&hash_, first, &a, nullptr);
  texOrientHashSetShape(&hash_, second, &b, nullptr);
  texOrientHashSetShape(&hash_, high, &b, nullptr);
  EXPECT_EQ(texOrientHashFind(&hash_, first)->v1.x, 1.0f);
  EXPECT_EQ(texOrientHashFind(&hash_, second)->v1.y, 1.0f);
  EXPECT_NE(texOrientHashFind(&hash_, high), nullptr);
  // Removing one owner must unlink just its own entry and leave the neighbour in the same bucket
  // reachable.
  texOrientHashRemove(&hash_, second);
  EXPECT_EQ(texOrientHashFind(&hash_, second), nullptr);
  EXPECT_NE(texOrientHashFind(&hash_, first), nullptr);
  texOrientHashRemove(&hash_, second);  // gone already: nothing
}

// A result of 0 has two meanings: the old owner had no entry, or the new owner was null and the
// entry was removed. Only a real change of key gives 1.
TEST_F(TexOrientHashTest, MoveRekeysOrRemoves) {
  int oldPolygon = 0, newPolygon = 0, other = 0;
  textureOrientation r = planar({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  texOrientHashSetShape(&hash_, &oldPolygon, &r, nullptr);
  EXPECT_EQ(texOrientHashMove(&hash_, &oldPolygon, &newPolygon), 1);
  EXPECT_EQ(texOrientHashFind(&hash_, &oldPolygon), nullptr);
  EXPECT_NE(texOrientHashFind(&hash_, &newPolygon), nullptr);
  EXPECT_EQ(texOrientHashMove(&hash_, &other, &oldPolygon), 0);
  EXPECT_EQ(texOrientHashMove(&hash_, &newPolygon, nullptr), 0);
  EXPECT_EQ(texOrientHashFind(&hash_, &newPolygon), nullptr);
}

TEST_F(TexOrientHashTest, OfPolygonStoresTheDefaultOnce) {
  int polygon = 0;
  uint16_t flags = 0x4;
  textureOrientation *r = texOrientHashOfShape(&hash_, &polygon, &shape_, &flags);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(flags, 0x4 | TEXORIENT_POLYGON_MAPPED);
  EXPECT_EQ(r->flags, TEXORIENT_DEFAULT_FLAGS);
  EXPECT_EQ(texOrientHashOfShape(&hash_, &polygon, &shape_, &flags), r);
  // The hash must still answer lookups after being freed, and TearDown frees it a second time.
  texOrientHashFree(&hash_);
  EXPECT_EQ(texOrientHashFind(&hash_, &polygon), nullptr);
}

// ---- Text block ----

class TexOrientTextTest : public TexOrientHashTest {
 protected:
  // The key is the address of a local, so the entry outlives its owner and stays until TearDown.
  // The null shape means the points are stored without fitting them to a polygon.
  std::string blockOf(const textureOrientation &r, const char *prefix) {
    int polygon = 0;
    uint16_t flags = TEXORIENT_POLYGON_MAPPED;
    textureOrientation copy = r;
    texOrientHashSetShape(&hash_, &polygon, &copy, nullptr);
    FILE *f = std::tmpfile();
    EXPECT_EQ(texOrientWriteAsciiFlags(f, &hash_, &polygon, &flags, prefix), 1);
    std::string text = textOfStream(f);
    std::fclose(f);
    return text;
  }
  int readBlock(const std::string &text, textureOrientation *r, int version = 6,
                long *position = nullptr) {
    FILE *f = streamOf(text);
    int result = texOrientReadAsciiVersion(f, r, version);
    if (position) *position = std::ftell(f);
    std::fclose(f);
    return result;
  }
};

// The header takes the prefix and the lines below it one tab more. The trailing "next" checks that
// text after the block does not upset the reader.
TEST_F(TexOrientTextTest, BlockIsWrittenWithThePrefixAndReadsBack) {
  textureOrientation r = planar({0.5f, -1, 2}, {1, 0, 0}, {0, 1, 0.25f}, 0x278);
  std::string text = blockOf(r, "\t\t");
  EXPECT_EQ(text,
            "\t\tTexture Orientation:\n\t\t\tFlags: 0x278\n\t\t\tv0: 0.5 -1 2\n"
            "\t\t\tv1: 1 0 0\n\t\t\tv2: 0 1 0.25\n");
  textureOrientation back{};
  ASSERT_EQ(readBlock(text + "next", &back), 1);
  EXPECT_EQ(back.flags, 0x278);
  EXPECT_EQ(back.v0.y, -1.0f);
  EXPECT_EQ(back.v2.z, 0.25f);
}

// One NaN is enough to replace the whole point, as v1 shows. The spelling tells the cases apart:
// defaults appear as "0.0", while the intact v2 is printed as "0 0 0".
TEST_F(TexOrientTextTest, PerVertexPointsWithNaNAreWrittenAsDefaults) {
  float nan = std::nanf("");
  textureOrientation r = planar({nan, nan, nan}, {nan, 0, 0}, {0, 0, 0}, TEXORIENT_PER_VERTEX);
  std::string text = blockOf(r, "");
  EXPECT_NE(text.find("\tv0: 0.0 0.0 0.0\n\tv1: 1.0 0.0 0.0\n\tv2: 0 0 0\n"), std::string::npos)
      << text;
  textureOrientation back{};
  ASSERT_EQ(readBlock(text, &back), 1);
  EXPECT_EQ(back.v0.x, 0.0f);
  EXPECT_EQ(back.v1.x, 1.0f);
  EXPECT_EQ(back.v2.y, 0.0f);
}

TEST_F(TexOrientTextTest, PolygonWithoutAnEntryLosesItsFlag) {
  int polygon = 0;
  uint16_t flags = TEXORIENT_POLYGON_MAPPED | 0x10;
  FILE *f = std::tmpfile();
  EXPECT_EQ(texOrientWriteAsciiFlags(f, &hash_, &polygon, &flags, ""), 1);
  EXPECT_EQ(flags, 0x10);
  EXPECT_EQ(std::ftell(f), 0);
  EXPECT_EQ(texOrientWriteAsciiFlags(f, &hash_, &polygon, &flags, ""), 1);  // unmapped: nothing
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
}

// Whichever answer is given, the record is marked TEXORIENT_MISSING and the stream returns to
// where it was, so the next parser can read the line that was found instead. The answer decides
// only the return value.
TEST_F(TexOrientTextTest, MissingBlockAsksAndLeavesTheStream) {
  for (auto answer : {QvFeedbackHandler::GoOn, QvFeedbackHandler::Stop}) {
    handler_.answer = answer;
    parseErrorReset();
    textureOrientation r = planar({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    long position = -1;
    int result = readBlock("Texture Table:\n", &r, 6, &position);
    EXPECT_EQ(result, answer == QvFeedbackHandler::GoOn ? 1 : 0);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(r.flags, TEXORIENT_MISSING);
    EXPECT_NE(std::string(parseErrorText()).find(messageFormat("qvmsg", 6474)), std::string::npos);
  }
  EXPECT_EQ(handler_.prompts, 2);
  EXPECT_EQ(readBlock("nothing", nullptr), 0);  // Stop is still the answer
}

// Each point has its own message: 6475 for v0, 6476 for v1 and 6477 for v2. The same text that
// fails in version 6 for lack of v2 succeeds in version 4. A 200-digit number must be reported as
// a bad point.
TEST_F(TexOrientTextTest, PointLineErrors) {
  std::string longWord(200, '1');
  struct Case {
    const char *what;
    std::string text;
    int version;
    int message;  // 0: read succeeds
  } cases[] = {
      {"no v0", "Texture Orientation:\nFlags: 0x0\nv1: 1 0 0\n", 6, 6475},
      {"short v1", "Texture Orientation:\nFlags: 0x0\nv0: 0 0 0\nv1: 1 0\n", 6, 6476},
      {"no v2", "Texture Orientation:\nFlags: 0x0\nv0: 0 0 0\nv1: 1 0 0\n", 6, 6477},
      {"version 4 has no v2", "Texture Orientation:\nFlags: 0x0\nv0: 0 0 0\nv1: 1 0 0\n", 4, 0},
      {"overlong number",
       "Texture Orientation:\nFlags: 0x0\nv0: " + longWord + " 0 0\nv1: 1 0 0\nv2: 0 1 0\n", 6,
       6475},
  };
  for (const Case &c : cases) {
    parseErrorReset();
    textureOrientation r{};
    int result = readBlock(c.text, &r, c.version);
    EXPECT_EQ(result, c.message ? 0 : 1) << c.what;
    if (c.message) {
      std::string expected = qvMessageText("qvmsg", c.message);
      // Searching for an empty string succeeds in any text, so a missing message would let the
      // next check pass without proving anything.
      ASSERT_FALSE(expected.empty());
      EXPECT_NE(std::string(parseErrorText()).find(expected), std::string::npos) << c.what;
    }
  }
}

}  // namespace
