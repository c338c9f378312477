// SGI image files: run-length rows, layout, byte orders, rewritten rows,
// damaged files, complete-only replacement and sequential access.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "allocwatch.h"
#include "byteorder.h"
#include "sgiimage.h"

namespace {

std::vector<std::string> &errors() {
  static std::vector<std::string> texts;
  return texts;
}

int collectError(char *text) {
  errors().push_back(text);
  return 0;
}

std::string readBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeBytes(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using Row = std::vector<unsigned short>;

class SgiImage : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qvsgiXXXXXX";
    dir_ = mkdtemp(pattern);
    errors().clear();
    sgiImageSetErrorHandler(collectError);
  }
  void TearDown() override {
    sgiImageSetErrorHandler(nullptr);
    std::system(("rm -rf " + dir_).c_str());
  }
  std::string path(const char *name) const { return dir_ + "/" + name; }
  // How many files the directory holds (no temporary files may stay).
  int fileCount() const {
    std::string out;
    FILE *ls = popen(("ls -A " + dir_ + " | wc -l").c_str(), "r");
    char line[32] = {};
    if (ls && fgets(line, sizeof line, ls)) out = line;
    if (ls) pclose(ls);
    return std::atoi(out.c_str());
  }
  std::string dir_;
};

std::string units(const std::vector<int> &values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(SgiRle, RowsEncodeToTheExpectedUnits) {
  std::vector<unsigned short> ten(10, 7), distinct(130), one{9};
  for (int i = 0; i < 130; ++i) distinct[i] = static_cast<unsigned short>(i % 2 ? i : 200 - i);
  struct Case {
    const char *what;
    std::vector<unsigned short> row;
    std::vector<int> expected;  // units, when given
    int length;
  } cases[] = {
      {"ten equal", ten, {10, 7, 0}, 3},
      {"one", one, {1, 9, 0}, 3},
      {"empty", {}, {0}, 1},
      {"run after literal", {1, 2, 3, 3, 3, 3}, {0x82, 1, 2, 4, 3, 0}, 6},
      {"two at the end", {5, 6}, {1, 5, 1, 6, 0}, 5},
      {"130 distinct", distinct, {}, 135},
  };
  for (const Case &c : cases) {
    std::vector<unsigned char> out(2 * c.row.size() + 1);
    int n = sgiImageRleCompress(c.row.data(), 2, out.data(), 1, static_cast<int>(c.row.size()));
    EXPECT_EQ(n, c.length) << c.what;
    if (!c.expected.empty()) {
      EXPECT_EQ(std::string(out.begin(), out.begin() + n), units(c.expected)) << c.what;
    }
    Row back(c.row.size() + 1, 0xffff);
    EXPECT_EQ(sgiImageRleExpand(out.data(), 1, back.data(), 2), static_cast<int>(c.row.size()))
        << c.what;
    back.resize(c.row.size());
    EXPECT_EQ(back, c.row) << c.what;
  }
  // 130 distinct samples: literals of 126 and 2, then the last two as repeats of 1.
  std::vector<unsigned char> out(261);
  sgiImageRleCompress(distinct.data(), 2, out.data(), 1, 130);
  EXPECT_EQ(out[0], 0x80 | 126);
  EXPECT_EQ(out[127], 0x80 | 2);
  EXPECT_EQ(out[130], 1);
  EXPECT_EQ(out[132], 1);
  EXPECT_EQ(out[134], 0);
}

TEST(SgiRle, SixteenBitUnitsAndLongRunsRoundTrip) {
  Row row;
  for (int i = 0; i < 300; ++i) row.push_back(60000);
  for (int i = 0; i < 300; ++i) row.push_back(static_cast<unsigned short>(i * 211));
  row.push_back(1);
  std::vector<unsigned short> out(2 * row.size() + 1);
  int n = sgiImageRleCompress(row.data(), 2, out.data(), 2, static_cast<int>(row.size()));
  EXPECT_EQ(out[0], 126);
  EXPECT_EQ(out[1], 60000);
  Row back(row.size());
  EXPECT_EQ(sgiImageRleExpand(out.data(), 2, back.data(), 2), static_cast<int>(row.size()));
  EXPECT_EQ(back, row);
  EXPECT_LE(n, static_cast<int>(2 * row.size() + 1));
}

TEST_F(SgiImage, WidthsOtherThanOneOrTwoAreRefused) {
  unsigned short in[2] = {1, 1};
  unsigned char out[8];
  EXPECT_EQ(sgiImageRleCompress(in, 4, out, 1, 2), 0);
  EXPECT_EQ(sgiImageRleExpand(in, 2, out, 3), -1);
  ASSERT_EQ(errors().size(), 2u);
  EXPECT_NE(errors()[0].find("4"), std::string::npos) << errors()[0];
}

TEST_F(SgiImage, RunLengthImageLayoutAndReadBack) {
  std::string file = path("rle.rgb");
  sgiImage *image = sgiImageOpen(file.c_str(), "w", SGI_TYPE_RLE | 1, 3, 4, 2, 3);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->reverseBytes, 1);
  sgiImageSetName(image, "three channels");
  // Rows written channel-major out of table order: the table follows the writing order.
  Row rows[3][2];
  for (int z = 2; z >= 0; --z)
    for (int y = 0; y < 2; ++y) {
      rows[z][y] = Row{static_cast<unsigned short>(z * 10 + y), 0, 0, static_cast<unsigned short>(255)};
      ASSERT_EQ(sgiImagePutRow(image, rows[z][y].data(), y, z), 4);
    }
  ASSERT_EQ(sgiImageClose(image), 0);

  std::string bytes = readBytes(file);
  auto at = [&](std::size_t offset) { return reinterpret_cast<const unsigned char *>(bytes.data()) + offset; };
  EXPECT_EQ(be::getU16(at(0)), 474);
  EXPECT_EQ(*at(2), 1);  // storage
  EXPECT_EQ(*at(3), 1);  // bytes per sample
  EXPECT_EQ(be::getU16(at(4)), 3);
  EXPECT_EQ(be::getU16(at(6)), 4);
  EXPECT_EQ(be::getU16(at(8)), 2);
  EXPECT_EQ(be::getU16(at(10)), 3);
  EXPECT_EQ(be::getU32(at(12)), 0u);
  EXPECT_EQ(be::getU32(at(16)), 255u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(at(24))), "three channels");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(at(108)), 44), std::string(44, '\0'));
  // Row starts in the order written: channel 2 first, at 512 + 2 * 4 * 2 * 3.
  uint32_t first = be::getU32(at(512 + 4 * (2 * 2 + 0)));
  EXPECT_EQ(first, 560u);
  uint32_t size = be::getU32(at(512 + 24 + 4 * (2 * 2 + 0)));
  EXPECT_EQ(be::getU32(at(512 + 4 * (2 * 2 + 1))), first + size);
  EXPECT_GT(be::getU32(at(512 + 4 * 0)), be::getU32(at(512 + 4 * 5)));

  image = sgiImageOpen(file.c_str(), "r");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->dimension, 3);
  EXPECT_STREQ(image->name, "three channels");
  Row back(4);
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 2; ++y) {
      ASSERT_EQ(sgiImageGetRow(image, back.data(), y, z), 4);
      EXPECT_EQ(back, rows[z][y]) << "row " << y << " channel " << z;
    }
  EXPECT_EQ(sgiImageGetRow(image, back.data(), 2, 0), -1);
  EXPECT_EQ(sgiImageGetRow(image, back.data(), 0, 3), -1);
  EXPECT_EQ(sgiImagePutRow(image, back.data(), 0, 0), -1);  // open for reading
  EXPECT_EQ(sgiImageClose(image), 0);
  EXPECT_EQ(errors().size(), 2u);
}

