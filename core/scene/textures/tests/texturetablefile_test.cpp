// The text and binary forms of texture tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "byteorder.h"
#include "texture_fixtures.h"
#include "texturetable.h"

namespace {

using texfix::streamOf;
using texfix::textOfStream;

class TextureTableFileTest : public texfix::TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    textureTableInit(&table_);
  }
  void TearDown() override {
    textureTableFree(&table_);
    TextureTest::TearDown();
  }
  // The text is collected before fclose because a tmpfile is deleted when it is closed. A zero for
  // all restricts the output to marked textures.
  std::string writeText(textureTable *table, int all) {
    FILE *f = std::tmpfile();
    textureTableWriteAscii(f, table, all);
    std::string text = textOfStream(f);
    std::fclose(f);
    return text;
  }
  // Reads the text into a fresh table; the result.
  int readText(const std::string &text, textureTable *into) {
    // The result is returned unchecked, so tests of bad input can expect 0 from the same helper.
    FILE *f = streamOf(text);
    int result = textureTableReadAscii(f, into);
    std::fclose(f);
    return result;
  }
  textureTable table_;
};

// Serves as input and as expected output, so its tabs, blank lines and order must match the
// writer's exactly. The blank in the first name checks that a name runs to the end of its line.
const char kV3[] =
    "Helvantrix Texture Table (V3)\n\nTexture Table:\n"
    "\tTexture: brick wall.rgb\n\t\tFlags: 0x0\n\t\tFilters: 5 1\n"
    "\tTexture: floor.rgb\n\t\tFlags: 0x0\n\t\tFilters: 0 0\n"
    "\nTable End\n\n";

TEST_F(TextureTableFileTest, TextRoundTripIsByteIdentical) {
  ASSERT_EQ(readText(kV3, &table_), 1);
  ASSERT_EQ(textureTableCount(&table_), 2);
  EXPECT_EQ(textureTableGetReadVersion(), 3);
  std::string first = writeText(&table_, 1);
  EXPECT_EQ(first, kV3);
  // A second, empty table shows that the written text is enough by itself to rebuild the contents.
  textureTable again;
  textureTableInit(&again);
  ASSERT_EQ(readText(first, &again), 1);
  EXPECT_EQ(writeText(&again, 1), first);
  textureTableFree(&again);
}

TEST_F(TextureTableFileTest, WrittenFlagsAreMaskedAndSizeFlagDoesNotSurviveV3) {
  texture *t = textureNew("t.rgb", &table_, 1, 1);
  textureSetSize(t, 1, 2, 2);
  t->flags |= TEXTURE_RESIDENT | TEXTURE_ALPHA | TEXTURE_COPIED;
  std::string text = writeText(&table_, 1);
  // More flags are set on the texture than the two bits of 0x9, so the writer must drop the rest.
  EXPECT_NE(text.find("\t\tFlags: 0x9\n"), std::string::npos) << text;
  textureTable back;
  textureTableInit(&back);
  ASSERT_EQ(readText(text, &back), 1);
  texture *read = textureTableFind(&back, "t.rgb");
  ASSERT_NE(read, nullptr);
  // Version 3 text has no Size line, so a size flag taken from the file would claim a size that
  // isn't there. The reader clears it, and the width keeps its unset value of -1.
  EXPECT_EQ(read->flags, 0);
  EXPECT_EQ(read->size[0], -1.0f);
  textureTableFree(&back);
  // This bit was set by hand above, so it is removed again before TearDown frees the table.
  t->flags &= ~TEXTURE_RESIDENT;
}

TEST_F(TextureTableFileTest, WriteMarkedOnlyClearsTheMarks) {
  textureNew("plain", &table_, 0, 0);
  textureNew("marked", &table_, 0, 0)->flags |= TEXTURE_WRITE_MARK;
  std::string text = writeText(&table_, 0);
  EXPECT_NE(text.find("Texture: marked"), std::string::npos);
  EXPECT_EQ(text.find("Texture: plain"), std::string::npos);
  // The first write used up the mark, so a second one finds nothing to write.
  EXPECT_EQ(writeText(&table_, 0).find("Texture: marked"), std::string::npos);
}

