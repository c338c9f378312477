/*
 * Exercises the stream layer below the chunk reader: opening and sharing files, the reads of
 * numbers and strings, and what happens at their limits. A reading test writes bytes to a scratch
 * file, opens it and selects the stream by its index, because the read calls take no stream
 * argument and act on the selected one. Errors go to one shared list, so the fixture clears it
 * around each test and the tests look at its first entry. Two tests open a file for writing while
 * it is being read, which moves the reader to a temporary copy.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mvxfiletest.h"
#include "mvxtoolkit.h"

class MvxStreamTest : public ::testing::Test {
protected:
  void SetUp() override { ClearErrListMvx(); }
  // Closes whatever a test left open, also after a failed ASSERT. The list is cleared last, so
  // anything noted while closing is dropped too.
  void TearDown() override { CloseAllFilesMvx(); ClearErrListMvx(); }
};

TEST_F(MvxStreamTest, PrimitivesAreLittleEndian) {
  Bytes bytes;
  bytes.u8(0x7f).u16(0x1234).u32(0xA1B2C3D4u).f32(1.5f).f32(1).f32(2).f32(3).u16(1).u16(2).u16(3).u16(7);
  bytes.str("name").raw("ab").u8(0).raw("zzz");
  std::string path = writeTemp(bytes);
  MvxStream *stream = OpenStreamMvx(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  SelectStreamMvx(stream->index);
  EXPECT_EQ(ReadByteMvx(), 0x7f);
  EXPECT_EQ(ReadShortMvx(), 0x1234);
  EXPECT_EQ(ReadLongMvx(), 0xA1B2C3D4u);
  EXPECT_EQ(ReadFloatMvx(), 1.5f);
  float point[3];
  ReadPointMvx(point);
  EXPECT_EQ(point[2], 3.0f);
  uint16_t face[4];
  ReadFaceMvx(face);
  EXPECT_EQ(face[3], 7);
  // Room for the ten characters asked for below and a terminator.
  char text[11];
  EXPECT_TRUE(ReadStringMvx(text, 10));
  EXPECT_STREQ(text, "name");
  char fixed[6];
  EXPECT_TRUE(ReadFixedStringMvx(fixed, 5)); // "ab\0zzz": six bytes consumed
  EXPECT_STREQ(fixed, "ab");
  // Those six bytes were the last of the file, so reading exactly to the end must not count as an
  // error; only the next read does.
  EXPECT_FALSE(ErrorPendingMvx());
  EXPECT_EQ(ReadShortMvx(), 0); // past the end
  EXPECT_EQ(ReturnErrorListMvx()[0].code, 13);
  std::remove(path.c_str());
}

TEST_F(MvxStreamTest, UnterminatedStringIsCutAndReported) {
  std::string path = writeTemp(Bytes().raw("abcdefghijklmnop"));
  MvxStream *stream = OpenStreamMvx(path.c_str(), "r");
  ASSERT_NE(stream, nullptr);
  SelectStreamMvx(stream->index);
  char text[11];
  // The file holds no terminator, so the read fails with 13, yet the buffer gets the first ten
  // characters and is still terminated.
  EXPECT_FALSE(ReadStringMvx(text, 10));
  EXPECT_STREQ(text, "abcdefghij");
  EXPECT_EQ(ReturnErrorListMvx()[0].code, 13);
  std::remove(path.c_str());
}

TEST_F(MvxStreamTest, BadArgumentsAndModes) {
  // Each case pairs a path and a mode with the code expected first on the list: null arguments, an
  // unknown mode, a mode that is too long and a path that cannot be opened.
  struct Case { const char *path; const char *mode; int code; } cases[] = {
      {nullptr, "r", 2}, {"x", nullptr, 2}, {"x", "ab", 10},
      {"x", "abababababababababababababababababab", 18}, {"/nonexistent/dir/file", "r", 11}};
  for (const Case &c : cases) {
    ClearErrListMvx();
    EXPECT_EQ(OpenStreamMvx(c.path, c.mode), nullptr) << c.mode;
    EXPECT_EQ(ReturnErrorListMvx()[0].code, c.code) << (c.mode ? c.mode : "null");
  }
}

// "rb" and "r" count as the same mode, so the second open returns the stream already open instead
// of a new one.
TEST_F(MvxStreamTest, SamePathSameModeIsSameStream) {
  std::string path = writeTemp(Bytes().u32(1));
  MvxStream *first = OpenStreamMvx(path.c_str(), "rb");
  MvxStream *second = OpenStreamMvx(path.c_str(), "r");
  EXPECT_EQ(first, second);
  EXPECT_FALSE(ErrorPendingMvx());
  std::remove(path.c_str());
}

TEST_F(MvxStreamTest, WriterDetachesReaderToTemporaryCopy) {
  std::string path = writeTemp(Bytes().u32(0x11223344u).u32(0x55667788u));
  MvxStream *reader = OpenStreamMvx(path.c_str(), "rb");
  ASSERT_NE(reader, nullptr);
  SelectStreamMvx(reader->index);
  EXPECT_EQ(ReadLongMvx(), 0x11223344u);
  // Opening for writing empties the file, so the reader must have its copy before that happens. It
  // has read four bytes, and its next read must give the second number, from offset 4 of the copy.
  MvxStream *writer = OpenStreamMvx(path.c_str(), "wb");
  ASSERT_NE(writer, nullptr);
  EXPECT_NE(writer, reader);
  EXPECT_TRUE(reader->temporary);
  // Copied now because the name is still needed after the reader is closed, to check that its
  // temporary file is gone.
  std::string temporary = reader->path;
  EXPECT_NE(temporary, path);
  SelectStreamMvx(reader->index);
  EXPECT_EQ(ReadLongMvx(), 0x55667788u); // the reader goes on where it stood
  CloseStreamMvx(reader);
  EXPECT_EQ(access(temporary.c_str(), F_OK), -1);
  EXPECT_FALSE(ErrorPendingMvx());
  CloseStreamMvx(writer);
  std::remove(path.c_str());
}

TEST_F(MvxStreamTest, TableHolds252Streams) {
  std::string base = scratchFolder().file("mvxmany");
  std::vector<MvxStream *> streams;
  // Opens one stream more than the table holds. Indexes 0 to 251 are given out; the 253rd stream
  // is still returned, but with MVX_NO_STREAM as its index and error 19 on the list.
  for (int i = 0; i < 253; i++) {
    std::string path = base + "_" + std::to_string(i);
    MvxStream *stream = OpenStreamMvx(path.c_str(), "w");
    ASSERT_NE(stream, nullptr) << i;
    streams.push_back(stream);
  }
  EXPECT_EQ(streams[251]->index, 251);
  EXPECT_EQ(streams[252]->index, MVX_NO_STREAM);
  EXPECT_EQ(ReturnErrorListMvx()[0].code, 19);
  // This stream has no index in the table, so it is closed by itself before the others are closed
  // together.
  CloseStreamMvx(streams[252]);
  CloseAllFilesMvx();
  for (int i = 0; i < 253; i++) std::remove((base + "_" + std::to_string(i)).c_str());
}

TEST_F(MvxStreamTest, ChunkStringsStopAtTheirTerminatorOrTheChunkEnd) {
  // max is the longest text kept, end the file offset where the chunk stops and after the offset
  // expected once the read is done. The byte strings are given with their lengths because they
  // contain zeros, at which a plain conversion would stop.
  struct Case { const char *name; std::string bytes; int max; long end; const char *text; bool ok; long after; } cases[] = {
      {"fits", std::string("box\0rest", 8), 10, 8, "box", true, 4},
      {"ten of ten", std::string("abcdefghij\0r", 12), 10, 12, "abcdefghij", true, 11},
      {"too long: cut, noted, read to its terminator", std::string("floor_floor_1\0r", 15), 10, 15, "floor_floo", true, 14},
      {"no terminator before the end", std::string("abcdef\0", 7), 10, 4, "abcd", false, 4},
      {"end of file", std::string("abc", 3), 10, 100, "abc", false, 3},
      {"empty chunk", std::string("x", 1), 10, 0, "", false, 0},
  };
  for (const Case &c : cases) {
    ClearErrListMvx();
    CloseAllFilesMvx();
    std::string path = writeTemp(Bytes().raw(c.bytes));
    MvxStream *stream = OpenStreamMvx(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    SelectStreamMvx(stream->index);
    char text[11];
    EXPECT_EQ(ReadChunkStringMvx(text, c.max, c.end) != 0, c.ok) << c.name;
    EXPECT_STREQ(text, c.text) << c.name;
    EXPECT_EQ(TellMvx(), c.after) << c.name;
    EXPECT_EQ(ReturnErrorListMvx()[0].code, c.ok ? 0 : 13) << c.name;
    // A cut counts only when the read succeeded and kept less than the file's string:
    // "floor_floor_1" has 13 characters and 10 are kept, giving 1. "abcd" out of "abcdef" gives 0,
    // since that read failed at the chunk's end. That case follows the cut one, so the count must
    // not carry over.
    EXPECT_EQ(CutNameCountMvx(), std::string(c.text).size() < std::strlen(c.bytes.c_str()) && c.ok ? 1 : 0)
        << c.name;
    std::remove(path.c_str());
  }
}

TEST_F(MvxStreamTest, DetachingLeavesFilesAtItsCandidateNamesAlone) {
  std::string path = writeTemp(Bytes().u32(0x11223344u).u32(0x55667788u), "mvxplanted");
  // files planted where the first temporary names would go
  std::string directory = scratchFolder().path() + "/";
  std::vector<std::string> planted;
  // The names are built from the process id and a serial from 1, which works because each test has
  // its own process and no stream was detached earlier in it.
  for (int serial = 1; serial <= 3; serial++) {
    planted.push_back(directory + "mvx" + std::to_string(getpid()) + "_" + std::to_string(serial) + ".tmp");
    FILE *file = std::fopen(planted.back().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("planted", file);
    std::fclose(file);
  }
  MvxStream *reader = OpenStreamMvx(path.c_str(), "rb");
  ASSERT_NE(reader, nullptr);
  SelectStreamMvx(reader->index);
  EXPECT_EQ(ReadLongMvx(), 0x11223344u);
  MvxStream *writer = OpenStreamMvx(path.c_str(), "wb");
  ASSERT_NE(writer, nullptr);
  std::string temporary = reader->path;
  EXPECT_EQ(temporary.rfind(directory, 0), 0u); // in the same folder
  for (const std::string &name : planted) {
    EXPECT_NE(temporary, name);
    FILE *file = std::fopen(name.c_str(), "rb");
    ASSERT_NE(file, nullptr) << name;
    char text[16] = {};
    // The buffer is larger than the seven bytes of "planted", so a file that had grown would be
    // noticed; its zero fill terminates the text for the comparison below.
    EXPECT_EQ(std::fread(text, 1, sizeof text, file), 7u) << name;
    std::fclose(file);
    EXPECT_STREQ(text, "planted") << name;
  }
  SelectStreamMvx(reader->index);
  EXPECT_EQ(ReadLongMvx(), 0x55667788u);
  EXPECT_FALSE(ErrorPendingMvx());
  CloseAllFilesMvx();
  EXPECT_EQ(access(temporary.c_str(), F_OK), -1);
  for (const std::string &name : planted) {
    EXPECT_EQ(access(name.c_str(), F_OK), 0) << name;
    std::remove(name.c_str());
  }
  std::remove(path.c_str());
}
