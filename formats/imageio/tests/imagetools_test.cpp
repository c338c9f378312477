// Our files against independent tools: ImageMagick's convert makes BMP,
// Targa, TIFF (8 and 16 bits), PNG, GIF and JPEG files from a known pattern
// that we read; every format and depth we write is read back by identify and
// convert, Ghostscript (EPS) and netpbm (SGI, 16-bit TIFF) with its size,
// depth and pixels. scripts/setup installs the tools: a missing one fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "image.h"
#include "qvpeers.h"
#include "testimages.h"

namespace {

const int kWidth = 21, kHeight = 11;

// The pattern as a PPM of 8 or 16 bits (rows from the top).
void writePpm(const std::string &name, const std::vector<unsigned char> &rgba, bool sixteen) {
  std::ofstream out(name, std::ios::binary);
  out << "P6\n" << kWidth << " " << kHeight << "\n" << (sixteen ? 65535 : 255) << "\n";
  for (int y = kHeight - 1; y >= 0; --y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        unsigned char v = rgba[(static_cast<size_t>(y) * kWidth + x) * 4 + c];
        out.put(static_cast<char>(v));
        if (sixteen) out.put(static_cast<char>(v));  // v x 257
      }
}

class PeerTools : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *tool : {"convert", "identify", "gs", "sgitopnm", "tifftopnm"})
      ASSERT_TRUE(qvHaveTool(tool)) << tool << " is missing: run scripts/setup";
  }
  TempDir dir_;
};

TEST_F(PeerTools, TheirFilesReadRight) {
  struct Case { const char *output; bool sixteen; int tolerance; int format; };
  const Case cases[] = {
      {"a.bmp", false, 0, IMAGE_FORMAT_BMP},    {"BMP3:b.bmp", false, 0, IMAGE_FORMAT_BMP},
      {"-orient TopLeft a.tga", false, 0, IMAGE_FORMAT_TGA},    {"a.tif", false, 0, IMAGE_FORMAT_TIF},
      {"b.tif", true, 0, IMAGE_FORMAT_TIF},     {"a.png", false, 0, IMAGE_FORMAT_PNG},
      {"b.png", true, 0, IMAGE_FORMAT_PNG},     {"a.gif", false, 0, IMAGE_FORMAT_GIF},
      {"a.jpg", false, 40, IMAGE_FORMAT_JPG},
      // Variants: palettes, compression, interlacing and alpha.
      {"-type Palette BMP3:c.bmp", false, 0, IMAGE_FORMAT_BMP},
      {"-orient TopLeft -type Palette c.tga", false, 0, IMAGE_FORMAT_TGA},
      {"-orient TopLeft -compress RLE d.tga", false, 0, IMAGE_FORMAT_TGA},
      {"-type Palette c.tif", false, 0, IMAGE_FORMAT_TIF},
      {"-compress LZW d.tif", false, 0, IMAGE_FORMAT_TIF},
      {"-compress Zip e.tif", true, 0, IMAGE_FORMAT_TIF},
      {"-alpha set f.tif", false, 0, IMAGE_FORMAT_TIF},
      {"PNG8:c.png", false, 0, IMAGE_FORMAT_PNG},
      {"PNG32:d.png", false, 0, IMAGE_FORMAT_PNG},
      {"-interlace PNG e.png", false, 0, IMAGE_FORMAT_PNG},
      {"-interlace GIF b.gif", false, 0, IMAGE_FORMAT_GIF},
      {"-interlace Plane b.jpg", false, 40, IMAGE_FORMAT_JPG},
  };
  std::vector<unsigned char> pattern = testPattern(kWidth, kHeight, 40, false);
  writePpm(dir_.file("p8.ppm"), pattern, false);
  writePpm(dir_.file("p16.ppm"), pattern, true);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.output);
    std::string output = c.output;
    std::string options, prefix, name = output;
    // convert writes the rows of a picture without an orientation top first
    // while marking a Targa file's rows bottom first; an orientation makes
    // it mark them as they are.
    if (size_t blank = output.rfind(' '); blank != std::string::npos) {
      options = output.substr(0, blank + 1);
      output = output.substr(blank + 1);
      name = output;
    }
    if (size_t colon = output.find(':'); colon != std::string::npos) {
      prefix = output.substr(0, colon + 1);
      name = output.substr(colon + 1);
    }
    std::string command = std::string("convert ") + dir_.file(c.sixteen ? "p16.ppm" : "p8.ppm") +
                          (c.sixteen ? " -depth 16 " : " -depth 8 ") + (c.format == IMAGE_FORMAT_JPG ? "-quality 95 " : "") +
                          options + prefix + dir_.file(name);
    ASSERT_EQ(std::system(command.c_str()), 0);
    QvImage image;
    ASSERT_EQ(image.Load(dir_.file(name).c_str()), 1);
    EXPECT_EQ(image.Format(), c.format);
    ASSERT_EQ(image.Width(), kWidth);
    ASSERT_EQ(image.Height(), kHeight);
    const auto *got = static_cast<const unsigned char *>(image.GetPixels(8));
    ASSERT_NE(got, nullptr);
    for (size_t i = 0; i < pattern.size(); ++i)
      ASSERT_LE(std::abs(pattern[i] - got[i]), i % 4 == 3 ? 0 : c.tolerance) << "value " << i;
  }
}

