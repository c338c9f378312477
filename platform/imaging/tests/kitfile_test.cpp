// Image files of the kit: every format and depth written and read back,
// recognition, and refusals.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging.h"

namespace {

class KitFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kitfileXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  std::string dir_;
};

// A picture of `colours` distinct colours (at most 256) in blue-green-red
// order, rows from the bottom, 32 bits with a varying alpha.
kitBitmap makeBitmap(int width, int height, int colours, int depth) {
  kitBitmap b;
  kitBitmapCreate(&b, width, height, depth, KIT_ORDER_BGR, KIT_ROWS_BOTTOM_UP);
  for (int k = 0; k < height; ++k)
    for (int x = 0; x < width; ++x) {
      int index = (x + 3 * k) % colours;
      // Distinct colours of 5-bit values (multiples of 8 with the top bits
      // repeated), which 16-bit Targa keeps.
      int fives[3] = {(index * 13) % 32, index / 32 * 4 + index % 4, index % 32};
      unsigned char *p = b.data + k * b.bytesPerRow + x * (depth / 8);
      for (int i = 0; i < 3; ++i)
        p[i] = static_cast<unsigned char>(colours <= 2 ? index * 255 : fives[i] * 8 | fives[i] >> 2);
      if (depth == 32) p[3] = static_cast<unsigned char>(255 - 10 * x);
    }
  return b;
}

// The pixel at (x, row from the top) as R, G, B, A whatever the bitmap's orders.
std::vector<int> pixelAt(const kitBitmap &b, int x, int rowFromTop) {
  int k = b.rowOrder == KIT_ROWS_BOTTOM_UP ? b.height - 1 - rowFromTop : rowFromTop;
  const unsigned char *p = b.data + k * b.bytesPerRow + x * (b.bitsPerPixel / 8);
  bool bgr = b.colorOrder == KIT_ORDER_BGR;
  return {bgr ? p[2] : p[0], p[1], bgr ? p[0] : p[2], b.bitsPerPixel == 32 ? p[3] : 255};
}

std::vector<int> grey(const std::vector<int> &rgba) {
  int v = (263 * rgba[0] + 655 * rgba[1] + 82 * rgba[2] + 500) / 1000;
  return {v, v, v, 255};
}

TEST_F(KitFile, EveryFormatAndDepthReadsBack) {
  struct Case { int format; int depth; int colours; bool alpha; int tolerance; bool grey; };
  const Case cases[] = {
      {KIT_FORMAT_BMP, 1, 2, false, 0, false},   {KIT_FORMAT_BMP, 4, 16, false, 0, false},
      {KIT_FORMAT_BMP, 8, 200, false, 0, false}, {KIT_FORMAT_BMP, 24, 256, false, 0, false},
      {KIT_FORMAT_TGA, 8, 256, false, 0, false}, {KIT_FORMAT_TGA, 16, 256, false, 0, false},
      {KIT_FORMAT_TGA, 24, 256, false, 0, false}, {KIT_FORMAT_TGA, 32, 256, true, 0, false},
      {KIT_FORMAT_GIF, 8, 256, false, 0, false}, {KIT_FORMAT_TIFF, 1, 2, false, 0, false},
      {KIT_FORMAT_TIFF, 4, 16, false, 0, false}, {KIT_FORMAT_TIFF, 8, 256, false, 0, false},
      {KIT_FORMAT_TIFF, 16, 256, false, 0, true}, {KIT_FORMAT_TIFF, 24, 256, false, 0, false},
      {KIT_FORMAT_JPEG, 24, 256, false, 40, false}, {KIT_FORMAT_EPS, 8, 256, false, 0, false},
      {KIT_FORMAT_EPS, 24, 256, false, 0, false},
      {KIT_FORMAT_PNG, 1, 2, false, 0, false},   {KIT_FORMAT_PNG, 4, 16, false, 0, false},
      {KIT_FORMAT_PNG, 8, 256, false, 0, false}, {KIT_FORMAT_PNG, 24, 256, false, 0, false},
  };
  for (const Case &c : cases) {
    std::string name = path("f" + std::to_string(c.format) + "_" + std::to_string(c.depth));
    SCOPED_TRACE(name);
    // JPEG is tested on a smooth picture, where its losses stay small.
    kitBitmap source = makeBitmap(19, 7, c.format == KIT_FORMAT_JPEG ? 1 : c.colours, c.alpha ? 32 : 24);
    if (c.format == KIT_FORMAT_JPEG)
      for (int i = 0; i < source.height * source.bytesPerRow; ++i) source.data[i] = static_cast<unsigned char>(60 + i % 3 * 50);
    ASSERT_EQ(kitFileSave(name.c_str(), &source, c.format, c.depth, c.format == KIT_FORMAT_JPEG ? 2 : 0), KIT_SUCCESS);
    kitFileInfo info;
    ASSERT_EQ(kitFileGetInfo(name.c_str(), &info), KIT_SUCCESS);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.width, 19);
    EXPECT_EQ(info.height, 7);
    EXPECT_EQ(info.bitsPerPixel == 32, c.alpha);
    kitBitmap loaded;
    kitBitmapInit(&loaded, 0, 0, 0);
    ASSERT_EQ(kitFileLoad(name.c_str(), &loaded, c.alpha ? 32 : 24, KIT_ORDER_BGR), KIT_SUCCESS);
    EXPECT_EQ(loaded.rowOrder, KIT_ROWS_TOP_DOWN);
    ASSERT_EQ(loaded.width, 19);
    ASSERT_EQ(loaded.height, 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 19; ++x) {
        std::vector<int> want = pixelAt(source, x, y), got = pixelAt(loaded, x, y);
        if (c.grey) want = grey(want);
        for (int i = 0; i < 4; ++i)
          ASSERT_LE(std::abs(want[i] - got[i]), c.tolerance) << "x " << x << " y " << y << " channel " << i;
      }
    kitBitmapFree(&source);
    kitBitmapFree(&loaded);
  }
}

