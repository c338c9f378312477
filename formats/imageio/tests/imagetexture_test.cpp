// imageLoadTexture as the core library's texture reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "image.h"
#include "imagetexture.h"
#include "qvmessage.h"
#include "testimages.h"
#include "texelgrid.h"
#include "textureimage.h"
#include "textureload.h"

namespace {

std::string fileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFileBytes(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ImageLoadTexture, PngTexturesLoadThroughTheTextureModule) {
  TempDir dir;
  const int width = 8, height = 4;
  std::vector<unsigned char> pattern = testPattern(width, height, 30, false);
  QvImage image;
  image.SetPixels(mallocCopy(pattern), width, height, 3, 8);
  std::string name = dir.file("wall.png");
  ASSERT_EQ(image.Save(name.c_str(), IMAGE_FORMAT_PNG), 1);

  textureSetReader(imageLoadTexture);
  textureNewLoadPass(0);
  textureImage texture{};
  textureImageInit(&texture, name.c_str());
  ASSERT_TRUE(textureLoadImage(&texture));
  EXPECT_EQ(texture.hasAlpha, 0);
  // Texel (x, y) is pixel (x, y) counted from the bottom.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char *p = &pattern[(static_cast<size_t>(y) * width + x) * 4];
      EXPECT_EQ(texelGridGet(&texture.levels[0], x, y), TEXEL_PACK(p[0], p[1], p[2], 255)) << x << " " << y;
    }
  textureImageFree(&texture);
  textureSetReader(nullptr);
}

TEST(ImageLoadTexture, FailuresLeaveTheRecord) {
  TempDir dir;
  textureFileImage out{7, 7, 7, nullptr};
  EXPECT_EQ(imageLoadTexture(&out, dir.file("missing.png").c_str()), TEXTURE_READ_CANNOT_OPEN);
  EXPECT_EQ(out.width, 7);
  EXPECT_EQ(out.pixels, nullptr);
  EXPECT_EQ(imageLoadTexture(nullptr, dir.file("missing.png").c_str()), TEXTURE_READ_BAD_ARGUMENTS);

  QvImage image;
  image.SetPixels(mallocCopy(testPattern(3, 5, 9, true)), 3, 5, 4, 8);
  ASSERT_EQ(image.Save(dir.file("a.rgb").c_str()), 1);
  ASSERT_EQ(imageLoadTexture(&out, dir.file("a.rgb").c_str()), TEXTURE_READ_OK);
  EXPECT_EQ(out.width, 3);
  EXPECT_EQ(out.height, 5);
  EXPECT_EQ(out.channels, 4);
  std::free(out.pixels);
}

// Pictures whose headers claim more than the kit holds (kept as fuzzing
// inputs) are refused as textures, and the message names the file.
TEST(ImageLoadTexture, ClaimsBeyondTheKitAreRefusedWithTheFileNamed) {
  const char *inputs[] = {"png-huge-without-pixels", "tiff-huge-without-pixels", "gif-huge-screen"};
  textureSetReader(imageLoadTexture);
  for (const char *input : inputs) {
    const std::string name = std::string(QV_TEST_SOURCE_DIR) + "/fuzz/regress/imaging/" + input;
    textureNewLoadPass(0);
    textureImage texture{};
    textureImageInit(&texture, name.c_str());
    EXPECT_FALSE(textureLoadImage(&texture)) << input;
    EXPECT_NE(std::string(messageGetLastError()).find(name), std::string::npos) << messageGetLastError();
    textureImageFree(&texture);
  }
  textureSetReader(nullptr);
}

// A damaged texture is told with its file and what is wrong with it, in
// one message of the loader, and nothing of the libraries' own shows.
TEST(ImageLoadTexture, DamagedFilesAreToldWithWhatIsWrong) {
  TempDir dir;
  QvImage image;
  image.SetPixels(mallocCopy(testPattern(40, 40, 3, false)), 40, 40, 3, 8);
  ASSERT_EQ(image.Save(dir.file("whole.rgb").c_str(), IMAGE_FORMAT_RGB), 1);
  ASSERT_EQ(image.Save(dir.file("whole.png").c_str(), IMAGE_FORMAT_PNG), 1);
  const std::string rgb = fileBytes(dir.file("whole.rgb")), png = fileBytes(dir.file("whole.png"));
  ASSERT_GT(rgb.size(), 3000u);
  std::string noise(8000, '\0');
  unsigned seed = 7;
  for (char &c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  noise[0] = 'Q';  // no format's signature
  // An SGI header of 65535 x 65535 pixels in 3 channels, verbatim, and nothing more.
  std::string huge(512, '\0');
  const unsigned char header[] = {0x01, 0xda, 0, 1, 0, 3, 0xff, 0xff, 0xff, 0xff, 0, 3};
  huge.replace(0, sizeof header, reinterpret_cast<const char *>(header), sizeof header);
  struct Case {
    const char *name;
    std::string bytes;
    const char *reason;
  } cases[] = {
      {"cut.rgb", rgb.substr(0, 3000), "cut short at byte 3000"},
      {"noise.rgb", noise, "not an image of a known kind"},
      {"empty.rgb", "", "the file is empty"},
      {"huge.rgb", huge, "65535 x 65535 pixels, larger than the largest of 16384 x 16384"},
      {"cut.png", png.substr(0, png.size() / 2), ""},
      {"folder.rgb", "", "is a folder"},
  };
  textureSetReader(imageLoadTexture);
  for (const Case &c : cases) {
    const std::string name = dir.file(c.name);
    if (std::string(c.name) == "folder.rgb")
      ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
    else
      writeFileBytes(name, c.bytes);
    textureNewLoadPass(0);
    textureImage texture{};
    textureImageInit(&texture, name.c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(textureLoadImage(&texture)) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    const std::string told = messageGetLastError();
    EXPECT_NE(told.find(name), std::string::npos) << told;
    EXPECT_NE(told.find(c.reason), std::string::npos) << told;
    EXPECT_EQ(told.find("No such file"), std::string::npos) << told;
    EXPECT_EQ(told.find('\n'), std::string::npos) << told;
    textureImageFree(&texture);
  }
  textureSetReader(nullptr);
}

}  // namespace