TEST_F(SgiImage, RewritingARunLengthRowWastesTheOldOne) {
  std::string file = path("rewrite.rgb");
  sgiImage *image = sgiImageOpen(file.c_str(), "w", SGI_TYPE_RLE | 1, 2, 10, 1);
  ASSERT_NE(image, nullptr);
  Row flat(10, 3), varied{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(sgiImagePutRow(image, flat.data(), 0, 0), 10);
  uint32_t end = image->endOfData;
  ASSERT_EQ(sgiImagePutRow(image, varied.data(), 0, 0), 10);
  EXPECT_EQ(image->wastedBytes, 3u);
  EXPECT_EQ(image->rowStarts[0], end);
  ASSERT_EQ(sgiImageClose(image), 0);
  image = sgiImageOpen(file.c_str(), "r");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->wastedBytes, 3u);
  Row back(10);
  EXPECT_EQ(sgiImageGetRow(image, back.data(), 0, 0), 10);
  EXPECT_EQ(back, varied);
  sgiImageClose(image);
}

TEST_F(SgiImage, DimensionFollowsTheSizes) {
  struct Case {
    int dimension, x, y, z, stored;
  } cases[] = {{3, 4, 2, 1, 2}, {3, 4, 1, 1, 1}, {2, 4, 3, 0, 2}, {1, 4, 0, 0, 1}, {2, 4, 1, 0, 1}};
  for (const Case &c : cases) {
    std::string file = path("dim.rgb");
    sgiImage *image = sgiImageOpen(file.c_str(), "w", 1, c.dimension, c.x, c.y, c.z);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->dimension, c.stored) << c.dimension << " " << c.y << " " << c.z;
    Row row{1, 2, 3, 4}, back(4);
    EXPECT_EQ(sgiImagePutRow(image, row.data(), 0, 0), 4);
    ASSERT_EQ(sgiImageClose(image), 0);
    image = sgiImageOpen(file.c_str(), "r");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->dimension, c.stored);
    EXPECT_EQ(sgiImageGetRow(image, back.data(), 0, 0), 4);
    EXPECT_EQ(back, row);
    sgiImageClose(image);
  }
}

