// QvImageWriter on an off-screen frame buffer: statuses, each kind of
// output, tile joins and field merges; QvTiffWriter's layout.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "imagewriter.h"
#include "qvmessage.h"
#include "qvtest.h"
#include "testimages.h"

namespace {

const int kScreenWidth = 64, kScreenHeight = 48;

// The frame buffer's pixel (x, y from the bottom).
std::vector<int> drawn(int x, int y) { return {x * 3, y * 5, 100}; }

class ImageWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    ASSERT_NE(context_, nullptr);
    ASSERT_TRUE(OSMesaMakeCurrent(context_, buffer_.data(), GL_UNSIGNED_BYTE, kScreenWidth, kScreenHeight));
    std::vector<unsigned char> rgba;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) {
        std::vector<int> p = drawn(x, y);
        rgba.insert(rgba.end(), {(unsigned char)p[0], (unsigned char)p[1], (unsigned char)p[2], 255});
      }
    glViewport(0, 0, kScreenWidth, kScreenHeight);
    glRasterPos2f(-1, -1);
    glDrawPixels(kScreenWidth, kScreenHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glFinish();
  }
  void TearDown() override {
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    if (context_) OSMesaDestroyContext(context_);
  }

  // Loads the file and compares it with the frame buffer from (x0, y0).
  void expectDrawn(const std::string &name, int x0, int y0, int width, int height) {
    QvImage image;
    ASSERT_EQ(image.Load(name.c_str()), 1) << name;
    ASSERT_EQ(image.Width(), width);
    ASSERT_EQ(image.Height(), height);
    const auto *p = static_cast<const unsigned char *>(image.GetPixels(8));
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(p[(static_cast<size_t>(y) * width + x) * 4 + c], drawn(x0 + x, y0 + y)[c])
              << name << " x " << x << " y " << y;
  }

  std::vector<unsigned char> buffer_ = std::vector<unsigned char>(kScreenWidth * kScreenHeight * 4);
  OSMesaContext context_ = nullptr;
  TempDir dir_;
};

TEST_F(ImageWriterTest, Statuses) {
  QvImageWriter writer;
  EXPECT_EQ(writer.Open(nullptr, IMAGE_WRITER_WRITE, 4, 4, 3), 0);
  EXPECT_EQ(writer.Status(), IMAGE_WRITER_NO_FILE);
  ASSERT_NE(writer.Open(dir_.file("a.bmp").c_str(), IMAGE_WRITER_WRITE, 10, 10, 3), 0);
  EXPECT_EQ(writer.SetFormat(IMAGE_FORMAT_PNG), 0);
  EXPECT_EQ(writer.Status(), IMAGE_WRITER_OPEN);
  EXPECT_EQ(writer.Open(dir_.file("b.bmp").c_str(), IMAGE_WRITER_WRITE, 4, 4, 3), 0);
  EXPECT_EQ(writer.Status(), IMAGE_WRITER_OPEN);
  EXPECT_EQ(writer.MergeTiles(dir_.file("t").c_str(), 2, 2), 0);
  EXPECT_EQ(writer.Status(), IMAGE_WRITER_OPEN);
  ASSERT_NE(writer.ReadFramebuffer(0, 0, 9, 9, 0), 0);
  ASSERT_NE(writer.Close(), 0);
  EXPECT_EQ(writer.Close(), 0);
  EXPECT_EQ(writer.Status(), IMAGE_WRITER_NOT_OPEN);
  expectDrawn(dir_.file("a.bmp"), 0, 0, 10, 10);
}

