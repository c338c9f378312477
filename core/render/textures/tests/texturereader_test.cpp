// The default reader of SGI texture files, and its images in OpenGL.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "offscreen.h"
#include "sgiimage.h"
#include "texture_fixtures.h"
#include "textureupload.h"

namespace {

using Sample = std::function<unsigned short(int x, int y, int channel)>;

// Writes an SGI file of the given type (1 or 2 bytes per sample, 0x100 for
// run-length rows) and size.
void writeSgi(const std::string &path, int type, int width, int height, int channels,
              const Sample &sample) {
  sgiImage *image = sgiImageOpen(path.c_str(), "w", type, 3, width, height, channels);
  // A fatal assertion leaves only this helper and not the test that called it, which then goes on
  // to its read.
  ASSERT_NE(image, nullptr);
  // One row buffer is enough because the file is written one channel after another, a row at a
  // time.
  std::vector<unsigned short> row(width);
  for (int c = 0; c < channels; ++c)
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) row[x] = sample(x, y, c);
      ASSERT_EQ(sgiImagePutRow(image, row.data(), y, c), width);
    }
  ASSERT_EQ(sgiImageClose(image), 0);
}

class TextureReaderTest : public texfix::TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    // This follows the base set-up so that it replaces whatever reader that installed. The upload
    // test at the end needs the default reader for its table; read() calls it directly.
    textureSetReader(nullptr);
  }
  // Reads the file with the default reader; the result.
  int read(const std::string &path) {
    // A test may read several times, so the last image is freed first. The cleared record also
    // lets a test see that a failed read left no pixels.
    std::free(image_.pixels);
    image_ = textureFileImage{0, 0, 0, nullptr};
    return textureReadImage(&image_, path.c_str());
  }
  void TearDown() override {
    std::free(image_.pixels);
    TextureTest::TearDown();
  }
  const unsigned char *pixel(int x, int y) const {
    // Pixels take four bytes whatever the channel count says: in an image 3 wide, pixel (2, 1)
    // starts at byte 4 * (1 * 3 + 2) = 20.
    return image_.pixels + 4 * (static_cast<size_t>(y) * image_.width + x);
  }
  textureFileImage image_{0, 0, 0, nullptr};
};

TEST_F(TextureReaderTest, RowsAndChannelsArriveInOrder) {
  std::string path = dir_.path() + "/rgb.rgb";
  // The sample value encodes its own position, so swapped rows, columns or channels would show: at
  // (2, 1) the channels are 120, 121 and 122. The file has no alpha, and the reader fills in 255.
  writeSgi(path, 0x101, 3, 2, 3, [](int x, int y, int c) { return 10 * x + 100 * y + c; });
  ASSERT_EQ(read(path), TEXTURE_READ_OK);
  EXPECT_EQ(image_.width, 3);
  EXPECT_EQ(image_.height, 2);
  EXPECT_EQ(image_.channels, 3);
  const unsigned char *p = pixel(2, 1);  // the second row of the file
  EXPECT_EQ(p[0], 120);
  EXPECT_EQ(p[1], 121);
  EXPECT_EQ(p[2], 122);
  EXPECT_EQ(p[3], 255);
}

TEST_F(TextureReaderTest, AnOpaqueAlphaChannelDoesNotCount) {
  struct Case {
    const char *name;
    unsigned short lowestAlpha;
    int channels;
  } cases[] = {{"opaque.rgba", 255, 3}, {"translucent.rgba", 254, 4}};
  for (const Case &c : cases) {
    std::string path = dir_.path() + "/" + c.name;
    unsigned short lowest = c.lowestAlpha;
    writeSgi(path, 1, 4, 4, 4, [lowest](int x, int y, int channel) -> unsigned short {
      if (channel < 3) return 50;
      // Only the last corner differs, so the reader has to look through the whole alpha channel.
      // With 255 there it reports 3 channels, with 254 it reports 4, and the alpha byte itself is
      // kept either way.
      return x == 3 && y == 3 ? lowest : 255;
    });
    ASSERT_EQ(read(path), TEXTURE_READ_OK) << c.name;
    EXPECT_EQ(image_.channels, c.channels) << c.name;
    EXPECT_EQ(pixel(3, 3)[3], c.lowestAlpha) << c.name;
  }
}

TEST_F(TextureReaderTest, SixteenBitSamplesKeepTheirHighByte) {
  std::string path = dir_.path() + "/wide.rgb";
  // The low bytes 0x34 to 0x36 must be dropped: 0x1234 becomes 0x12 and 0xffff becomes 0xff.
  writeSgi(path, 2, 2, 1, 3, [](int x, int, int c) -> unsigned short {
    return x ? 0xffff : static_cast<unsigned short>(0x1234 + c);
  });
  ASSERT_EQ(read(path), TEXTURE_READ_OK);
  EXPECT_EQ(pixel(0, 0)[0], 0x12);
  EXPECT_EQ(pixel(1, 0)[2], 0xff);
}

TEST_F(TextureReaderTest, RowsWiderThanTheOldBuffersAreRead) {
  std::string path = dir_.path() + "/wide-row.rgb";
  // The remainder by 251 fits a byte and does not repeat in step with powers of two, so a row that
  // wrapped round or was cut would differ at its end, where 8999 gives 214.
  writeSgi(path, 1, 9000, 1, 3, [](int x, int, int) { return static_cast<unsigned short>(x % 251); });
  ASSERT_EQ(read(path), TEXTURE_READ_OK);
  EXPECT_EQ(pixel(8999, 0)[1], 8999 % 251);
}

TEST_F(TextureReaderTest, FailuresGiveTheirResults) {
  std::string grey = dir_.path() + "/grey.bw";
  // A file with a single channel opens but is refused, with a message that names it and no pixels
  // handed out.
  writeSgi(grey, 1, 2, 2, 1, [](int, int, int) { return 9; });
  EXPECT_EQ(read(grey), TEXTURE_READ_CANNOT_READ);
  EXPECT_TRUE(texfix::errorIs(19393, grey.c_str()));
  EXPECT_EQ(image_.pixels, nullptr);
  EXPECT_EQ(read(dir_.path() + "/absent.rgb"), TEXTURE_READ_CANNOT_OPEN);
  EXPECT_EQ(textureReadImage(nullptr, "x"), TEXTURE_READ_BAD_ARGUMENTS);
  EXPECT_EQ(textureReadImage(&image_, nullptr), TEXTURE_READ_BAD_ARGUMENTS);
}

TEST_F(TextureReaderTest, OpaqueRGBAFilesUploadWithThreeComponents) {
  OffscreenContext context(8, 8);
  ASSERT_TRUE(context.current());
  std::string path = dir_.path() + "/opaque.rgba";
  writeSgi(path, 1, 4, 4, 4, [](int, int, int c) -> unsigned short { return c < 3 ? 80 : 255; });
  textureTable table;
  textureTableInit(&table);
  texture *t = textureNew(path.c_str(), &table, 1, 1);
  textureRetain(t);
  textureAddEnabledUse(t);
  ASSERT_EQ(textureLoadGL(&table, t, TEXTURE_RESIDENT), 1);
  EXPECT_FALSE(t->flags & TEXTURE_ALPHA);
  glCallList(t->list);
  // The start value of -1 keeps a query that wrote nothing from passing as 0 alpha bits.
  GLint alphaBits = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alphaBits);
  EXPECT_EQ(alphaBits, 0);
  // The table goes before the context leaves scope, as its texture still has a name in OpenGL.
  textureTableFree(&table);
}

}  // namespace