TEST_F(SgiImage, BothByteOrdersAreReadBack) {
  Row rows[2] = {{0x0102, 0xfffe, 0x8000}, {7, 7, 7}};
  for (int storage : {0, static_cast<int>(SGI_TYPE_RLE)})
    for (int order : {0, 1}) {
      std::string file = path("order.rgb");
      sgiImage *image = sgiImageOpen(file.c_str(), "w", storage | 2, 2, 3, 2);
      ASSERT_NE(image, nullptr);
      image->reverseBytes = static_cast<int16_t>(order);
      for (int y = 0; y < 2; ++y) ASSERT_EQ(sgiImagePutRow(image, rows[y].data(), y, 0), 3);
      ASSERT_EQ(sgiImageClose(image), 0);
      std::string bytes = readBytes(file);
      EXPECT_EQ(bytes.substr(0, 2), order ? std::string("\x01\xda") : std::string("\xda\x01"));
      if (storage == 0) {  // the first sample, in the file's order
        EXPECT_EQ(bytes.substr(512, 2), order ? std::string("\x01\x02") : std::string("\x02\x01"));
      }
      image = sgiImageOpen(file.c_str(), "r");
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->reverseBytes, order);
      EXPECT_EQ(image->type, storage | 2);
      EXPECT_EQ(image->maximum, 0xfffeu);
      EXPECT_EQ(image->minimum, 7u);
      Row back(3);
      for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(sgiImageGetRow(image, back.data(), y, 0), 3);
        EXPECT_EQ(back, rows[y]) << "storage " << storage << " order " << order;
      }
      sgiImageClose(image);
    }
}