TEST_F(KitFile, ManyColoursFallBackToAFixedPalette) {
  kitBitmap source;
  kitBitmapCreate(&source, 40, 40, 24, KIT_ORDER_RGB, KIT_ROWS_TOP_DOWN);
  for (int i = 0; i < 40 * source.bytesPerRow; ++i) source.data[i] = static_cast<unsigned char>(i * 7);
  std::string name = path("many.gif");
  ASSERT_EQ(kitFileSave(name.c_str(), &source, KIT_FORMAT_GIF, 8, 0), KIT_SUCCESS);
  kitBitmap loaded;
  kitBitmapInit(&loaded, 0, 0, 0);
  ASSERT_EQ(kitFileLoad(name.c_str(), &loaded, 24, KIT_ORDER_RGB), KIT_SUCCESS);
  // Six levels per channel: within half a step (26) of the original.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      for (int i = 0; i < 3; ++i)
        ASSERT_LE(std::abs(pixelAt(source, x, y)[i] - pixelAt(loaded, x, y)[i]), 26);
  kitBitmapFree(&source);
  kitBitmapFree(&loaded);
}

// A BMP file of `bits` per pixel (compression 1 for 8 bits, 2 for 4) with a
// palette of black, red, green, blue and the given run-length data.
std::vector<unsigned char> rleBmp(int width, int height, int bits, const std::vector<unsigned char> &data) {
  std::vector<unsigned char> f(14 + 40 + 16, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<uint32_t>(f.size() + data.size()));
  put32(10, 14 + 40 + 16);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  f[26] = 1;
  f[28] = static_cast<unsigned char>(bits);
  put32(30, bits == 8 ? 1 : 2);
  put32(34, static_cast<uint32_t>(data.size()));
  put32(46, 4);
  const unsigned char palette[16] = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};  // B, G, R, 0
  std::copy(palette, palette + 16, f.begin() + 54);
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// Run-length BMP files: runs, literal stretches with their padding, skips,
// row and picture ends; pixels a skip passes over take palette entry 0.
TEST_F(KitFile, RunLengthBmpFilesRead) {
  enum { K = 0, R = 1, G = 2, B = 3 };  // the palette's entries
  struct Case {
    const char *name;
    int width, height, bits;
    std::vector<unsigned char> data;
    std::vector<int> rowsFromTop;  // palette entries
  };
  const Case cases[] = {
      {"rle8", 5, 3, 8,
       {3, R, 2, G, 0, 0,                    // bottom row: a run of 3, a run of 2, row end
        0, 3, B, G, R, 0, 2, B, 0, 0,        // a literal stretch of 3 (padded), a run of 2
        1, G, 0, 2, 2, 0, 1, B, 0, 1},       // top row: skip 2 right, then the picture ends
       {G, K, K, B, K, B, G, R, B, B, R, R, R, G, G}},
      {"rle4", 8, 1, 4,
       {4, R << 4 | G, 0, 3, B << 4 | R, G << 4, 1, B << 4, 0, 1},  // alternating run, literal of 3
       {R, G, R, G, B, R, G, B}},
  };
  const int colours[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned char> bytes = rleBmp(c.width, c.height, c.bits, c.data);
    FILE *f = std::fopen(path(c.name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    kitBitmap loaded;
    kitBitmapInit(&loaded, 0, 0, 0);
    ASSERT_EQ(kitFileLoad(path(c.name).c_str(), &loaded, 24, KIT_ORDER_RGB), KIT_SUCCESS);
    ASSERT_EQ(loaded.width, c.width);
    ASSERT_EQ(loaded.height, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const int *want = colours[c.rowsFromTop[static_cast<size_t>(y) * c.width + x]];
        std::vector<int> got = pixelAt(loaded, x, y);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], want[i]) << "x " << x << " y " << y << " channel " << i;
      }
    kitBitmapFree(&loaded);

    // Cut inside its data, the file is refused.
    FILE *cut = std::fopen(path("cut").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size() - c.data.size() + 5, cut);
    std::fclose(cut);
    kitBitmapInit(&loaded, 0, 0, 0);
    EXPECT_EQ(kitFileLoad(path("cut").c_str(), &loaded, 24, KIT_ORDER_RGB), KIT_ERROR_READ);
    EXPECT_EQ(loaded.data, nullptr);
  }
}