TEST_F(TextureTableFileTest, OlderVersionsReadSizesAndOpenGLFilterValues) {
  const char v1[] =
      "Helvantrix Texture Table (V1)\nTexture Table:\n"
      "Texture: linear\n Flags: 0x1\n Size: 2 3\n Filters: 9729 9729\n"
      "Texture: nearest\n Flags: 0x0\n Size: 1 1\n Filters: 9728 9728\n"
      "Texture: trilinear\n Flags: 0x1\n Size: 0 1\n Filters: 9987 9729\n"
      "Table End\n";
  ASSERT_EQ(readText(v1, &table_), 1);
  EXPECT_EQ(textureTableGetReadVersion(), 1);
  // Version 1 filter values are translated by role: 9729 becomes index 4 as a minification filter
  // but 1 as a magnification filter. A size counts only if its flag is set and it is usable:
  // "nearest" has a size but no flag, and "trilinear" has the flag but width 0.
  struct Case {
    const char *name;
    int minIndex, magIndex;
    bool sizeValid;
  } cases[] = {{"linear", 4, 1, true}, {"nearest", 0, 0, false}, {"trilinear", 5, 1, false}};
  for (const Case &c : cases) {
    texture *t = textureTableFind(&table_, c.name);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->minFilter, c.minIndex) << c.name;
    EXPECT_EQ(t->magFilter, c.magIndex) << c.name;
    EXPECT_EQ((t->flags & TEXTURE_SIZE_VALID) != 0, c.sizeValid) << c.name;
  }
  EXPECT_EQ(textureTableFind(&table_, "linear")->size[1], 3.0f);

  // Version 2 still has the Size line, but its filters are already indices, so 3 must stay 3.
  textureTable v2;
  textureTableInit(&v2);
  ASSERT_EQ(readText("Helvantrix Texture Table (V2)\nTexture Table:\nTexture:\n Flags: 0x1\n"
                     " Size: 4 5\n Filters: 3 1\nTable End\n",
                     &v2),
            1);
  // An empty name on a finished line gets this substitute, while a file that ends right after
  // "Texture:" is the 19403 error tested further down.
  texture *unnamed = textureTableFind(&v2, "UNNAMED");
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->minFilter, 3);
  EXPECT_EQ(unnamed->size[0], 4.0f);
  EXPECT_TRUE(unnamed->flags & TEXTURE_SIZE_VALID);
  textureTableFree(&v2);
}

TEST_F(TextureTableFileTest, AStreamWithoutATableIsLeftWhereItWas) {
  FILE *f = streamOf("Helvantrix Attribute Table (V8)\nmore\n");
  // A missing table is no error: the result is 1, and the stream is put back at 0 so that the
  // reader of the other table can still see its header.
  EXPECT_EQ(textureTableReadAscii(f, &table_), 1);
  EXPECT_EQ(std::ftell(f), 0);
  EXPECT_EQ(textureTableCount(&table_), 0);
  std::fclose(f);
}