TEST_F(SgiImage, BadFilesAreRefusedWithTheirMessage) {
  writeBytes(path("bad.rgb"), std::string("\x12\x34") + std::string(510, '\0'));
  EXPECT_EQ(sgiImageOpen(path("bad.rgb").c_str(), "r"), nullptr);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("4660"), std::string::npos) << errors()[0];
  writeBytes(path("short.rgb"), "\x01\xda");
  EXPECT_EQ(sgiImageOpen(path("short.rgb").c_str(), "r"), nullptr);
  EXPECT_EQ(errors().size(), 2u);
  EXPECT_EQ(sgiImageOpen(path("missing.rgb").c_str(), "r"), nullptr);
  EXPECT_EQ(errors().size(), 2u);  // a missing input is not reported
  EXPECT_EQ(sgiImageOpen(path("x.rgb").c_str(), "r+"), nullptr);
  EXPECT_EQ(sgiImageOpen(path("x.rgb").c_str(), "w", 0x201, 1, 4), nullptr);  // storage 2
  EXPECT_EQ(sgiImageOpen(path("x.rgb").c_str(), "w", 3, 1, 4), nullptr);      // 3 bytes
  EXPECT_EQ(sgiImageOpen(path("x.rgb").c_str(), "w", 1, 2, 70000, 1), nullptr);
  EXPECT_EQ(errors().size(), 6u);
  EXPECT_EQ(fileCount(), 2);
}

// A run-length header of 65535 rows in 65535 channels over 512 bytes: the
// row tables it would need are not in the file, and are never allocated.
TEST_F(SgiImage, RowTablesBeyondTheFileAreRefused) {
  struct Case {
    const char *name;
    int ySize, zSize;
    size_t fileSize;
  };
  const Case cases[] = {
      {"huge tables, header only", 65535, 65535, 512},
      {"tables one byte short", 3, 2, 512 + 2 * 4 * 6 - 1},
  };
  for (const Case &c : cases) {
    std::string bytes(c.fileSize, '\0');
    unsigned char *b = reinterpret_cast<unsigned char *>(bytes.data());
    be::putU16(b, SGI_IMAGE_MAGIC);
    be::putU16(b + 2, SGI_TYPE_RLE | 1);
    be::putU16(b + 4, 3);
    be::putU16(b + 6, 4);
    be::putU16(b + 8, static_cast<uint16_t>(c.ySize));
    be::putU16(b + 10, static_cast<uint16_t>(c.zSize));
    writeBytes(path("tables.rgb"), bytes);
    errors().clear();
    const bool watched = allocWatchStart();
    EXPECT_EQ(sgiImageOpen(path("tables.rgb").c_str(), "r"), nullptr) << c.name;
    if (watched) {
      EXPECT_LT(allocWatchLargestSince(), size_t{1} << 20) << c.name;
    }
    ASSERT_EQ(errors().size(), 1u) << c.name;
    EXPECT_EQ(errors()[0], "SGI image: the row start table could not be read: the file is cut short at byte " +
                               std::to_string(c.fileSize))
        << c.name;
  }
}