TEST_F(KitFile, RefusalsAndUnknownFiles) {
  kitBitmap source = makeBitmap(4, 4, 4, 24);
  struct Case { int format, depth, expected; };
  const Case cases[] = {
      {KIT_FORMAT_GIF, 24, KIT_ERROR_DEPTH}, {KIT_FORMAT_TIFF, 32, KIT_ERROR_DEPTH},
      {KIT_FORMAT_JPEG, 8, KIT_ERROR_DEPTH}, {KIT_FORMAT_PNG, 32, KIT_ERROR_DEPTH},
      {KIT_FORMAT_EPS_PREVIEW, 8, KIT_ERROR_FORMAT}, {99, 24, KIT_ERROR_FORMAT},
  };
  for (const Case &c : cases)
    EXPECT_EQ(kitFileSave(path("x").c_str(), &source, c.format, c.depth, 0), c.expected) << c.format;
  EXPECT_EQ(kitFileSave(path("missing/dir/x.bmp").c_str(), &source, KIT_FORMAT_BMP, 24, 0), KIT_ERROR_OPEN);
  kitFileInfo info;
  EXPECT_EQ(kitFileGetInfo(path("none").c_str(), &info), KIT_ERROR_OPEN);
  // An SGI image file (magic 474) is not the kit's: the caller reads it itself.
  FILE *f = std::fopen(path("image.rgb").c_str(), "wb");
  unsigned char sgi[512] = {0x01, 0xda, 0x01, 0x01, 0x00, 0x03, 0x00, 0x04, 0x00, 0x04, 0x00, 0x03};
  std::fwrite(sgi, 1, sizeof sgi, f);
  std::fclose(f);
  EXPECT_EQ(kitFileGetInfo(path("image.rgb").c_str(), &info), KIT_ERROR_FORMAT);
  kitBitmap loaded;
  kitBitmapInit(&loaded, 0, 0, 0);
  EXPECT_EQ(kitFileLoad(path("image.rgb").c_str(), &loaded, 24, KIT_ORDER_BGR), KIT_ERROR_FORMAT);
  EXPECT_EQ(loaded.data, nullptr);
  // A truncated BMP is recognised but cannot be read.
  ASSERT_EQ(kitFileSave(path("cut.bmp").c_str(), &source, KIT_FORMAT_BMP, 24, 0), KIT_SUCCESS);
  ASSERT_EQ(truncate(path("cut.bmp").c_str(), 60), 0);
  EXPECT_EQ(kitFileLoad(path("cut.bmp").c_str(), &loaded, 24, KIT_ORDER_BGR), KIT_ERROR_READ);
  kitBitmapFree(&source);
}