TEST_F(ImageWriterTest, RectanglesAreClampedThenCheckedAgainstTheOpenSize) {
  QvImageWriter writer;
  ASSERT_EQ(writer.SetFormat(IMAGE_FORMAT_RGB), 1);
  ASSERT_NE(writer.Open(dir_.file("a.rgb").c_str(), IMAGE_WRITER_WRITE, 10, 10, 3), 0);
  EXPECT_EQ(writer.ReadFramebuffer(0, 0, 10, 9, 0), 0);
  EXPECT_EQ(writer.Status(), IMAGE_WRITER_TOO_LARGE);
  ASSERT_NE(writer.Close(), 0);
  ASSERT_NE(writer.Open(dir_.file("b.rgb").c_str(), IMAGE_WRITER_WRITE, kScreenWidth, kScreenHeight, 3), 0);
  EXPECT_NE(writer.ReadFramebuffer(-5, -5, 200, 200, 0), 0);  // clamped to the screen
  ASSERT_NE(writer.Close(), 0);
  expectDrawn(dir_.file("b.rgb"), 0, 0, kScreenWidth, kScreenHeight);
}

// imageSaveFramebuffer for each kind of output: SGI-RGB, the kit formats
// and 16-bit TIFF.
TEST_F(ImageWriterTest, SavesEveryKindOfOutput) {
  struct Case { const char *name; int format, bits; };
  const Case cases[] = {{"s.rgb", IMAGE_FORMAT_RGB, 24}, {"s48.rgb", IMAGE_FORMAT_RGB, 48},
                        {"s.png", IMAGE_FORMAT_PNG, 24}, {"s.tga", IMAGE_FORMAT_TGA, 24},
                        {"s.tif", IMAGE_FORMAT_TIF, 24}, {"s48.tif", IMAGE_FORMAT_TIF, 48}};
  for (const Case &c : cases) {
    QvImageWriter writer;
    writer.SetFormat(c.format);
    writer.SetBitsPerPixel(c.bits);
    ASSERT_EQ(imageSaveFramebuffer(&writer, dir_.file(c.name).c_str(), 2, 21, 3, 12), 1) << c.name;
    expectDrawn(dir_.file(c.name), 2, 3, 20, 10);
  }
  // The TIFF layout: strip at 134 + 2 x channels, 6 bytes per pixel.
  std::ifstream tiff(dir_.file("s48.tif"), std::ios::binary);
  std::vector<unsigned char> head(140);
  tiff.read(reinterpret_cast<char *>(head.data()), 140);
  EXPECT_EQ(head[10 + 5 * 12 + 8], 140);
  uint32_t count;
  std::memcpy(&count, &head[10 + 8 * 12 + 8], 4);
  EXPECT_EQ(count, 20u * 10u * 6u);
}

// Three channels of 16 bits, 3 x 2 pixels, byte for byte: the directory of
// ten entries, the sample sizes at 134, the strip at 140 with the top row
// first and each sample little-endian; 140 + 3 x 2 x 6 bytes in all.
TEST_F(ImageWriterTest, TiffWriterLayoutForSixteenBitsByteForByte) {
  std::vector<uint16_t> pixels(3 * 2 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(0x1234 + 0x0101 * i);
  ASSERT_EQ(QvTiffWriter::Write(pixels.data(), 3, 2, 3, 48, dir_.file("deep.tif").c_str()), 1);
  std::ifstream tiff(dir_.file("deep.tif"), std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(tiff)), std::istreambuf_iterator<char>());
  std::vector<unsigned char> expected = {
      'I', 'I', 42, 0, 8, 0, 0, 0,  // little-endian, directory at 8
      10, 0,                        // ten entries
      0x00, 0x01, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0,       // 256 ImageWidth, SHORT, 1: 3
      0x01, 0x01, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0,       // 257 ImageLength: 2
      0x02, 0x01, 3, 0, 3, 0, 0, 0, 134, 0, 0, 0,     // 258 BitsPerSample, 3 values at 134
      0x03, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,       // 259 Compression: none
      0x06, 0x01, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0,       // 262 Photometric: RGB
      0x11, 0x01, 4, 0, 1, 0, 0, 0, 140, 0, 0, 0,     // 273 StripOffsets, LONG: 134 + 2 x 3
      0x15, 0x01, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0,       // 277 SamplesPerPixel: 3
      0x16, 0x01, 4, 0, 1, 0, 0, 0, 2, 0, 0, 0,       // 278 RowsPerStrip: the height
      0x17, 0x01, 4, 0, 1, 0, 0, 0, 36, 0, 0, 0,      // 279 StripByteCounts: 3 x 2 x 3 x 2
      0x1c, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,       // 284 PlanarConfiguration: chunky
      0, 0, 0, 0,                                     // no further directory
      16, 0, 16, 0, 16, 0,                            // bits per sample
  };
  ASSERT_EQ(expected.size(), 140u);
  // The strip: buffer row 1 (the top) first, R, G, B of each pixel, no alpha.
  for (int row : {1, 0})
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c) {
        const uint16_t v = pixels[(row * 3 + x) * 4 + c];
        expected.push_back(static_cast<unsigned char>(v & 0xff));
        expected.push_back(static_cast<unsigned char>(v >> 8));
      }
  ASSERT_EQ(bytes.size(), 140u + 3 * 2 * 6);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
}