// A read that comes short says why: where the file ends, that it is empty,
// or the system's reason (a folder opens but does not read).
TEST_F(SgiImage, ShortReadsSayWhereTheFileEnds) {
  // A verbatim 4 x 2 image of one channel: 512 + 8 bytes when whole.
  std::string whole(520, '\5');
  unsigned char *b = reinterpret_cast<unsigned char *>(whole.data());
  std::memset(b, 0, 512);
  be::putU16(b, SGI_IMAGE_MAGIC);
  be::putU16(b + 2, 1);
  be::putU16(b + 4, 2);
  be::putU16(b + 6, 4);
  be::putU16(b + 8, 2);
  be::putU16(b + 10, 1);
  struct Case {
    const char *name;
    std::string bytes;  // the file's, or a folder when null
    bool folder;
    const char *expected;
  } cases[] = {
      {"empty", "", false, "SGI image: the header could not be read: the file is empty"},
      {"header cut", whole.substr(0, 100), false, "SGI image: the header could not be read: the file is cut short at byte 100"},
      {"folder", "", true, "SGI image: the header could not be read: Is a directory"},
      {"rows cut", whole.substr(0, 517), false, "SGI image: row 1 of channel 0 could not be read: the file is cut short at byte 517"},
  };
  for (const Case &c : cases) {
    const std::string file = path(c.name);
    if (c.folder)
      ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
    else
      writeBytes(file, c.bytes);
    errors().clear();
    sgiImage *image = sgiImageOpen(file.c_str(), "r");
    if (image) {
      Row row(4);
      EXPECT_EQ(sgiImageGetRow(image, row.data(), 0, 0), 4) << c.name;
      EXPECT_EQ(sgiImageGetRow(image, row.data(), 1, 0), -1) << c.name;
      sgiImageClose(image);
    }
    ASSERT_EQ(errors().size(), 1u) << c.name;
    EXPECT_EQ(errors()[0], c.expected) << c.name;
  }
}

// A verbatim file holds one row for dimension 1 and one channel for
// dimension 2: sizes that claim more rows or channels are refused when the
// file is opened, since every one of them would read the same stored row.
TEST_F(SgiImage, SizesBeyondTheDimensionAreRefused) {
  struct Case {
    int dimension, ySize, zSize;
    bool opens;
  };
  const Case cases[] = {
      {1, 65535, 65535, false}, {1, 2, 1, false}, {1, 1, 3, false}, {2, 4, 3, false},
      {1, 1, 1, true},          {2, 4, 1, true},  {3, 1, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.dimension << ": " << c.ySize << " x " << c.zSize);
    // Every row and channel the sizes claim is there, so only the
    // dimension tells that they are not stored.
    std::string bytes(512 + (c.ySize < 100 ? 4 * static_cast<size_t>(c.ySize) * c.zSize : 0), '\7');
    unsigned char *b = reinterpret_cast<unsigned char *>(bytes.data());
    be::putU16(b, SGI_IMAGE_MAGIC);
    be::putU16(b + 2, 1);
    be::putU16(b + 4, static_cast<uint16_t>(c.dimension));
    be::putU16(b + 6, 4);
    be::putU16(b + 8, static_cast<uint16_t>(c.ySize));
    be::putU16(b + 10, static_cast<uint16_t>(c.zSize));
    writeBytes(path("claims.rgb"), bytes);
    errors().clear();
    sgiImage *image = sgiImageOpen(path("claims.rgb").c_str(), "r");
    EXPECT_EQ(image != nullptr, c.opens);
    if (image) {
      sgiImageClose(image);
      EXPECT_TRUE(errors().empty());
      continue;
    }
    ASSERT_EQ(errors().size(), 1u);
    const std::string sizes = "4 x " + std::to_string(c.ySize) + " x " + std::to_string(c.zSize);
    EXPECT_NE(errors()[0].find(sizes), std::string::npos) << errors()[0];
  }
}

// Run-length data is checked against the buffers: a stored size beyond the
// worst case, or a row that expands past the x size, is refused.
TEST_F(SgiImage, DamagedRunLengthRowsAreRefused) {
  std::string file = path("damaged.rgb");
  sgiImage *image = sgiImageOpen(file.c_str(), "w", SGI_TYPE_RLE | 1, 2, 4, 2);
  ASSERT_NE(image, nullptr);
  Row row{1, 1, 1, 1};
  sgiImagePutRow(image, row.data(), 0, 0);
  sgiImagePutRow(image, row.data(), 1, 0);
  ASSERT_EQ(sgiImageClose(image), 0);
  std::string bytes = readBytes(file);
  unsigned char *b = reinterpret_cast<unsigned char *>(bytes.data());
  be::putU32(b + 512 + 8, 100000);  // row 0's stored size (after the 2 starts)
  uint32_t start1 = be::getU32(b + 512 + 4);
  b[start1] = 0x7f;  // row 1 now repeats 127 times
  writeBytes(file, bytes);
  image = sgiImageOpen(file.c_str(), "r");
  ASSERT_NE(image, nullptr);
  Row back(4);
  EXPECT_EQ(sgiImageGetRow(image, back.data(), 0, 0), -1);
  EXPECT_EQ(sgiImageGetRow(image, back.data(), 1, 0), -1);
  ASSERT_EQ(errors().size(), 2u);
  for (const std::string &text : errors()) EXPECT_NE(text.find("damaged"), std::string::npos) << text;
  sgiImageClose(image);
}