// Grey of a pattern pixel by the luminance weights that 16-bit TIFF uses.
unsigned greyOf(const unsigned char *rgba) {
  return (263 * rgba[0] + 655 * rgba[1] + 82 * rgba[2] + 500) / 1000;
}

// The peer's samples against the pattern (row 0 at the bottom): 8-bit values
// v read at 16 bits are v x 257 when the file holds 8 bits, v x 256 when it
// holds 16; one sample per pixel is the grey of the pixel.
::testing::AssertionResult samePixels(const QvPeerImage &peer, const std::vector<unsigned char> &pattern,
                                      bool sixteen, int tolerance) {
  const unsigned scale = peer.maxval == 255 ? 1 : sixteen ? 256 : 257;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const unsigned char *want = &pattern[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];
      for (int k = 0; k < peer.depth; ++k) {
        const int expected = int(peer.depth == 1 ? greyOf(want) : want[k]) * int(scale);
        const int got = int(peer.at(x, y, k));
        if (std::abs(got - expected) > tolerance * int(scale))
          return ::testing::AssertionFailure() << "x " << x << " row " << y << " from the top, sample " << k
                                               << ": " << got << " instead of " << expected;
      }
    }
  return ::testing::AssertionSuccess();
}

// What identify says, blanks collapsed.
std::string identified(const std::string &name) {
  std::string text, words;
  qvRunTool("identify -format '%m %z %r %[png:IHDR.bit-depth-orig] "
            "%[png:IHDR.color-type-orig]' " + name + " 2>/dev/null", text);
  for (char c : text)
    if (c != ' ' || (!words.empty() && words.back() != ' ')) words += c;
  while (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

// Every format and depth QvImage writes, as identify sees it (format, bits
// per sample, stored palette or not, alpha ("Matte"); for PNG the header's bit
// depth and colour type) and as convert (Ghostscript for EPS) reads its
// pixels at 16 bits per sample.
TEST_F(PeerTools, OurFilesReadRight) {
  struct Case {
    const char *name;
    int format, depth, colours;
    bool alpha;
    const char *identify;
    int samples;    // per pixel as convert gives them
    bool sixteen;   // samples stored with 16 bits: v x 256 exactly
    int tolerance;  // in 8-bit steps
  };
  const Case cases[] = {
      {"o24.rgb", IMAGE_FORMAT_RGB, 24, 40, false, "SGI 8 DirectClass sRGB", 3, false, 0},
      {"o32.rgb", IMAGE_FORMAT_RGB, 32, 40, true, "SGI 8 DirectClass sRGB Matte", 4, false, 0},
      {"o48.rgb", IMAGE_FORMAT_RGB, 48, 40, false, "SGI 16 DirectClass sRGB", 3, true, 0},
      {"o64.rgb", IMAGE_FORMAT_RGB, 64, 40, true, "SGI 16 DirectClass sRGB Matte", 4, true, 0},
      {"o1.bmp", IMAGE_FORMAT_BMP, 1, 2, false, "BMP3 1 PseudoClass Gray", 3, false, 0},
      {"o4.bmp", IMAGE_FORMAT_BMP, 4, 16, false, "BMP3 4 PseudoClass sRGB", 3, false, 0},
      {"o8.bmp", IMAGE_FORMAT_BMP, 8, 40, false, "BMP3 8 PseudoClass sRGB", 3, false, 0},
      {"o24.bmp", IMAGE_FORMAT_BMP, 24, 40, false, "BMP3 8 DirectClass sRGB", 3, false, 0},
      {"o8.tga", IMAGE_FORMAT_TGA, 8, 40, false, "TGA 8 PseudoClass sRGB", 3, false, 0},
      // Five bits per channel, which convert widens by 65535 / 31 rather than
      // by repeating the top bits as the pattern's 8-bit values do.
      {"o16.tga", IMAGE_FORMAT_TGA, 16, 40, false, "TGA 5 DirectClass sRGB", 3, false, 1},
      {"o24.tga", IMAGE_FORMAT_TGA, 24, 40, false, "TGA 8 DirectClass sRGB", 3, false, 0},
      {"o32.tga", IMAGE_FORMAT_TGA, 32, 40, true, "TGA 8 DirectClass sRGB Matte", 4, false, 0},
      {"o8.gif", IMAGE_FORMAT_GIF, 8, 40, false, "GIF 8 PseudoClass sRGB", 3, false, 0},
      {"o1.tif", IMAGE_FORMAT_TIF, 1, 2, false, "TIFF 1 PseudoClass Gray", 3, false, 0},
      {"o4.tif", IMAGE_FORMAT_TIF, 4, 16, false, "TIFF 4 PseudoClass sRGB", 3, false, 0},
      {"o8.tif", IMAGE_FORMAT_TIF, 8, 40, false, "TIFF 8 PseudoClass sRGB", 3, false, 0},
      {"o16.tif", IMAGE_FORMAT_TIF, 16, 40, false, "TIFF 16 DirectClass Gray", 1, false, 0},
      {"o24.tif", IMAGE_FORMAT_TIF, 24, 40, false, "TIFF 8 DirectClass sRGB", 3, false, 0},
      {"o48.tif", IMAGE_FORMAT_TIF, 48, 40, false, "TIFF 16 DirectClass sRGB", 3, true, 0},
      {"o64.tif", IMAGE_FORMAT_TIF, 64, 40, true, "TIFF 16 DirectClass sRGB Matte", 4, true, 0},
      {"o24.jpg", IMAGE_FORMAT_JPG, 24, 40, false, "JPEG 8 DirectClass sRGB", 3, false, 40},
      {"o8.eps", IMAGE_FORMAT_EPS, 8, 40, false, nullptr, 3, false, 0},
      // Full colour: the samples themselves, not palette indices.
      {"o24.eps", IMAGE_FORMAT_EPS, 24, 40, false, nullptr, 3, false, 0},
      {"o1.png", IMAGE_FORMAT_PNG, 1, 2, false, "PNG 8 PseudoClass Gray 1 3", 3, false, 0},
      {"o4.png", IMAGE_FORMAT_PNG, 4, 16, false, "PNG 8 PseudoClass sRGB 4 3", 3, false, 0},
      {"o8.png", IMAGE_FORMAT_PNG, 8, 40, false, "PNG 8 PseudoClass sRGB 8 3", 3, false, 0},
      {"o24.png", IMAGE_FORMAT_PNG, 24, 40, false, "PNG 8 DirectClass sRGB 8 2", 3, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned char> pattern = testPattern(kWidth, kHeight, c.colours, c.alpha);
    QvImage image;
    image.SetPixels(mallocCopy(pattern), kWidth, kHeight, c.alpha ? 4 : 3, 8);
    const std::string file = dir_.file(c.name);
    ASSERT_EQ(image.Save(file.c_str(), c.format, c.depth), 1);
    // ImageMagick takes ".rgb" for raw samples: name the format.
    const std::string peerName = (c.format == IMAGE_FORMAT_RGB ? "sgi:'" : "'") + file + "'";

    QvPeerImage peer;
    if (c.format == IMAGE_FORMAT_EPS) {
      // ImageMagick's policy refuses PostScript; Ghostscript renders it.
      EXPECT_TRUE(qvReadPeerImage("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -dEPSCrop -r72 "
                                  "-sOutputFile=- '" + file + "' 2>/dev/null", peer));
    } else {
      EXPECT_EQ(identified(peerName), c.identify);
      // Targa and TIFF rows may be stored from the bottom: let convert turn them.
      EXPECT_TRUE(qvReadPeerImage("convert " + peerName + " -auto-orient -depth 16 pam:- 2>/dev/null", peer));
      EXPECT_EQ(peer.maxval, 65535);
    }
    EXPECT_EQ(peer.width, kWidth);
    EXPECT_EQ(peer.height, kHeight);
    EXPECT_EQ(peer.depth, c.samples);
    if (peer.width == kWidth && peer.height == kHeight && peer.depth == c.samples) {
      EXPECT_TRUE(samePixels(peer, pattern, c.sixteen, c.tolerance));
    }
  }
}

// 16-bit samples survive whole, not only their high bytes: SGI files read
// back by us and by netpbm's sgitopnm, 48-bit TIFF by tifftopnm.
TEST_F(PeerTools, SixteenBitSamplesKeepTheirLowBytes) {
  std::vector<uint16_t> wide(static_cast<size_t>(kWidth) * kHeight * 4);
  unsigned smallest = 65535, largest = 0;
  for (size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<uint16_t>(i % 4 == 3 ? 65535 : i * 2477 + 3);
    if (i % 4 != 3) {
      smallest = std::min<unsigned>(smallest, wide[i]);
      largest = std::max<unsigned>(largest, wide[i]);
    }
  }
  struct Case { const char *name; int format; const char *peer; };
  const Case cases[] = {
      {"w48.rgb", IMAGE_FORMAT_RGB, "sgitopnm"},
      {"w48.tif", IMAGE_FORMAT_TIF, "tifftopnm -byrow"},  // by default it keeps 8 bits
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QvImage image;
    image.SetPixels(mallocCopy(wide), kWidth, kHeight, 3, 16);
    const std::string file = dir_.file(c.name);
    ASSERT_EQ(image.Save(file.c_str(), c.format, 48), 1);
    QvPeerImage peer;
    ASSERT_TRUE(qvReadPeerImage(std::string(c.peer) + " '" + file + "' 2>/dev/null", peer));
    ASSERT_EQ(peer.width, kWidth);
    ASSERT_EQ(peer.height, kHeight);
    ASSERT_EQ(peer.depth, 3);
    // sgitopnm reads the samples from the header's smallest to its largest:
    // each less the smallest, up to largest - smallest.
    const unsigned offset = c.format == IMAGE_FORMAT_RGB ? smallest : 0;
    ASSERT_EQ(peer.maxval, c.format == IMAGE_FORMAT_RGB ? int(largest - smallest) : 65535);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(peer.at(x, y, k), wide[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4 + k] - offset)
              << "x " << x << " row " << y << " sample " << k;
    if (c.format == IMAGE_FORMAT_RGB) {
      QvImage back;
      ASSERT_EQ(back.Load(file.c_str()), 1);
      const auto *got = static_cast<const uint16_t *>(back.GetPixels(16));
      ASSERT_NE(got, nullptr);
      for (size_t i = 0; i < wide.size(); ++i) ASSERT_EQ(got[i], wide[i]) << "value " << i;
    }
  }
}

}  // namespace