// With a fourth sample the directory has an eleventh entry, ExtraSamples,
// which says the alpha is unassociated: an independent reader must see an
// alpha channel of that kind, with the values written, at both sample sizes.
TEST_F(ImageWriterTest, TiffWriterMarksTheFourthSampleAsUnassociatedAlpha) {
  struct Case {
    const char *name;
    int bits, sampleBytes;
    std::string depth;  // as identify reports it
  };
  const Case cases[] = {{"four8.tif", 32, 1, "8"}, {"four16.tif", 64, 2, "16"}};
  for (const Case &c : cases) {
    // 3 x 2 pixels: red 200, green 100, blue 50 everywhere, alpha 0 in the
    // bottom row (a background colour kept at alpha 0) and full in the top.
    std::vector<uint16_t> values;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) values.insert(values.end(), {200, 100, 50, uint16_t(y ? 255 : 0)});
    std::vector<unsigned char> pixels(values.size() * c.sampleBytes);
    for (size_t i = 0; i < values.size(); ++i) {
      if (c.sampleBytes == 1) {
        pixels[i] = static_cast<unsigned char>(values[i]);
      } else {
        const uint16_t wide = static_cast<uint16_t>(values[i] * 257);
        std::memcpy(&pixels[2 * i], &wide, 2);
      }
    }
    const std::string path = dir_.file(c.name);
    ASSERT_EQ(QvTiffWriter::Write(pixels.data(), 3, 2, 4, c.bits, path.c_str()), 1) << c.name;
    std::ifstream tiff(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(tiff)), std::istreambuf_iterator<char>());
    // 11 entries: the sample sizes at 146, the strip at 154.
    ASSERT_EQ(bytes.size(), 154u + 3 * 2 * 4 * c.sampleBytes) << c.name;
    EXPECT_EQ(bytes[8], 11) << c.name;
    EXPECT_EQ(bytes[10 + 5 * 12 + 8], 154) << c.name;

    QvProgramRun seen = qvRunCommand("identify -format '%[tiff:alpha] %A %z %[channels]' '" + path + "' 2>&1");
    EXPECT_EQ(seen.output, "unassociated True " + c.depth + " srgba") << c.name;
    // The top row (first in the file) is opaque; the bottom row keeps its
    // colour at alpha 0.
    QvProgramRun listed = qvRunCommand("convert '" + path + "' -depth 8 txt:- 2>&1");
    for (const char *pixel : {"1,0: (200,100,50,255)", "1,1: (200,100,50,0)"})
      EXPECT_NE(listed.output.find(pixel), std::string::npos) << c.name << " " << pixel << "\n" << listed.output;
  }
  std::vector<unsigned char> pixels(3 * 2 * 4, 7);
  EXPECT_EQ(QvTiffWriter::Write(pixels.data(), 3, 2, 4, 32, dir_.file("no/dir.tif").c_str()), 0);
}