TEST_F(TextureTableFileTest, SyntaxErrorsAreReportedWithTheirMessage) {
  std::string longWord(300, 'w');
  // The message depends on where reading stopped. The same overlong word gives 19401 in place of
  // the table label and 19409 where an entry or the end is due. An empty stream is an error,
  // unlike a stream that starts with another table.
  struct Case {
    const char *what;
    std::string text;
    int message;
  } cases[] = {
      {"empty stream", "", 19410},
      {"no Texture Table", "Helvantrix Texture Table (V3)\nTextures:\n", 19401},
      {"no Table End", "Helvantrix Texture Table (V3)\nTexture Table:\nTable Stop\n", 19409},
      {"end of file", "Helvantrix Texture Table (V3)\nTexture Table:\n", 19409},
      {"overlong word", "Helvantrix Texture Table (V3)\nTexture Table:\n" + longWord + "\n", 19409},
      {"overlong label", "Helvantrix Texture Table (V3)\nTexture " + longWord + "\n", 19401},
      {"no name", "Helvantrix Texture Table (V3)\nTexture Table:\nTexture:", 19403},
      {"bad flags", "Helvantrix Texture Table (V3)\nTexture Table:\nTexture: a\nFlags: x\n", 19404},
      {"bad size", "Helvantrix Texture Table (V2)\nTexture Table:\nTexture: a\nFlags: 0x0\nSize: 1\n",
       19405},
      {"bad filters",
       "Helvantrix Texture Table (V3)\nTexture Table:\nTexture: a\nFlags: 0x0\nFilters: 1 z\n", 19406},
  };
  for (const Case &c : cases) {
    textureTable table;
    textureTableInit(&table);
    // Cleared for each case, so a message left by an earlier one can't satisfy the search below.
    parseErrorReset();
    EXPECT_EQ(readText(c.text, &table), 0) << c.what;
    std::string expected = qvMessageText("qvmsg", c.message);
    // An empty string is found in any text, so without this check an unknown message number would
    // make the comparison pass.
    ASSERT_FALSE(expected.empty()) << c.message;
    EXPECT_NE(std::string(parseErrorText()).find(expected), std::string::npos)
        << c.what << ": " << parseErrorText();
    textureTableFree(&table);
  }
}

TEST_F(TextureTableFileTest, LongNamesAreCutAndReadOn) {
  std::string name(200, 'n');
  std::string text = "Helvantrix Texture Table (V3)\nTexture Table:\nTexture: " + name +
                     "\n Flags: 0x0\n Filters: 1 1\nTable End\n";
  // The 73 characters beyond the limit must be consumed as part of the name; otherwise they would
  // stand where the Flags line is expected and the read would fail.
  ASSERT_EQ(readText(text, &table_), 1);
  ASSERT_EQ(textureTableCount(&table_), 1);
  // With its terminating zero the name fills 128 bytes, the room it has before the flags in a
  // binary entry.
  EXPECT_EQ(std::strlen(textureTableGet(&table_, 0)->base.name), 127u);
}

// ---- Binary form ----

std::string binaryOf(textureTable *table) {
  FILE *f = std::tmpfile();
  EXPECT_EQ(textureTableWrite(f, table), 1);
  std::string bytes = textOfStream(f);
  std::fclose(f);
  return bytes;
}

TEST_F(TextureTableFileTest, BinaryTableIsHeaderAnd140BytesPerTexture) {
  for (const char *name : {"one", "two", "three"}) textureNew(name, &table_, 5, 1);
  textureSetSize(textureTableFind(&table_, "two"), 1, 2, 2);
  std::string bytes = binaryOf(&table_);
  // Four header bytes, a 16-bit version and a 16-bit count, then the entries: 4 + 3 x 140 = 424.
  ASSERT_EQ(bytes.size(), 4u + 140u * 3u);
  auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  EXPECT_EQ(be::getI16(p), 3);
  EXPECT_EQ(be::getI16(p + 2), 3);
  EXPECT_STREQ(reinterpret_cast<const char *>(p + 4), "three");  // ring order, newest first
  // The entry starts after the 4 header bytes and holds its two filter indices in the last 8 of
  // its 140 bytes, big-endian like the header.
  EXPECT_EQ(be::getI32(p + 4 + 132), 5);
  EXPECT_EQ(be::getI32(p + 4 + 136), 1);

  textureTable back;
  textureTableInit(&back);
  FILE *f = streamOf(bytes);
  ASSERT_EQ(textureTableRead(f, &back), 1);
  std::fclose(f);
  std::vector<std::string> ring;
  namedRecord *r = back.named.head;
  // The ring has no null end, so the walk stops on returning to the head. It needs a table that
  // isn't empty, which the three textures ensure.
  do {
    ring.push_back(r->name);
    r = r->next;
  } while (r != back.named.head);
  // The file lists the newest first and each texture read becomes the new head, so one write and
  // read reverses the ring.
  EXPECT_EQ(ring, (std::vector<std::string>{"one", "two", "three"}));
  texture *two = textureTableFind(&back, "two");
  // This entry form has no room for a size, so the 2 x 2 set before writing is lost and the flag
  // with it.
  EXPECT_EQ(two->size[0], -1.0f);
  EXPECT_FALSE(two->flags & TEXTURE_SIZE_VALID);
  EXPECT_EQ(two->minFilter, 5);
  textureTableFree(&back);
}