// Little-endian fields into a byte string.
void putLe(std::string &bytes, size_t at, uint32_t value, int size) {
  if (bytes.size() < at + size) bytes.resize(at + size, '\0');
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// A BMP of one 24-bit pixel row; the fields given replace the header's.
std::string bmpBytes(uint32_t headerSize, int32_t width, int32_t height, size_t total) {
  std::string b = "BM";
  putLe(b, 10, 54, 4);
  putLe(b, 14, headerSize, 4);
  putLe(b, 18, static_cast<uint32_t>(width), 4);
  putLe(b, 22, static_cast<uint32_t>(height), 4);
  putLe(b, 26, 1, 2);
  putLe(b, 28, 24, 2);
  b.resize(54, '\0');
  b.resize(total, '\x7f');
  return b;
}

// A Targa header of that type and size followed by `data` bytes.
std::string tgaBytes(int type, int width, int height, size_t data) {
  std::string b(18, '\0');
  b[2] = static_cast<char>(type);
  putLe(b, 12, static_cast<uint32_t>(width), 2);
  putLe(b, 14, static_cast<uint32_t>(height), 2);
  b[16] = 32;
  b[17] = 8;
  b.resize(18 + data, '\x01');
  return b;
}

std::string epsBytes(int width, int height, const std::string &pixels, bool direct = false) {
  return "%!PS-Adobe-3.0 EPSF-3.0\n/Width " + std::to_string(width) + " /Height " +
         std::to_string(height) + "\n" +
         (direct ? "/DeviceRGB setcolorspace\n" : "[/Indexed /DeviceRGB 0 <ff0000>] setcolorspace\n") +
         "/ASCIIHexDecode filter >> image\n" + pixels + ">\n";
}

// Big-endian fields into a byte string.
void putBe(std::string &bytes, size_t at, uint32_t value, int size) {
  if (bytes.size() < at + size) bytes.resize(at + size, '\0');
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * (size - 1 - i))) & 0xff);
}

// The CRC of PNG chunks (ISO 3309, reflected, polynomial 0xedb88320).
uint32_t crcOf(const std::string &bytes) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return crc ^ 0xffffffffu;
}

std::string pngChunk(const std::string &type, const std::string &data) {
  std::string length, crc;
  putBe(length, 0, static_cast<uint32_t>(data.size()), 4);
  putBe(crc, 0, crcOf(type + data), 4);
  return length + type + data + crc;
}

// An 8-bit RGB PNG of that size whose only pixel data is a deflated row of
// four zero bytes (69 bytes in all).
std::string pngBytes(uint32_t width, uint32_t height) {
  std::string header;
  putBe(header, 0, width, 4);
  putBe(header, 4, height, 4);
  header += std::string("\x08\x02\x00\x00\x00", 5);
  const std::string deflated("\x78\x9c\x63\x60\x60\x60\x00\x00\x00\x04\x00\x01", 12);
  return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) + pngChunk("IDAT", deflated) +
         pngChunk("IEND", "");
}

// An 8-bit grey TIFF of that size with one strip of `data` bytes (125
// bytes with 15), uncompressed unless a compression is given.
std::string tiffBytes(uint32_t width, uint32_t height, size_t data, uint32_t compression = 1) {
  struct Entry { uint16_t tag, type; uint32_t value; };
  const uint32_t dataAt = 8 + 2 + 8 * 12 + 4;
  const Entry entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, compression},
                           {262, 3, 1}, {273, 4, dataAt}, {277, 3, 1},
                           {279, 4, static_cast<uint32_t>(data)}};
  std::string b = "II*";
  putLe(b, 4, 8, 4);
  putLe(b, 8, 8, 2);
  size_t at = 10;
  for (const Entry &e : entries) {
    putLe(b, at, e.tag, 2);
    putLe(b, at + 2, e.type, 2);
    putLe(b, at + 4, 1, 4);
    putLe(b, at + 8, e.value, e.type == 3 ? 2 : 4);
    at += 12;
  }
  putLe(b, at, 0, 4);
  b.resize(dataAt + data, '\x80');
  return b;
}