TEST_F(ImageWriterTest, FailedSavesRecordTheirMessages) {
  QvImageWriter writer;
  writer.SetFormat(IMAGE_FORMAT_RGB);
  messageClearError();
  EXPECT_EQ(imageSaveFramebuffer(&writer, dir_.file("no/dir/x.rgb").c_str(), 0, 9, 0, 9), 0);
  EXPECT_TRUE(messageHasError());
  // The system's reason follows the message.
  std::string expected = messageFormat("qvmsg", 79, dir_.file("no/dir/x.rgb").c_str());
  EXPECT_EQ(std::string(messageGetLastError()).substr(0, expected.size()), expected);
  messageClearError();
}

TEST_F(ImageWriterTest, TilesJoinRowByRowFromTheBottom) {
  for (int format : {IMAGE_FORMAT_RGB, IMAGE_FORMAT_PNG}) {
    SCOPED_TRACE(format);
    const std::string name = dir_.file(format ? "joined.png" : "joined.rgb");
    const int tileWidth = 10, tileHeight = 8;
    for (int k = 1; k <= 4; ++k) {
      QvImage tile;
      tile.SetPixels(mallocCopy(std::vector<unsigned char>(tileWidth * tileHeight * 4, static_cast<unsigned char>(40 * k))),
                     tileWidth, tileHeight, 3, 8);
      ASSERT_EQ(tile.Save(imageTileName(name, k).c_str(), format), 1);
    }
    QvImageWriter writer;
    writer.SetFormat(format);
    ASSERT_EQ(writer.MergeTiles(name.c_str(), 2, 2), 1);
    QvImage joined;
    ASSERT_EQ(joined.Load(name.c_str()), 1);
    ASSERT_EQ(joined.Width(), 20);
    ASSERT_EQ(joined.Height(), 16);
    const auto *p = static_cast<const unsigned char *>(joined.GetPixels(8));
    struct Corner { int x, y, tile; };
    for (const Corner &c : {Corner{0, 0, 1}, Corner{19, 0, 2}, Corner{0, 15, 3}, Corner{19, 15, 4}, Corner{10, 7, 2}})
      EXPECT_EQ(p[(c.y * 20 + c.x) * 4], 40 * c.tile) << c.x << " " << c.y;
    for (int k = 1; k <= 4; ++k) EXPECT_NE(access(imageTileName(name, k).c_str(), F_OK), 0);
  }
  // The tiles are hidden beside the picture, named with the process that draws them.
  const std::string pid = std::to_string(getpid());
  struct Case { const char *picture; int tile; std::string expected; };
  const Case names[] = {
      {"o.png", 1, ".o.png." + pid + "_tmp_1"},
      {"ro/o.png", 12, "ro/.o.png." + pid + "_tmp_12"},
      {"a/.b_tmp_1i", 3, "a/.b_tmp_1i_tmp_3"},
  };
  for (const Case &c : names) EXPECT_EQ(imageTileName(c.picture, c.tile), c.expected) << c.picture;
  QvImageWriter writer;
  writer.SetFormat(IMAGE_FORMAT_RGB);
  EXPECT_EQ(writer.MergeTiles(dir_.file("none").c_str(), 2, 2), 0);
  EXPECT_EQ(writer.Status(), IMAGE_WRITER_NO_FILE);
}