TEST_F(SgiImage, NarrowAndWideRowsFitTheirBuffers) {
  for (int width : {1, 2, 3, 40000})
    for (int bytesPerSample : {1, 2}) {
      std::string file = path("width.rgb");
      sgiImage *image = sgiImageOpen(file.c_str(), "w", SGI_TYPE_RLE | bytesPerSample, 1, width);
      ASSERT_NE(image, nullptr);
      Row row(width);
      for (int i = 0; i < width; ++i) row[i] = static_cast<unsigned short>((i * 7919 + i % 3) & (bytesPerSample == 1 ? 0xff : 0xffff));
      ASSERT_EQ(sgiImagePutRow(image, row.data(), 0, 0), width);
      ASSERT_EQ(sgiImageClose(image), 0);
      image = sgiImageOpen(file.c_str(), "r");
      ASSERT_NE(image, nullptr);
      Row back(width);
      EXPECT_EQ(sgiImageGetRow(image, back.data(), 0, 0), width);
      EXPECT_EQ(back, row) << width << " x " << bytesPerSample;
      sgiImageClose(image);
    }
}

TEST_F(SgiImage, AnOutputIsReplacedOnlyByACompleteFile) {
  std::string file = path("out.rgb");
  writeBytes(file, "old contents");
  sgiImage *image = sgiImageOpen(file.c_str(), "w", 1, 2, 2, 2);
  ASSERT_NE(image, nullptr);
  Row row{1, 2};
  ASSERT_EQ(sgiImagePutRow(image, row.data(), 0, 0), 2);
  EXPECT_EQ(readBytes(file), "old contents");
  close(image->file);  // every later write fails
  EXPECT_EQ(sgiImagePutRow(image, row.data(), 1, 0), -1);
  errno = 0;
  EXPECT_EQ(sgiImageClose(image), -1);
  EXPECT_EQ(errno, EBADF);  // the failed write's reason, for the caller's message
  EXPECT_EQ(readBytes(file), "old contents");
  EXPECT_EQ(fileCount(), 1);

  // Run-length rows are addressed with 32 bits: a row that would start past
  // 4 GiB is refused as too large, and the output is not replaced.
  image = sgiImageOpen(file.c_str(), "w", SGI_TYPE_RLE | 1, 2, 2, 2);
  ASSERT_NE(image, nullptr);
  image->endOfData = UINT32_MAX - 2;
  EXPECT_EQ(sgiImagePutRow(image, row.data(), 0, 0), -1);
  errno = 0;
  EXPECT_EQ(sgiImageClose(image), -1);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(readBytes(file), "old contents");
  EXPECT_EQ(fileCount(), 1);

  image = sgiImageOpen(file.c_str(), "w", 1, 2, 2, 2);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(sgiImagePutRow(image, row.data(), 0, 0), 2);
  ASSERT_EQ(sgiImagePutRow(image, row.data(), 1, 0), 2);
  ASSERT_EQ(sgiImageClose(image), 0);
  EXPECT_EQ(readBytes(file).size(), 516u);
  EXPECT_EQ(fileCount(), 1);
}