// A GIF of that logical screen holding one image of that size, of which only
// the first pixel is coded (35 bytes).
std::string gifBytes(int screenWidth, int screenHeight, int imageWidth, int imageHeight) {
  std::string b = "GIF89a";
  putLe(b, 6, static_cast<uint32_t>(screenWidth), 2);
  putLe(b, 8, static_cast<uint32_t>(screenHeight), 2);
  b.resize(13, '\0');
  b += ',';
  putLe(b, 14, 0, 4);
  putLe(b, 18, static_cast<uint32_t>(imageWidth), 2);
  putLe(b, 20, static_cast<uint32_t>(imageHeight), 2);
  b += '\x80';                                   // a local map of two colours
  b += std::string("\x00\x00\x00\xff\xff\xff", 6);
  // Codes of 3 bits from the least significant: clear (4), index 0, end (5).
  b += std::string("\x02\x02\x44\x01\x00;", 6);
  return b;
}

// The process's peak resident size.
long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Headers that claim more than the file holds, or sizes that wrap, are
// refused as damaged before anything is allocated for them.
TEST_F(KitFile, ClaimsBeyondTheFileAreRefused) {
  struct Case {
    const char *name;
    std::string bytes;
    int info;  // kitFileGetInfo's answer
    int load = KIT_ERROR_READ;
  };
  const Case cases[] = {
      // 14 + the header size wraps to 2 in 32 bits: the header would be read past the file.
      {"bmp header size wraps", bmpBytes(0xfffffff4u, 1, 1, 26), KIT_ERROR_READ},
      {"bmp height INT_MIN", bmpBytes(40, 1, INT32_MIN, 58), KIT_ERROR_READ},
      {"bmp rows beyond the file", bmpBytes(40, 60000, -60000, 58), KIT_SUCCESS},
      {"bmp pixels offset beyond the file", [] {
         std::string b = bmpBytes(40, 1, 1, 58);
         putLe(b, 10, 0xfffffff0u, 4);
         return b;
       }(), KIT_SUCCESS},
      // 18 bytes that once asked for 65535 x 65535 x 4 bytes.
      {"tga plain without pixels", tgaBytes(2, 65535, 65535, 0), KIT_SUCCESS},
      {"tga run-length without pixels", tgaBytes(10, 65535, 65535, 40), KIT_SUCCESS},
      {"eps without pixels", epsBytes(65535, 65535, "00"), KIT_SUCCESS},
      // Files of under 70 bytes that once had 17 GB of picture zeroed before
      // a pixel was read: beyond what the kit holds, whatever the data.
      {"png 65535 square", pngBytes(65535, 65535), KIT_SUCCESS},
      {"tiff 65535 square", tiffBytes(65535, 65535, 15), KIT_SUCCESS},
      {"gif screen 65535 square", gifBytes(65535, 65535, 1, 1), KIT_SUCCESS},
      // Sizes the kit holds, but not from so few compressed bytes.
      {"png beyond its deflated bytes", pngBytes(16384, 16384), KIT_SUCCESS},
      {"tiff beyond its plain bytes", tiffBytes(16384, 16384, 15), KIT_SUCCESS},
      {"gif image beyond its coded bytes", gifBytes(0, 0, 16384, 16384), KIT_SUCCESS},
      {"full-colour eps without pixels", epsBytes(65535, 65535, "000000", true), KIT_SUCCESS},
      // 125 bytes that once had 256 MB zeroed: JPEG codes a block in two bits at best.
      {"tiff beyond its jpeg bytes", tiffBytes(16384, 16384, 15, 7), KIT_SUCCESS},
      // Compressions whose best ratio is not known are not read at all.
      {"tiff under zstd", tiffBytes(16384, 16384, 15, 50000), KIT_SUCCESS},
      {"small tiff under zstd", tiffBytes(3, 5, 15, 50000), KIT_SUCCESS},
      {"tiff under an unknown compression", tiffBytes(3, 5, 15, 60000), KIT_SUCCESS},
      // A grey image carrying a colour map of 0-bit entries: the map was read past the file.
      {"tga map entries of no size", [] {
         std::string b = tgaBytes(11, 7, 7, 0);
         b[1] = 1;
         b[5] = 24;
         b[16] = 8;
         return b;
       }(), KIT_ERROR_FORMAT, KIT_ERROR_FORMAT},
  };
  // Refused before anything is allocated: the process's peak grows by less
  // than one of the pictures claimed (256 MB and more, zero-filled).
  const long peakBefore = peakKilobytes();
  for (const Case &c : cases) {
    const std::string name = path("claim");
    FILE *f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    std::fclose(f);
    kitFileInfo info;
    EXPECT_EQ(kitFileGetInfo(name.c_str(), &info), c.info) << c.name;
    kitBitmap loaded;
    kitBitmapInit(&loaded, 0, 0, 0);
    EXPECT_EQ(kitFileLoad(name.c_str(), &loaded, 32, KIT_ORDER_RGB), c.load) << c.name;
    EXPECT_EQ(loaded.data, nullptr) << c.name;
  }
  EXPECT_LT(peakKilobytes() - peakBefore, 128 * 1024);
  // The same forms with their pixels read.
  std::string repeated = tgaBytes(10, 3, 1, 5);
  repeated[18] = '\x82';  // one pixel three times
  const std::string whole[] = {bmpBytes(40, 1, -1, 58), tgaBytes(2, 2, 1, 8), repeated,
                               epsBytes(2, 1, "0000"), epsBytes(2, 1, "ff000000ff00", true), pngBytes(1, 1),
                               tiffBytes(3, 5, 15), gifBytes(1, 1, 1, 1)};
  for (const std::string &bytes : whole) {
    const std::string name = path("whole");
    FILE *f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    kitBitmap loaded;
    kitBitmapInit(&loaded, 0, 0, 0);
    EXPECT_EQ(kitFileLoad(name.c_str(), &loaded, 32, KIT_ORDER_RGB), KIT_SUCCESS) << bytes.size();
    kitBitmapFree(&loaded);
  }
}

