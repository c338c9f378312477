// imageLoadTexture as the core library's texture reader.
#include <gtest/gtest.h>

#include <string>

#include "image.h"
#include "imagetexture.h"
#include "qvmessage.h"
#include "testimages.h"
#include "texelgrid.h"
#include "textureimage.h"
#include "textureload.h"

namespace {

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

}  // namespace