TEST_F(SgiImage, FlushMakesAnImageWrittenInPlaceReadable) {
  std::string file = path("inplace.rgb");
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  sgiImage *image = sgiImageOpenFd(fd, "w", SGI_TYPE_RLE | 1, 2, 3, 4);
  ASSERT_NE(image, nullptr);
  Row row{4, 5, 6};
  ASSERT_EQ(sgiImagePutRow(image, row.data(), 0, 0), 3);
  ASSERT_EQ(sgiImageFlush(image), 0);

  sgiImage *reader = sgiImageOpen(file.c_str(), "r");
  ASSERT_NE(reader, nullptr);
  Row back(3);
  EXPECT_EQ(sgiImageGetRow(reader, back.data(), 0, 0), 3);
  EXPECT_EQ(back, row);
  EXPECT_EQ(sgiImageGetRow(reader, back.data(), 1, 0), -1);  // not written yet
  sgiImageClose(reader);
  EXPECT_EQ(sgiImageClose(image), 0);
}

TEST_F(SgiImage, SequentialAccessRunsRowByRowThenChannelByChannel) {
  std::string file = path("seq.rgb");
  sgiImage *image = sgiImageOpen(file.c_str(), "w", 1, 3, 2, 2, 2);
  ASSERT_NE(image, nullptr);
  for (unsigned row = 0; row < 4; ++row) {
    ASSERT_EQ(sgiImagePutPixel(image, 10 * row), static_cast<int>(10 * row));
    ASSERT_EQ(image->count, 1);
    *image->position++ = static_cast<unsigned short>(10 * row + 1);
    --image->count;
  }
  ASSERT_EQ(sgiImageClose(image), 0);  // writes the last row

  image = sgiImageOpen(file.c_str(), "r");
  ASSERT_NE(image, nullptr);
  Row back(2);
  ASSERT_EQ(sgiImageGetRow(image, back.data(), 1, 1), 2);
  EXPECT_EQ(back, (Row{30, 31}));
  for (int row = 0; row < 4; ++row) {
    // Reading a row by number moves the sequential position; start over.
    if (row == 0) sgiImageSeekRow(image, 0, 0);
    ASSERT_EQ(sgiImageGetPixel(image), 10 * row);
    ASSERT_EQ(image->count, 1);
    EXPECT_EQ(*image->position, 10 * row + 1);
  }
  EXPECT_EQ(sgiImageGetPixel(image), -1);
  sgiImageClose(image);
}

TEST_F(SgiImage, APipeIsReadThroughATemporaryCopy) {
  std::string file = path("piped.rgb");
  sgiImage *image = sgiImageOpen(file.c_str(), "w", SGI_TYPE_RLE | 1, 2, 3, 2);
  ASSERT_NE(image, nullptr);
  Row rows[2] = {{1, 2, 3}, {9, 9, 9}};
  for (int y = 0; y < 2; ++y) sgiImagePutRow(image, rows[y].data(), y, 0);
  ASSERT_EQ(sgiImageClose(image), 0);
  FILE *pipe = popen(("cat " + file).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  image = sgiImageOpenFd(dup(fileno(pipe)), "r");
  ASSERT_NE(image, nullptr);
  Row back(3);
  for (int y = 1; y >= 0; --y) {
    EXPECT_EQ(sgiImageGetRow(image, back.data(), y, 0), 3);
    EXPECT_EQ(back, rows[y]);
  }
  EXPECT_EQ(sgiImageClose(image), 0);
  pclose(pipe);
}

// Without an error function the text is told as it stands: a "%1" in a file
// name is not a template reference.
TEST_F(SgiImage, WithoutAnErrorFunctionTheTextIsToldAsItStands) {
  sgiImageSetErrorHandler(nullptr);
  std::string name = path("no/such/%1dir.rgb");
  testing::internal::CaptureStderr();
  EXPECT_EQ(sgiImageOpen(name.c_str(), "w", 1, 1, 4), nullptr);
  std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find(name), std::string::npos) << told;
  testing::internal::CaptureStderr();
  sgiImageError(20367, 99);
  told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("99"), std::string::npos) << told;
}

}  // namespace