// Pictures of one colour compress about as far as their coding can: each
// format's bound on what its bytes expand to must still let them read.
TEST_F(KitFile, PicturesOfOneColourRead) {
  const int width = 1024, height = 1024;
  kitBitmap source;
  ASSERT_EQ(kitBitmapCreate(&source, width, height, 24, KIT_ORDER_RGB, KIT_ROWS_TOP_DOWN), KIT_SUCCESS);
  for (int k = 0; k < height; ++k)
    for (int x = 0; x < width; ++x) std::copy_n("\x20\x60\xa0", 3, source.data + k * source.bytesPerRow + 3 * x);
  struct Case { const char *name; int format, depth; };
  const Case cases[] = {{"png", KIT_FORMAT_PNG, 24}, {"gif", KIT_FORMAT_GIF, 8},
                        {"tif", KIT_FORMAT_TIFF, 24}};
  for (const Case &c : cases) {
    const std::string name = path(std::string("flat.") + c.name);
    ASSERT_EQ(kitFileSave(name.c_str(), &source, c.format, c.depth, 0), KIT_SUCCESS) << c.name;
    kitBitmap loaded;
    kitBitmapInit(&loaded, 0, 0, 0);
    ASSERT_EQ(kitFileLoad(name.c_str(), &loaded, 24, KIT_ORDER_RGB), KIT_SUCCESS) << c.name;
    EXPECT_EQ(loaded.width, width) << c.name;
    EXPECT_EQ(loaded.height, height) << c.name;
    EXPECT_EQ(pixelAt(loaded, width - 1, height - 1), (std::vector<int>{0x20, 0x60, 0xa0, 255})) << c.name;
    kitBitmapFree(&loaded);
  }
  kitBitmapFree(&source);
}

