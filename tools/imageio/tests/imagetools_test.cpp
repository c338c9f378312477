// Files of independent tools: ImageMagick's convert makes BMP, Targa,
// TIFF (8 and 16 bits), PNG, GIF and JPEG files from a known pattern that
// we read, and reads back what we write. Skipped without convert.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image.h"
#include "testimages.h"

namespace {

bool haveTool(const char *name) {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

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

// Reads a PPM header field, skipping comment lines.
int ppmNumber(FILE *in) {
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    if (c == '#') {
      while ((c = std::fgetc(in)) != EOF && c != '\n') {
      }
    } else if (c >= '0' && c <= '9') {
      int v = c - '0';
      while ((c = std::fgetc(in)) >= '0' && c <= '9') v = 10 * v + c - '0';
      return v;  // the blank after the number is consumed
    }
  }
  return -1;
}

// What convert (or, for EPS, Ghostscript: convert's policy forbids
// PostScript) makes of a file: RGB bytes, rows from the top.
bool convertToRgb(const std::string &name, int &width, int &height, std::vector<unsigned char> &rgb) {
  // Targa rows are kept in stored order unless convert is told to orient them.
  std::string command = "convert '" + name + "' -auto-orient -depth 8 ppm:- 2>/dev/null";
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".eps") == 0)
    command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -dEPSCrop -r72 -sOutputFile=- '" +
              name + "' 2>/dev/null";
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  bool ok = std::fgetc(pipe) == 'P' && std::fgetc(pipe) == '6';
  width = ppmNumber(pipe);
  height = ppmNumber(pipe);
  ok = ok && width > 0 && height > 0 && ppmNumber(pipe) == 255;
  if (ok) {
    rgb.resize(static_cast<size_t>(width) * height * 3);
    ok = std::fread(rgb.data(), 1, rgb.size(), pipe) == rgb.size();
  }
  return pclose(pipe) == 0 && ok;
}

class ConvertTools : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  TempDir dir_;
};

TEST_F(ConvertTools, TheirFilesReadRight) {
  struct Case { const char *output; bool sixteen; int tolerance; int format; };
  const Case cases[] = {
      {"a.bmp", false, 0, IMAGE_FORMAT_BMP},    {"BMP3:b.bmp", false, 0, IMAGE_FORMAT_BMP},
      {"-orient TopLeft a.tga", false, 0, IMAGE_FORMAT_TGA},    {"a.tif", false, 0, IMAGE_FORMAT_TIF},
      {"b.tif", true, 0, IMAGE_FORMAT_TIF},     {"a.png", false, 0, IMAGE_FORMAT_PNG},
      {"b.png", true, 0, IMAGE_FORMAT_PNG},     {"a.gif", false, 0, IMAGE_FORMAT_GIF},
      {"a.jpg", false, 40, IMAGE_FORMAT_JPG},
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

TEST_F(ConvertTools, OurFilesReadRight) {
  struct Case { const char *name; int format, depth, tolerance; };
  const Case cases[] = {
      {"o.bmp", IMAGE_FORMAT_BMP, 24, 0}, {"o8.bmp", IMAGE_FORMAT_BMP, 8, 0},
      {"o.tga", IMAGE_FORMAT_TGA, 24, 0}, {"o32.tga", IMAGE_FORMAT_TGA, 32, 0},
      {"o8.tga", IMAGE_FORMAT_TGA, 8, 0}, {"o.gif", IMAGE_FORMAT_GIF, 8, 0},
      {"o.tif", IMAGE_FORMAT_TIF, 24, 0}, {"o8.tif", IMAGE_FORMAT_TIF, 8, 0},
      {"o48.tif", IMAGE_FORMAT_TIF, 48, 1}, {"o.png", IMAGE_FORMAT_PNG, 24, 0},
      {"o8.png", IMAGE_FORMAT_PNG, 8, 0}, {"o.jpg", IMAGE_FORMAT_JPG, 24, 40},
      {"o.eps", IMAGE_FORMAT_EPS, 8, 0},  {"o.rgb", IMAGE_FORMAT_RGB, 24, 0},
      {"o48.rgb", IMAGE_FORMAT_RGB, 48, 1},
  };
  // 16-bit files hold v x 256, which convert rounds to 8 bits as v - 1 for
  // the upper values.
  std::vector<unsigned char> pattern = testPattern(kWidth, kHeight, 40, false);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.format == IMAGE_FORMAT_EPS && !haveTool("gs")) continue;
    QvImage image;
    image.SetPixels(mallocCopy(pattern), kWidth, kHeight, 3, 8);
    ASSERT_EQ(image.Save(dir_.file(c.name).c_str(), c.format, c.depth), 1);
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(convertToRgb(dir_.file(c.name), width, height, rgb));
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int k = 0; k < 3; ++k) {
          int want = pattern[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4 + k];
          ASSERT_LE(std::abs(want - rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + k]), c.tolerance)
              << "x " << x << " row " << y << " channel " << k;
        }
  }
}

}  // namespace