// The parts a killed run left beside a picture (tiles, fields and the
// unfinished file of one being written) are removed by a later run for that
// picture, whatever size it drew; a live run's parts, another picture's and
// files of other names stay.
TEST_F(ImageWriterTest, PartsOfRunsThatAreGoneAreRemoved) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string gone = std::to_string(child), live = std::to_string(getppid());
  struct Case { std::string name; bool removed; };
  const Case cases[] = {
      {".p.tif." + gone + "_tmp_1", true},
      {".p.tif." + gone + "_tmp_56", true},
      {".p.tif." + gone + "_tmp_1i", true},
      {".p.tif." + gone + "_tmp_2i_tmp_3", true},
      {"..p.tif." + gone + "_tmp_7." + gone + ".Ab3dEf", true},
      {".p.tif." + live + "_tmp_1", false},
      {".p.tif." + std::to_string(getpid()) + "_tmp_1", false},
      {".q.tif." + gone + "_tmp_1", false},
      {".p.tif_tmp_1", false},
      {".p.tif." + gone + ".Ab3dEf", false},  // the writers' own, fileRemoveStaleTemporaries's
      {"p.tif." + gone + "_tmp_1", false},
  };
  std::vector<std::string> expected;
  for (const Case &c : cases) {
    std::ofstream(dir_.file(c.name)) << "part";
    if (c.removed) expected.push_back(dir_.file(c.name));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(imageRemoveStaleParts(dir_.file("p.tif")), expected);
  for (const Case &c : cases) EXPECT_EQ(access(dir_.file(c.name).c_str(), F_OK) != 0, c.removed) << c.name;
}

TEST_F(ImageWriterTest, FieldsInterleave) {
  for (int format : {IMAGE_FORMAT_RGB, IMAGE_FORMAT_BMP}) {
    for (int order : {1, 0}) {
      SCOPED_TRACE(std::to_string(format) + " order " + std::to_string(order));
      QvImage first, second;
      first.SetPixels(mallocCopy(std::vector<unsigned char>(4 * 5 * 4, 11)), 4, 5, 3, 8);
      second.SetPixels(mallocCopy(std::vector<unsigned char>(4 * 5 * 4, 22)), 4, 5, 3, 8);
      first.SetFormat(format);
      second.SetFormat(format);
      if (format) {  // kit images hold their bitmaps
        first.MakeBitmap();
        second.MakeBitmap();
      }
      std::string frame = dir_.file("frame" + std::to_string(format) + std::to_string(order));
      QvImageWriter writer;
      ASSERT_EQ(writer.MergeFields(&first, &second, 4, 5, order, frame.c_str()), 1);
      QvImage merged;
      ASSERT_EQ(merged.Load(frame.c_str()), 1);
      const auto *p = static_cast<const unsigned char *>(merged.GetPixels(8));
      for (int row = 0; row < 5; ++row) {
        bool fromFirst = (row % 2 == 0) == (order == 1);
        EXPECT_EQ(p[row * 4 * 4], fromFirst ? 11 : 22) << row;
      }
    }
  }
  QvImage a, b;
  a.SetPixels(mallocCopy(std::vector<unsigned char>(16, 1)), 2, 2, 3, 8);
  b.SetPixels(mallocCopy(std::vector<unsigned char>(16, 1)), 2, 2, 3, 8);
  b.SetFormat(IMAGE_FORMAT_PNG);
  QvImageWriter writer;
  EXPECT_EQ(writer.MergeFields(&a, &b, 2, 2, 1, dir_.file("mixed").c_str()), 0);
  EXPECT_EQ(writer.MergeFields(&a, &a, 3, 2, 1, dir_.file("larger").c_str()), 0);
}

TEST_F(ImageWriterTest, GrabsHoldTheRectangle) {
  for (int format : {IMAGE_FORMAT_RGB, IMAGE_FORMAT_JPG}) {
    QvImageWriter writer;
    writer.SetFormat(format);
    int width = -1, height = -1;
    std::unique_ptr<QvImage> image(writer.GrabFramebuffer(5, 6, 14, 9, &width, &height, 0));
    ASSERT_TRUE(image) << format;
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(image->Format(), format);
    const auto *p = static_cast<const unsigned char *>(image->GetPixels(8));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[(2 * 10 + 3) * 4 + 0], drawn(8, 8)[0]);
    EXPECT_EQ(p[(2 * 10 + 3) * 4 + 1], drawn(8, 8)[1]);
  }
}

}  // namespace