// What each format's fields hold bounds what is saved, never the size of
// a picture in memory: a side beyond a format's, or more pixel bytes than a
// BMP file's 32-bit sizes address, is refused before the file is made.
TEST_F(KitFile, SavesAreBoundedByTheFormatsFields) {
  struct Case { const char *name; int format, width, height, depth, expected; };
  const Case cases[] = {
      {"jpeg at its widest", KIT_FORMAT_JPEG, 65500, 1, 24, KIT_SUCCESS},
      {"jpeg beyond", KIT_FORMAT_JPEG, 65501, 1, 24, KIT_ERROR_SIZE},
      {"tga at its tallest", KIT_FORMAT_TGA, 1, 65535, 24, KIT_SUCCESS},
      {"tga beyond", KIT_FORMAT_TGA, 65536, 1, 24, KIT_ERROR_SIZE},
      {"gif beyond", KIT_FORMAT_GIF, 1, 65536, 8, KIT_ERROR_SIZE},
      {"png beyond libpng's limit", KIT_FORMAT_PNG, 1000001, 1, 24, KIT_ERROR_SIZE},
      {"png of a gigapixel", KIT_FORMAT_PNG, 32768, 32768, 24, KIT_SUCCESS},
      {"bmp within 4 GiB", KIT_FORMAT_BMP, 37000, 37000, 24, KIT_SUCCESS},
      {"bmp beyond 4 GiB", KIT_FORMAT_BMP, 38000, 38000, 24, KIT_ERROR_SIZE},
      {"bmp of one bit within 4 GiB", KIT_FORMAT_BMP, 65535, 65535, 1, KIT_SUCCESS},
      {"tiff beyond 4 GiB in BigTIFF", KIT_FORMAT_TIFF, 65535, 65535, 24, KIT_SUCCESS},
  };
  for (const Case &c : cases)
    EXPECT_EQ(kitFileSaveFits(c.format, c.width, c.height, c.depth), c.expected) << c.name;
  int64_t side = 0, bytes = 0;
  ASSERT_EQ(kitFileSaveLimits(KIT_FORMAT_JPEG, &side, &bytes), KIT_SUCCESS);
  EXPECT_EQ(side, 65500);
  EXPECT_EQ(bytes, 0);
  ASSERT_EQ(kitFileSaveLimits(KIT_FORMAT_BMP, &side, &bytes), KIT_SUCCESS);
  EXPECT_GT(bytes, 0);

  // A row too wide for JPEG is refused and no file is left.
  kitBitmap wide = makeBitmap(65501, 1, 1, 24);
  const std::string name = path("wide.jpg");
  EXPECT_EQ(kitFileSave(name.c_str(), &wide, KIT_FORMAT_JPEG, 24, 0), KIT_ERROR_SIZE);
  EXPECT_NE(access(name.c_str(), F_OK), 0);
  // The widest rows of the formats of 16-bit sides are written and read back.
  for (int format : {KIT_FORMAT_TGA, KIT_FORMAT_GIF, KIT_FORMAT_PNG}) {
    kitBitmap row = makeBitmap(65535, 1, 2, 24);
    const std::string rowName = path("row" + std::to_string(format));
    ASSERT_EQ(kitFileSave(rowName.c_str(), &row, format, format == KIT_FORMAT_GIF ? 8 : 24, 0), KIT_SUCCESS) << format;
    kitBitmap loaded;
    kitBitmapInit(&loaded, 0, 0, 0);
    ASSERT_EQ(kitFileLoad(rowName.c_str(), &loaded, 24, KIT_ORDER_RGB), KIT_SUCCESS) << format;
    EXPECT_EQ(loaded.width, 65535) << format;
    EXPECT_EQ(pixelAt(loaded, 65534, 0), pixelAt(row, 65534, 0)) << format;
    kitBitmapFree(&loaded);
    kitBitmapFree(&row);
  }
  kitBitmapFree(&wide);
}


// The rendering intent of a PNG file's sRGB chunk, read by libpng itself;
// -1 when the file has none, -2 when it cannot be read.
int pngSrgbIntent(const std::string &name) {
  FILE *file = std::fopen(name.c_str(), "rb");
  if (!file) return -2;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  int intent = -2;
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_read_info(png, info);
    int stored = 0;
    intent = png_get_sRGB(png, info, &stored) ? stored : -1;
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  std::fclose(file);
  return intent;
}