// A version-1 or -2 table of one 148-byte entry.
std::string oldBinary(int version, const char *name, uint16_t flags, float width, float height,
                      float minValue, float magValue) {
  // The entry is 128 bytes of name, 2 of flags, 2 unused, then four 4-byte values: width, height
  // and the two filters, 148 in all. The zero fill ends the name, which must be shorter than 128
  // bytes.
  std::string bytes(4 + 148, '\0');
  auto *p = reinterpret_cast<unsigned char *>(bytes.data());
  be::putI16(p, static_cast<int16_t>(version));
  be::putI16(p + 2, 1);
  unsigned char *e = p + 4;
  std::memcpy(e, name, std::strlen(name));
  be::putU16(e + 128, flags);
  be::putF32(e + 132, width);
  be::putF32(e + 136, height);
  // Both versions keep the filters at the same offsets, but version 2 stores them as integers and
  // version 1 as floats, so the reader must choose by the version.
  if (version == 2) {
    be::putI32(e + 140, static_cast<int32_t>(minValue));
    be::putI32(e + 144, static_cast<int32_t>(magValue));
  } else {
    be::putF32(e + 140, minValue);
    be::putF32(e + 144, magValue);
  }
  return bytes;
}

TEST_F(TextureTableFileTest, BinaryVersionsOneAndTwoAreRead) {
  // In the version 1 rows the stored values must be translated to indices, while the version 2 row
  // must come through unchanged.
  struct Case {
    int version;
    float minValue, magValue;
    int minIndex, magIndex;
  } cases[] = {{1, 9987, 9729, 5, 1}, {1, 9728, 9728, 0, 0}, {2, 3, 1, 3, 1}};
  for (const Case &c : cases) {
    textureTable table;
    textureTableInit(&table);
    FILE *f = streamOf(oldBinary(c.version, "old.rgb", 0x1, 2, 4, c.minValue, c.magValue));
    ASSERT_EQ(textureTableRead(f, &table), 1) << c.version;
    std::fclose(f);
    EXPECT_EQ(textureTableGetReadVersion(), c.version);
    texture *t = textureTableFind(&table, "old.rgb");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->minFilter, c.minIndex) << c.version << " " << c.minValue;
    EXPECT_EQ(t->magFilter, c.magIndex) << c.version << " " << c.minValue;
    EXPECT_EQ(t->size[1], 4.0f);
    EXPECT_TRUE(t->flags & TEXTURE_SIZE_VALID);
    textureTableFree(&table);
  }
}

TEST_F(TextureTableFileTest, ShortBinaryReadsLeaveNothing) {
  textureNew("a", &table_, 0, 0);
  textureNew("b", &table_, 0, 0);
  std::string bytes = binaryOf(&table_);
  // The first cut ends after the version, before the count. The second, 154 bytes, holds one whole
  // entry and 10 bytes of the next, so the entry already read has to be removed again.
  for (size_t cut : {size_t(2), size_t(4 + 140 + 10)}) {
    textureTable back;
    textureTableInit(&back);
    FILE *f = streamOf(bytes.substr(0, cut));
    EXPECT_EQ(textureTableRead(f, &back), 0) << cut;
    EXPECT_EQ(textureTableCount(&back), 0) << cut;
    std::fclose(f);
    textureTableFree(&back);
  }
}

TEST_F(TextureTableFileTest, BinaryWriteFailureIsReported) {
  textureNew("a", &table_, 0, 0);
  // On Linux, writes to this device fail as if the disk were full.
  FILE *full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Without buffering the error arises inside textureTableWrite; a small table would otherwise
  // stay in the buffer until fclose. setvbuf has to come before any other use of the stream.
  std::setvbuf(full, nullptr, _IONBF, 0);
  EXPECT_EQ(textureTableWrite(full, &table_), 0);
  std::fclose(full);
}

}  // namespace
