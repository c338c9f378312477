// The writer's row-wise output: rows written one by one give the file a
// whole-image save gives, for each kind of output; the deep TIFF rows'
// depth rule; an output abandoned part-way never takes the output's name.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "image.h"
#include "imagewriter.h"
#include "testimages.h"

namespace {

// A file that cannot be opened gives an empty string, not an error, so a caller comparing two
// files must also check that one of them has bytes.
std::string bytesOf(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An RGBA picture of 8-bit or 16-bit values, row 0 at the bottom.
struct Picture {
  int width, height;
  bool sixteen;
  std::vector<uint16_t> values;  // 4 a pixel

  Picture(int w, int h, bool wide) : width(w), height(h), sixteen(wide) {
    std::vector<unsigned char> bytes = testPattern(w, h, 40, true);
    // A wide value is the byte repeated in both halves, then its low bits changed by position:
    // byte 40 at i = 5 gives 0x2828 ^ 15 = 0x2827. The low byte thus often differs from the high
    // one, so output that merely repeats the high byte does not match.
    for (size_t i = 0; i < bytes.size(); ++i)
      values.push_back(wide ? static_cast<uint16_t>(bytes[i] * 257 ^ (i % 7) * 3) : bytes[i]);
  }
  // Channel c of row y.
  std::vector<unsigned short> row(int y, int c) const {
    std::vector<unsigned short> r;
    // The index counts 4 values a pixel even when the picture is written with 3 channels; the
    // fourth is then simply not passed on.
    for (int x = 0; x < width; ++x) r.push_back(values[(static_cast<size_t>(y) * width + x) * 4 + c]);
    return r;
  }
  // The whole picture saved through QvImage.
  bool save(const std::string &name, int format, int depth, int channels) const {
    QvImage image;
    if (sixteen) {
      image.SetPixels(mallocCopy(values), width, height, channels, 16);
    } else {
      // Without sixteen the values came from bytes, so narrowing them loses nothing.
      std::vector<unsigned char> narrow(values.begin(), values.end());
      image.SetPixels(mallocCopy(narrow), width, height, channels, 8);
    }
    return image.Save(name.c_str(), format, depth) == 1;
  }
  // The picture written row by row.
  bool writeRows(const std::string &name, int format, int bits, int channels, bool bottomUp) const {
    // Format and depth are set before Open, and BeginRows comes between Open and the first PutRow.
    // Any failure returns early and leaves the writer to its destructor, without Close.
    QvImageWriter writer;
    writer.SetFormat(format);
    writer.SetBitsPerPixel(bits);
    if (!writer.Open(name.c_str(), IMAGE_WRITER_WRITE, width, height, channels) || !writer.BeginRows())
      return false;
    for (int i = 0; i < height; ++i) {
      // PutRow is told the row's place in the picture, not its turn: with height 11 and bottomUp
      // false, the first call carries row 10, the top one.
      const int y = bottomUp ? i : height - 1 - i;
      std::vector<unsigned short> r = row(y, 0), g = row(y, 1), b = row(y, 2), a = row(y, 3);
      if (!writer.PutRow(r.data(), g.data(), b.data(), channels == 4 ? a.data() : nullptr, y))
        return false;
    }
    return writer.Close() == 1;
  }
};

}  // namespace

TEST(ImageRows, RowsGiveTheFileOfAWholeImageSave) {
  struct Case {
    const char *name;
    int format, bits, channels;
    bool sixteen;
  };
  const Case cases[] = {
      {"sgi.rgb", IMAGE_FORMAT_RGB, 24, 3, false},
      {"sgialpha.rgb", IMAGE_FORMAT_RGB, 32, 4, false},
      {"sgi48.rgb", IMAGE_FORMAT_RGB, 48, 3, true},
      {"sgi64.rgb", IMAGE_FORMAT_RGB, 64, 4, true},
      {"deep.tif", IMAGE_FORMAT_TIF, 48, 3, true},
      {"deepalpha.tif", IMAGE_FORMAT_TIF, 64, 4, true},
      {"picture.png", IMAGE_FORMAT_PNG, 24, 3, false},
      {"picture.bmp", IMAGE_FORMAT_BMP, 24, 3, false},
      {"picture.tga", IMAGE_FORMAT_TGA, 32, 4, false},
  };
  TempDir dir;
  for (const Case &c : cases) {
    // At 24 bits a row of 37 pixels takes 111 bytes, which BMP pads to 112, so wrong padding would
    // show in the comparison.
    const Picture picture(37, 11, c.sixteen);  // an odd width: stored rows are padded
    const std::string rows = dir.file(std::string("rows_") + c.name),
                      whole = dir.file(std::string("whole_") + c.name);
    ASSERT_TRUE(picture.save(whole, c.format, c.bits, c.channels)) << c.name;
    ASSERT_TRUE(picture.writeRows(rows, c.format, c.bits, c.channels, true)) << c.name;
    const std::string expected = bytesOf(whole);
    // Two unreadable files would both come back empty and compare equal; this rules that out.
    ASSERT_GT(expected.size(), 0u) << c.name;
    EXPECT_EQ(bytesOf(rows), expected) << c.name;
    // Rows may come in any order; the SGI file then holds them in another
    // order, but the picture read back is the same.
    const std::string reversed = dir.file(std::string("top_") + c.name);
    ASSERT_TRUE(picture.writeRows(reversed, c.format, c.bits, c.channels, false)) << c.name;
    QvImage a, b;
    ASSERT_EQ(a.Load(whole.c_str()), 1) << c.name;
    ASSERT_EQ(b.Load(reversed.c_str()), 1) << c.name;
    // GetPixels gives 4 values a pixel whatever the file's channels, here 37 x 11 x 4 = 1628
    // bytes, and deep files are compared at 8 bits a sample.
    const size_t size = static_cast<size_t>(picture.width) * picture.height * 4;
    const auto *pa = static_cast<const unsigned char *>(a.GetPixels(8));
    const auto *pb = static_cast<const unsigned char *>(b.GetPixels(8));
    ASSERT_TRUE(pa && pb) << c.name;
    EXPECT_EQ(std::vector<unsigned char>(pa, pa + size), std::vector<unsigned char>(pb, pb + size))
        << c.name;
  }
}

TEST(ImageRows, DeepTiffRowsFollowTheirDepth) {
  struct Case {
    const char *name;
    // Both are bits per pixel, not per sample: 24 means 8-bit samples and 48 means 16-bit ones. A
    // rowDepth of -1 takes the rows to be as deep as the writer.
    int writerBits, rowDepth;
    unsigned short value;
    bool alphaRow;
    unsigned expected[4];  // the buffer's samples of the pixel
  };
  // Widening multiplies by 257, so 0x80 becomes 0x8080 and 0xff reaches the full 65535; narrowing
  // keeps the high byte, so 0xab12 becomes 0xab. Without an alpha row the fourth sample is filled
  // as opaque, 65535 or 255.
  const Case cases[] = {
      {"16-bit rows into 16-bit samples", 48, -1, 0x1234, false, {0x1234, 0x1234, 0x1234, 65535}},
      {"8-bit rows into 16-bit samples", 48, 24, 0xff, true, {65535, 65535, 65535, 65535}},
      {"8-bit rows into 16-bit samples", 48, 24, 0x80, true, {0x8080, 0x8080, 0x8080, 0x8080}},
      {"16-bit rows into 8-bit samples", 24, 48, 0xab12, false, {0xab, 0xab, 0xab, 255}},
      {"8-bit rows into 8-bit samples", 24, -1, 0x7f, true, {0x7f, 0x7f, 0x7f, 0x7f}},
  };
  for (const Case &c : cases) {
    QvTiffWriter tiff;
    ASSERT_EQ(tiff.Open("unused.tif", 2, 3, c.alphaRow ? 4 : 3, c.writerBits), 1);
    ASSERT_EQ(tiff.BeginRows(), 1);
    const std::vector<unsigned short> row(2, c.value);
    ASSERT_EQ(tiff.PutRow(row.data(), row.data(), row.data(), c.alphaRow ? row.data() : nullptr, 1,
                          c.rowDepth),
              1);
    // The buffer has 4 samples a pixel even when opened with 3 channels, so this is sample 12,
    // counted in samples of either width.
    const size_t pixel = (2 * 1 + 1) * 4;  // row 1, column 1
    for (int s = 0; s < 4; ++s) {
      const unsigned got = c.writerBits > 32 ? static_cast<const uint16_t *>(tiff.Buffer())[pixel + s]
                                             : static_cast<const unsigned char *>(tiff.Buffer())[pixel + s];
      EXPECT_EQ(got, c.expected[s]) << c.name << " sample " << s;
    }
    // Row 0 was never written: still zero.
    EXPECT_EQ(static_cast<const unsigned char *>(tiff.Buffer())[0], 0) << c.name;
    // The image has 3 rows, so 3 is the first row past the end and -1 the first before the start.
    EXPECT_EQ(tiff.PutRow(row.data(), row.data(), row.data(), nullptr, 3, -1), 0) << c.name;
    EXPECT_EQ(tiff.PutRow(row.data(), row.data(), row.data(), nullptr, -1, -1), 0) << c.name;
  }
}

TEST(ImageRows, RowsNeedAnOpenOutputAndARowOfTheImage) {
  TempDir dir;
  QvImageWriter writer;
  const std::vector<unsigned short> row(4, 9);
  // Before Open both row calls fail without harm to the writer, which is opened and used normally
  // below.
  EXPECT_EQ(writer.BeginRows(), 0);
  EXPECT_EQ(writer.Status(), IMAGE_WRITER_NOT_OPEN);
  EXPECT_EQ(writer.PutRow(row.data(), row.data(), row.data(), nullptr, 0), 0);
  writer.SetFormat(IMAGE_FORMAT_PNG);
  ASSERT_EQ(writer.Open(dir.file("a.png").c_str(), IMAGE_WRITER_WRITE, 4, 2, 3), 1);
  ASSERT_EQ(writer.BeginRows(), 1);
  // With height 2 only rows 0 and 1 exist. The refused rows do not spoil the output: row 1 is
  // still taken and Close succeeds, though row 0 was never given.
  EXPECT_EQ(writer.PutRow(row.data(), row.data(), row.data(), nullptr, 2), 0);
  EXPECT_EQ(writer.PutRow(row.data(), row.data(), row.data(), nullptr, -1), 0);
  EXPECT_EQ(writer.PutRow(row.data(), row.data(), row.data(), nullptr, 1), 1);
  EXPECT_EQ(writer.Close(), 1);
}

TEST(ImageRows, AnAbandonedSgiOutputKeepsTheOldFile) {
  TempDir dir;
  const std::string name = dir.file("frame.rgb");
  { std::ofstream(name) << "old"; }
  {
    // The inner scope makes the destructor run before the old file is checked. One of the two rows
    // has been accepted by then, so the output is under way but incomplete.
    QvImageWriter writer;
    writer.SetFormat(IMAGE_FORMAT_RGB);
    ASSERT_EQ(writer.Open(name.c_str(), IMAGE_WRITER_WRITE, 4, 2, 3), 1);
    ASSERT_EQ(writer.BeginRows(), 1);
    const std::vector<unsigned short> row(4, 200);
    ASSERT_EQ(writer.PutRow(row.data(), row.data(), row.data(), nullptr, 0), 1);
  }  // destroyed without Close, as a run that fails part-way
  EXPECT_EQ(bytesOf(name), "old");
}