// The saved rows are display colours: every PNG says so, true colour and
// colour-mapped alike.
TEST_F(KitFile, PngFilesSayTheirColoursAreSrgb) {
  for (int depth : {1, 4, 8, 24}) {
    kitBitmap source = makeBitmap(9, 5, depth == 1 ? 2 : 12, 24);
    const std::string name = path("srgb" + std::to_string(depth) + ".png");
    ASSERT_EQ(kitFileSave(name.c_str(), &source, KIT_FORMAT_PNG, depth, 0), KIT_SUCCESS) << depth;
    EXPECT_EQ(pngSrgbIntent(name), PNG_sRGB_INTENT_PERCEPTUAL) << depth;
    kitBitmapFree(&source);
  }
}

// The address space the process holds now, from /proc.
int64_t addressSpaceBytes() {
  FILE *status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  int64_t kib = -1;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmSize: %ld kB", &kib) == 1) break;
  std::fclose(status);
  return kib * 1024;
}

// A picture above 2^28 pixels is saved (only the format's fields bound a
// save), and within an address space that holds the bitmap and a little
// more but not a whole RGBA copy of it: the writers take it a row at a time.
TEST_F(KitFile, APictureAboveTwoTo28PixelsIsSavedARowAtATime) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  const int width = 16385, height = 16385;  // 268,468,225 pixels
  const int64_t bitmapBytes = int64_t{width} * height * 3;
  const int64_t wholeCopyBytes = int64_t{width} * height * 4;
  const std::string name = path("huge.bmp");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int64_t now = addressSpaceBytes();
    if (now < 0) _exit(20);
    const rlim_t limit = static_cast<rlim_t>(now + bitmapBytes + (int64_t{256} << 20));
    const rlimit bound{limit, limit};
    if (setrlimit(RLIMIT_AS, &bound) != 0) _exit(21);
    // The limit bites: a whole copy of the picture cannot be had besides the bitmap.
    kitBitmap source;
    if (kitBitmapCreate(&source, width, height, 24, KIT_ORDER_BGR, KIT_ROWS_BOTTOM_UP) != KIT_SUCCESS) _exit(22);
    void *whole = std::malloc(static_cast<size_t>(wholeCopyBytes));
    if (whole) _exit(23);
    // A white first row from the top; the rest stay black.
    std::fill_n(source.data + static_cast<size_t>(height - 1) * source.bytesPerRow, 3 * width, 0xff);
    const int saved = kitFileSave(name.c_str(), &source, KIT_FORMAT_BMP, 1, 0);
    _exit(saved == KIT_SUCCESS ? 0 : 30 - saved);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0) << "20-23: the child could not be set up; 30 and above: the save failed";
  kitFileInfo info;
  ASSERT_EQ(kitFileGetInfo(name.c_str(), &info), KIT_SUCCESS);
  EXPECT_EQ(info.width, width);
  EXPECT_EQ(info.height, height);
  EXPECT_EQ(info.storedBits, 1);
  // The first row from the top is white: the last stored row of the bottom-up file.
  FILE *file = std::fopen(name.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  unsigned char head[14];
  ASSERT_EQ(std::fread(head, 1, sizeof head, file), sizeof head);
  const long dataAt = head[10] | head[11] << 8 | head[12] << 16 | static_cast<long>(head[13]) << 24;
  const long rowBytes = (width + 31) / 32 * 4;
  ASSERT_EQ(std::fseek(file, dataAt + rowBytes * (height - 1), SEEK_SET), 0);
  std::vector<unsigned char> top(static_cast<size_t>(rowBytes)), bottom(top.size());
  ASSERT_EQ(std::fread(top.data(), 1, top.size(), file), top.size());
  ASSERT_EQ(std::fseek(file, dataAt, SEEK_SET), 0);
  ASSERT_EQ(std::fread(bottom.data(), 1, bottom.size(), file), bottom.size());
  std::fclose(file);
  EXPECT_NE(top, bottom);
}

}  // namespace
