// Format codes, extensions and the depths each format is written at.
#include <gtest/gtest.h>

#include "image.h"
#include "imageformat.h"

namespace {

// Case is ignored ("TGA" and "tga" both give 2). Spellings outside the table, even "tiff" and
// "jpeg", give -1, as do the empty string and null.
TEST(ImageFormat, Extensions) {
  struct Case { const char *extension; int format; };
  const Case cases[] = {{"rgb", 0}, {"BMP", 1}, {"TGA", 2}, {"tga", 2}, {"gif", -1},
                        {"Tif", 4}, {"jpg", 5}, {"eps", 6}, {"png", 7}, {"tiff", -1},
                        {"jpeg", -1}, {"", -1}, {nullptr, -1}};
  for (const Case &c : cases)
    EXPECT_EQ(imageFormatFromExtension(c.extension), c.format) << (c.extension ? c.extension : "null");
}

TEST(ImageFormat, DepthsAcceptedPerFormat) {
  const int depths[] = {1, 4, 8, 16, 24, 32, 48, 64};
  // One row per format 0..7: the depths above that it accepts.
  const bool accepted[8][8] = {
      {0, 0, 0, 0, 1, 1, 1, 1}, {1, 1, 1, 0, 1, 0, 0, 0}, {0, 0, 1, 1, 1, 1, 0, 0},
      {0, 0, 1, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 0, 1, 1}, {0, 0, 0, 0, 1, 0, 0, 0},
      {0, 0, 1, 0, 1, 0, 0, 0}, {1, 1, 1, 0, 1, 0, 0, 0}};
  for (int format = 0; format < 8; ++format)
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(imageCheckDepth(format, depths[i]), accepted[format][i] ? 1 : 0)
          << "format " << format << " depth " << depths[i];
  // Format 4 accepts the most depths, so 12 is refused for the depth itself. The two checks after
  // it use 24, which seven of the eight formats take, with codes just outside 0..7.
  EXPECT_EQ(imageCheckDepth(4, 12), 0);
  EXPECT_EQ(imageCheckDepth(-1, 24), 0);
  EXPECT_EQ(imageCheckDepth(8, 24), 0);
}

TEST(ImageFormat, DefaultDepthsAndKitIds) {
  struct Case { int format, channels, depth, kit; };
  const Case cases[] = {{0, 3, 24, 0}, {0, 4, 32, 0}, {1, 4, 24, 6}, {2, 3, 24, 4}, {2, 4, 32, 4},
                        {3, 3, 8, 2},  {4, 4, 24, 3}, {5, 3, 24, 10}, {6, 3, 24, 16}, {7, 4, 24, 75}};
  for (const Case &c : cases) {
    EXPECT_EQ(imageDefaultDepth(c.format, c.channels), c.depth) << c.format;
    EXPECT_EQ(imageKitFormat(c.format), c.kit) << c.format;
    // Only a nonzero kit id is mapped back; format 0 has the id 0.
    if (c.kit) {
      EXPECT_EQ(QvImage::FormatFromKitFormat(c.kit), c.format);
    }
  }
  // The way back is many to one: 63 and 64 give 6 just as 16 does above. The id 99 gives 0, which
  // is also a real format code.
  EXPECT_EQ(QvImage::FormatFromKitFormat(63), 6);
  EXPECT_EQ(QvImage::FormatFromKitFormat(64), 6);
  EXPECT_EQ(QvImage::FormatFromKitFormat(99), 0);
}

}  // namespace
