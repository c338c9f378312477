// Software loading of texture images: search, conversion, the once-per-pass
// rule and reloading of files that changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "texture_fixtures.h"
#include "textureload.h"

namespace {

using texfix::errorIs;
using texfix::FakeImage;

// Checks loading of image files into texel grids through the fake reader, which counts its calls
// and serves images from a table. An image begins with only a name; loading searches for the file,
// reads it, checks its size and converts its bytes, then sets the path, the levels and the flags.
// A failure takes the image back to its named state with a message pending. Load passes and the
// reload check decide when a file is looked for again.
class TextureLoadTest : public texfix::TextureTest {
 protected:
  void TearDown() override {
    textureImageFree(&image_);
    // The once-per-pass setting is global and would carry over into the next test, so it is
    // switched off here.
    textureNewLoadPass(0);
    TextureTest::TearDown();
  }
  textureImage image_{};
};

// One channel repeats the first byte, 10, as red, green and blue with alpha 0. Three channels
// ignore the fourth byte and set alpha to 255. Only four channels keep the 40 and report alpha.
TEST_F(TextureLoadTest, TexelsComeFromTheReadersBytesByChannelCount) {
  struct Case {
    int channels;
    uint32_t expected;  // of the byte pattern 10 20 30 40
    int hasAlpha;
  } cases[] = {
      {1, TEXEL_PACK(10, 10, 10, 0), 0},
      {3, TEXEL_PACK(10, 20, 30, 255), 0},
      {4, TEXEL_PACK(10, 20, 30, 40), 1},
  };
  for (const Case &c : cases) {
    FakeImage fake;
    fake.channels = c.channels;
    fake.texel = [](int, int) { return TEXEL_PACK(10, 20, 30, 40); };
    const std::string name = std::string("c").append(std::to_string(c.channels)).append(".rgb");
    std::string path = addImage(name, fake);
    textureImageInit(&image_, path.c_str());
    ASSERT_TRUE(textureLoadImage(&image_)) << c.channels;
    EXPECT_EQ(texelGridGet(&image_.levels[0], 0, 0), c.expected) << c.channels;
    EXPECT_EQ(image_.hasAlpha, c.hasAlpha) << c.channels;
    EXPECT_STREQ(image_.path, path.c_str());
    EXPECT_EQ(image_.flags, TEXIMAGE_NAMED | TEXIMAGE_LOADED | TEXIMAGE_PYRAMID);
    textureImageFree(&image_);
  }
}

TEST_F(TextureLoadTest, FilesAreFoundAlongTheSearchPath) {
  std::string path = addImage("sub/found.rgb", {});
  searchDir(dir_.path() + "/sub");
  textureImageInit(&image_, "found.rgb");
  ASSERT_TRUE(textureLoadImage(&image_));
  EXPECT_STREQ(image_.path, path.c_str());
  EXPECT_EQ(texfix::fakeReads(), 1);
  EXPECT_TRUE(textureLoadImage(&image_));  // loaded: not read again
  EXPECT_EQ(texfix::fakeReads(), 1);
}

TEST_F(TextureLoadTest, FailuresLeaveTheImageNamedAndUnloaded) {
  EXPECT_FALSE(textureLoadImage(&image_));
  EXPECT_TRUE(errorIs(5106));

  textureImageInit(&image_, "missing.rgb");
  EXPECT_FALSE(textureLoadImage(&image_));
  EXPECT_TRUE(errorIs(5105, "missing.rgb"));

  FakeImage broken;
  broken.result = TEXTURE_READ_CANNOT_READ;
  std::string path = addImage("broken.rgb", broken);
  // The image already owns the name "missing.rgb", so it is renamed here and not initialised
  // again.
  textureImageSetName(&image_, path.c_str());
  EXPECT_FALSE(textureLoadImage(&image_));
  // The fake reader gives no reason of its own: its result stands in.
  EXPECT_TRUE(errorIs(5107, path.c_str(), messageFormat("qvmsg", 28708, TEXTURE_READ_CANNOT_READ)))
      << messageGetLastError();
  EXPECT_EQ(image_.flags, TEXIMAGE_NAMED);
  EXPECT_EQ(image_.levels, nullptr);
  EXPECT_EQ(image_.path, nullptr);
}

// The limit is 16384 a side, so 16385 is the first width refused. A width of 0 has a different
// reason text, because there are no texels at all.
TEST_F(TextureLoadTest, SizesTheGridCannotHoldAreRefused) {
  for (int width : {0, 16385, 40000}) {
    FakeImage huge;
    huge.width = width;
    // With a width of 0 the reader would ask malloc for 0 bytes, whose result may or may not be
    // null, so the pixels are left out explicitly.
    huge.noPixels = width == 0;
    std::string path = addImage("wide" + std::to_string(width) + ".rgb", huge);
    textureImageInit(&image_, path.c_str());
    messageClearError();
    EXPECT_FALSE(textureLoadImage(&image_)) << width;
    const std::string reason = width == 0 ? messageFormat("qvmsg", 28707)
                                          : messageFormat("qvmsg", 28709, width, 1, 16384, 16384);
    EXPECT_TRUE(errorIs(5107, path.c_str(), reason)) << width << ": " << messageGetLastError();
    textureImageFree(&image_);
  }
}

// Within a pass the first failure is remembered and later loads fail silently. Even a file that
// has since appeared stays unseen until textureNewLoadPass starts another pass.
TEST_F(TextureLoadTest, OncePerPassAMissingFileIsLookedForOnce) {
  textureNewLoadPass(1);
  EXPECT_EQ(textureGetLoadPassOnce(), 1);
  textureImageInit(&image_, "absent.rgb");
  EXPECT_FALSE(textureLoadImage(&image_));
  EXPECT_TRUE(errorIs(5105, "absent.rgb"));
  messageClearError();
  EXPECT_FALSE(textureLoadImage(&image_));
  EXPECT_FALSE(messageHasError());  // failed at once, no search

  // The next pass looks again and finds the file that has appeared.
  addImage("absent.rgb", {});
  searchDir(dir_.path());
  EXPECT_FALSE(textureLoadImage(&image_));
  textureNewLoadPass(1);
  EXPECT_TRUE(textureLoadImage(&image_));

  // Without the once flag every lookup searches.
  textureNewLoadPass(0);
  textureImage other{};
  textureImageInit(&other, "nowhere.rgb");
  EXPECT_FALSE(textureLoadImage(&other));
  // Clearing the first error makes the one found below proof that the second call searched again.
  messageClearError();
  EXPECT_FALSE(textureLoadImage(&other));
  EXPECT_TRUE(errorIs(5105, "nowhere.rgb"));
  textureImageFree(&other);
}

TEST_F(TextureLoadTest, ReloadCheckFollowsTheFile) {
  std::string first = addImage("first/moving.rgb", {});
  searchDir(dir_.path() + "/first");
  textureImageInit(&image_, "moving.rgb");
  ASSERT_TRUE(textureLoadImage(&image_));

  // The contents change but the search still ends at the same path, and the image stays loaded.
  dir_.file("first/moving.rgb", "rewritten in place");
  textureImageCheckReload(&image_);
  EXPECT_TRUE(image_.flags & TEXIMAGE_LOADED);

  std::string second = addImage("second/moving.rgb", {});
  // The second directory now comes first, so the name resolves to a different file and the loaded
  // image is out of date.
  searchDir(dir_.path() + "/second;" + dir_.path() + "/first");
  textureImageCheckReload(&image_);
  EXPECT_FALSE(image_.flags & TEXIMAGE_LOADED);
  ASSERT_TRUE(textureLoadImage(&image_));
  EXPECT_STREQ(image_.path, second.c_str());

  std::filesystem::remove(second);
  std::filesystem::create_directory(second);  // no longer a regular file
  // The stored path now names a directory, so the image loses both its texels and its path and
  // keeps only its name for a later search.
  textureImageCheckReload(&image_);
  EXPECT_EQ(image_.flags, TEXIMAGE_NAMED);
  EXPECT_EQ(image_.path, nullptr);
}

}  // namespace
