// QvImage: the pixel buffers and the bitmap, loading and saving in every
// format and depth.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "image.h"
#include "imagesgi.h"
#include "sgiimage.h"
#include "testimages.h"

namespace {

// Closes the file when the pointer leaves its scope, also when a failed ASSERT returns early. A
// written file has to be closed this way before a test loads it.
struct SgiCloser {
  void operator()(sgiImage *i) const { sgiImageClose(i); }
};

// Writes an SGI file of 16-bit values, channel c of pixel x, row y = value(x, y, c).
void writeSgi(const std::string &name, int width, int height, int channels, int bytes) {
  std::unique_ptr<sgiImage, SgiCloser> f(
      sgiImageOpen(name.c_str(), "w", SGI_TYPE_RLE + bytes, 3, width, height, channels));
  // ASSERT macros return from the function they stand in, so this helper must return void. A
  // failure here is recorded but does not by itself end the calling test.
  ASSERT_TRUE(f);
  std::vector<unsigned short> row(width);
  for (int y = 0; y < height; ++y)
    for (int c = 0; c < channels; ++c) {
      // Position and channel can be told from the value: at (1, 1) green is 2000 + 1 + 1 = 2002
      // with 2 bytes and 20 + 1 + 1 = 22 with 1 byte.
      for (int x = 0; x < width; ++x) row[x] = static_cast<unsigned short>((bytes == 2 ? 1000 : 10) * (c + 1) + x + y);
      ASSERT_EQ(sgiImagePutRow(f.get(), row.data(), y, c), width);
    }
}

TEST(QvImage, StartsEmptyAndFailedLoadsStayEmpty) {
  TempDir dir;
  QvImage image;
  EXPECT_EQ(image.Format(), IMAGE_FORMAT_BMP);
  EXPECT_EQ(image.Width(), -1);
  EXPECT_EQ(image.Channels(), 3);
  EXPECT_EQ(image.GetPixels(8), nullptr);
  // The image is given pixels and a block first, so the failed load below has something to clear.
  image.SetPixels(mallocCopy(testPattern(4, 2, 4, false)), 4, 2, 3, 8);
  image.AttachGlobalBlock(std::malloc(16));
  EXPECT_EQ(image.Load(nullptr), 0);
  EXPECT_TRUE(image.HasGlobalBlock());  // a null name changes nothing
  EXPECT_EQ(image.Load(dir.file("missing.png").c_str()), 0);
  EXPECT_FALSE(image.HasGlobalBlock());
  // A load that fails on a real name drops the old picture too: the width is back at -1, as in a
  // new image, and there is nothing left to save.
  EXPECT_EQ(image.Width(), -1);
  EXPECT_EQ(image.GetPixels(8), nullptr);
  EXPECT_EQ(image.Save(dir.file("x.bmp").c_str()), 0);
}

// Every format at every depth it takes writes and reads back the same
// pixels (JPEG within a tolerance); 16-bit TIFF is grey.
TEST(QvImage, EveryFormatAndDepthReadsBack) {
  TempDir dir;
  // The number of colours is passed to testPattern and kept within what a shallow depth can hold:
  // 2 at 1 bit, 16 at 4 bits. The tolerance is the largest difference allowed per value.
  struct Case { int format, depth, colours; bool alpha; int tolerance; bool grey; };
  const Case cases[] = {
      {0, 24, 256, false, 0, false}, {0, 32, 256, true, 0, false}, {0, 48, 256, false, 0, false},
      {0, 64, 256, true, 0, false},  {1, 1, 2, false, 0, false},   {1, 4, 16, false, 0, false},
      {1, 8, 256, false, 0, false},  {1, 24, 256, false, 0, false}, {2, 8, 256, false, 0, false},
      {2, 16, 256, false, 0, false}, {2, 24, 256, false, 0, false}, {2, 32, 256, true, 0, false},
      {3, 8, 256, false, 0, false},  {4, 1, 2, false, 0, false},   {4, 4, 16, false, 0, false},
      {4, 8, 256, false, 0, false},  {4, 16, 256, false, 0, true}, {4, 24, 256, false, 0, false},
      {4, 48, 256, false, 0, false}, {4, 64, 256, true, 0, false}, {5, 24, 1, false, 6, false},
      {6, 8, 256, false, 0, false},  {7, 1, 2, false, 0, false},   {7, 4, 16, false, 0, false},
      {7, 8, 256, false, 0, false},  {7, 24, 256, false, 0, false},
  };
  // At this width rows do not end on even boundaries: 23 pixels take 2 bytes and 7 bits at 1 bit
  // each, and 69 bytes at 24 bits, which is no multiple of 4.
  const int width = 23, height = 9;
  for (const Case &c : cases) {
    // The name has no extension, so Load has to tell the format from the contents.
    std::string name = dir.file("f" + std::to_string(c.format) + "_" + std::to_string(c.depth));
    SCOPED_TRACE(name);
    std::vector<unsigned char> pattern = testPattern(width, height, c.colours, c.alpha);
    QvImage image;
    // The image takes over the buffer it is given, so it gets a copy and the pattern stays
    // available for the comparison.
    image.SetPixels(mallocCopy(pattern), width, height, c.alpha ? 4 : 3, 8);
    ASSERT_EQ(image.Save(name.c_str(), c.format, c.depth), 1);
    QvImage loaded;
    ASSERT_EQ(loaded.Load(name.c_str()), 1);
    EXPECT_EQ(loaded.Format(), c.format);
    ASSERT_EQ(loaded.Width(), width);
    ASSERT_EQ(loaded.Height(), height);
    // TIFF of 64 bits keeps alpha on disk, but the kit reads it at 32 bits.
    EXPECT_EQ(loaded.Channels(), c.alpha ? 4 : 3);
    const auto *got = static_cast<const unsigned char *>(loaded.GetPixels(8));
    ASSERT_NE(got, nullptr);
    for (size_t i = 0; i < pattern.size(); i += 4)
      for (int k = 0; k < 4; ++k) {
        int want = pattern[i + k];
        // The weights add up to 1000 and the 500 rounds to nearest: pure red of 255 gives (67065 +
        // 500) / 1000 = 67. Alpha is compared unchanged.
        if (c.grey && k < 3) want = (263 * pattern[i] + 655 * pattern[i + 1] + 82 * pattern[i + 2] + 500) / 1000;
        ASSERT_LE(std::abs(want - got[i + k]), c.tolerance) << "pixel " << i / 4 << " channel " << k;
      }
  }
}

TEST(QvImage, RefusedDepthsAndFormats) {
  TempDir dir;
  QvImage image;
  image.SetPixels(mallocCopy(testPattern(4, 4, 4, false)), 4, 4, 3, 8);
  struct Case { int format, depth; };
  // Most pairs join a format with a depth it does not take; -1 lies outside the formats
  // altogether.
  const Case cases[] = {{4, 32}, {1, 32}, {0, 8}, {5, 8}, {3, 24}, {7, 32}, {8, 24}, {-1, 24}, {2, 12}};
  for (const Case &c : cases) {
    std::string base = "r";
    base.append(std::to_string(c.format)).append("_").append(std::to_string(c.depth));
    std::string name = dir.file(base);
    EXPECT_EQ(image.Save(name.c_str(), c.format, c.depth), 0) << c.format << " " << c.depth;
    // A refused save must not leave even an empty file behind.
    EXPECT_NE(access(name.c_str(), F_OK), 0);
  }
  EXPECT_EQ(image.Save(nullptr, 1, 24), 0);
}

TEST(QvImage, SgiDepthsAndAlpha) {
  TempDir dir;
  std::string deep = dir.file("deep.rgb");
  writeSgi(deep, 5, 3, 3, 2);
  QvImage image;
  ASSERT_EQ(image.Load(deep.c_str()), 1);
  EXPECT_EQ(image.Format(), IMAGE_FORMAT_RGB);
  EXPECT_EQ(image.Channels(), 3);
  // Both pointers are used together below, so asking for the 8-bit buffer must leave the 16-bit
  // one in place.
  const auto *wide = static_cast<const uint16_t *>(image.GetPixels(16));
  const auto *narrow = static_cast<const unsigned char *>(image.GetPixels(8));
  ASSERT_TRUE(wide && narrow);
  // The file has three channels, so alpha is filled in as the full value of each depth.
  EXPECT_EQ(wide[3], 65535);
  EXPECT_EQ(narrow[3], 255);
  // At width 5, pixel (1, 1) has index 5 + 1 = 6, and each pixel takes four values.
  EXPECT_EQ(wide[4 * 6 + 1], 2000 + 1 + 1);  // pixel (1, 1), green
  // The 8-bit buffer keeps the high byte: 2002 >> 8 is 7.
  EXPECT_EQ(narrow[4 * 6 + 1], (2000 + 2) >> 8);

  // Saved without a depth: 1 byte per channel; with 48: each value v x 256.
  QvImage small;
  std::vector<unsigned char> pattern = testPattern(3, 2, 5, false);
  small.SetPixels(mallocCopy(pattern), 3, 2, 3, 8);
  struct Case { int depth, bytes; };
  for (const Case &c : {Case{0, 1}, Case{48, 2}}) {
    std::string name = dir.file("s" + std::to_string(c.depth) + ".rgb");
    ASSERT_EQ(c.depth ? small.Save(name.c_str(), 0, c.depth) : small.Save(name.c_str()), 1);
    std::unique_ptr<sgiImage, SgiCloser> f(sgiImageOpen(name.c_str(), "r"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type & 0xff, c.bytes);
    EXPECT_EQ(f->zSize, 3);
    unsigned short row[3];
    // Row 1 of channel 2 is blue. Its first pixel has index 3 at width 3, so it is compared with
    // pattern value 4 * 3 + 2 = 14.
    ASSERT_EQ(sgiImageGetRow(f.get(), row, 1, 2), 3);
    EXPECT_EQ(row[0], pattern[4 * 3 + 2] << (c.bytes == 2 ? 8 : 0));
  }
}

TEST(QvImage, GreySgiFilesReadAsRgb) {
  TempDir dir;
  std::string name = dir.file("grey.rgb");
  writeSgi(name, 4, 2, 1, 1);
  QvImage image;
  ASSERT_EQ(image.Load(name.c_str()), 1);
  // The count stays that of the file, although the pixels read below are RGBA.
  EXPECT_EQ(image.Channels(), 1);
  const auto *p = static_cast<const unsigned char *>(image.GetPixels(8));
  ASSERT_NE(p, nullptr);
  // Index 5 is pixel (1, 1) at width 4. Blue repeats the single channel, so both are 12, and alpha
  // is full.
  EXPECT_EQ(p[4 * 5 + 0], 10 + 1 + 1);
  EXPECT_EQ(p[4 * 5 + 2], 10 + 1 + 1);
  EXPECT_EQ(p[4 * 5 + 3], 255);
  // And is written back as an RGB file.
  ASSERT_EQ(image.Save(dir.file("back.rgb").c_str()), 1);
}

TEST(QvImage, KitImagesGiveBothDepthsAndSaveAsSgi) {
  TempDir dir;
  std::vector<unsigned char> pattern = testPattern(6, 4, 20, true);
  QvImage source;
  source.SetPixels(mallocCopy(pattern), 6, 4, 4, 8);
  ASSERT_EQ(source.Save(dir.file("a.tga").c_str(), IMAGE_FORMAT_TGA), 1);  // 32 bits for 4 channels
  QvImage image;
  ASSERT_EQ(image.Load(dir.file("a.tga").c_str()), 1);
  EXPECT_EQ(image.Format(), IMAGE_FORMAT_TGA);
  EXPECT_EQ(image.Channels(), 4);
  ASSERT_NE(image.GetPixels(8), nullptr);
  const auto *wide = static_cast<const uint16_t *>(image.GetPixels(16));
  ASSERT_NE(wide, nullptr);
  // Going from 8 to 16 bits moves the value to the high byte: 0x12 becomes 0x1200. Index 5 is
  // green of the second pixel.
  EXPECT_EQ(wide[5], pattern[5] << 8);
  // A loaded image has only its bitmap until asked; saving as SGI still works.
  QvImage again;
  ASSERT_EQ(again.Load(dir.file("a.tga").c_str()), 1);
  // No pixels were asked for before this save, so SaveSgi has to get them from the bitmap through
  // GetPixels(8).
  ASSERT_EQ(again.Save(dir.file("a.rgb").c_str(), 0), 1);
  QvImage sgi;
  ASSERT_EQ(sgi.Load(dir.file("a.rgb").c_str()), 1);
  EXPECT_EQ(sgi.Channels(), 4);
  // Compares every value, so alpha has to survive both the TGA and the SGI file.
  EXPECT_EQ(std::memcmp(sgi.GetPixels(8), pattern.data(), pattern.size()), 0);
}

TEST(QvImage, BitmapRowOrderOnlyOrdersRows) {
  for (int order : {KIT_ROWS_BOTTOM_UP, KIT_ROWS_TOP_DOWN}) {
    auto *bitmap = new kitBitmap;
    ASSERT_EQ(kitBitmapCreate(bitmap, 2, 2, 32, KIT_ORDER_BGR, order), KIT_SUCCESS);
    // Stored row 0 holds blue-green-red-alpha 1 2 3 4, stored row 1 holds 5 6 7 8.
    for (int k = 0; k < 2; ++k)
      for (int x = 0; x < 2; ++x)
        for (int i = 0; i < 4; ++i) bitmap->data[k * bitmap->bytesPerRow + 4 * x + i] = static_cast<unsigned char>(4 * k + i + 1);
    QvImage image;
    image.SetBitmap(bitmap);
    EXPECT_EQ(image.Width(), 2);
    const auto *p = static_cast<const unsigned char *>(image.GetPixels(8));
    ASSERT_NE(p, nullptr);
    // GetPixels puts the bottom row first whatever the bitmap's order. In a top-down bitmap stored
    // row 0 is the top one, which starts after one row of 2 pixels * 4 bytes = 8.
    const unsigned char *bottom = order == KIT_ROWS_BOTTOM_UP ? p : p + 8;
    // Stored 1 2 3 4 is blue, green, red, alpha, so as RGBA it reads 3 2 1 4.
    EXPECT_EQ(std::vector<int>(bottom, bottom + 4), (std::vector<int>{3, 2, 1, 4})) << order;
  }
}

TEST(QvImage, TakePixelsHandsOverOneBuffer) {
  QvImage image;
  // 2 * 2 pixels of four values make 16. The 8-bit buffer does not exist yet and is made from the
  // high bytes, so 0x1234 gives 0x12.
  image.SetPixels(mallocCopy(std::vector<uint16_t>(4 * 4, 0x1234)), 2, 2, 3, 16);
  auto *p = static_cast<unsigned char *>(image.TakePixels(8));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0x12);
  // The buffer now belongs to the caller, who frees it with free as it came from malloc.
  std::free(p);
  EXPECT_EQ(image.GetPixels(16), nullptr);  // the other buffer went too
}

TEST(QvImage, NewPixelsReplaceAMadeBitmap) {
  TempDir dir;
  QvImage image;
  image.SetPixels(mallocCopy(std::vector<unsigned char>(16, 10)), 2, 2, 3, 8);
  // Asking for the bitmap builds one from the pixels of value 10. If SetPixels kept it, the save
  // below would write 10 instead of 200.
  ASSERT_NE(image.GetBitmap(), nullptr);
  image.SetPixels(mallocCopy(std::vector<unsigned char>(16, 200)), 2, 2, 3, 8);
  ASSERT_EQ(image.Save(dir.file("n.png").c_str(), IMAGE_FORMAT_PNG), 1);
  QvImage loaded;
  ASSERT_EQ(loaded.Load(dir.file("n.png").c_str()), 1);
  EXPECT_EQ(static_cast<const unsigned char *>(loaded.GetPixels(8))[0], 200);
}

TEST(QvImage, SgiErrorHookBlanksLineBreaks) {
  // The text must be a writable array, since the hook changes it in place. The byte 0xff has to
  // pass unchanged without stopping the hook before the last newline.
  char text[] = "bad\tfile\nname\xff\n";
  EXPECT_EQ(imageSgiErrorHook(text), 0);
  EXPECT_STREQ(text, "bad file name\xff ");
}

TEST(QvImage, TakeBitmapHandsOverTheBitmapBuildingItWhenNeeded) {
  TempDir dir;
  QvImage source;
  source.SetPixels(mallocCopy(testPattern(3, 2, 4, false)), 3, 2, 3, 8);
  ASSERT_EQ(source.Save(dir.file("t.bmp").c_str(), IMAGE_FORMAT_BMP), 1);

  struct Case {
    const char *name;
    bool fromFile;  // else from pixels, where the bitmap is built on the way
  } cases[] = {{"loaded", true}, {"built", false}};
  for (const Case &c : cases) {
    // Declared outside the inner block so that the bitmap can be examined after the image has been
    // destroyed.
    kitBitmap *taken = nullptr;
    {
      QvImage image;
      if (c.fromFile)
        ASSERT_EQ(image.Load(dir.file("t.bmp").c_str()), 1) << c.name;
      else
        image.SetPixels(mallocCopy(testPattern(3, 2, 4, false)), 3, 2, 3, 8);
      taken = image.TakeBitmap();
      ASSERT_NE(taken, nullptr) << c.name;
      // The image must let go of the bitmap, or its destructor would free what the caller now
      // owns.
      EXPECT_EQ(image.Bitmap(), nullptr) << c.name;
    }
    // The image is gone; the bitmap it gave away is whole.
    EXPECT_EQ(taken->width, 3) << c.name;
    EXPECT_EQ(taken->height, 2) << c.name;
    ASSERT_NE(taken->data, nullptr) << c.name;
    // Two steps are needed: this releases the contents, and delete then releases the record.
    kitBitmapFree(taken);
    delete taken;
  }
  QvImage empty;
  EXPECT_EQ(empty.TakeBitmap(), nullptr);
}

// A global, because the error handler is a plain function that is passed only the text.
int collectedSgiErrors = 0;
int collectSgiError(char *) {
  ++collectedSgiErrors;
  return 0;
}

TEST(QvImage, AnImageWithoutItsSgiHookLeavesTheInstalledErrorFunction) {
  TempDir dir;
  const std::string junk = dir.file("junk.rgb");
  FILE *file = std::fopen(junk.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // No format matches this text, so Load falls through to the SGI reader, whose failure calls the
  // error function.
  std::fputs("neither a kit file nor an SGI one", file);
  std::fclose(file);

  sgiImageSetErrorHandler(collectSgiError);
  collectedSgiErrors = 0;
  QvImage quiet;
  // With this installer LoadSgi leaves the error function alone, so collectSgiError is still in
  // place when the open fails.
  quiet.SetSgiHookInstaller(imageInstallNoSgiErrorHook);
  EXPECT_EQ(quiet.Load(junk.c_str()), 0);
  EXPECT_GT(collectedSgiErrors, 0);

  // An ordinary image puts its own hook in place, which keeps the error.
  const int before = collectedSgiErrors;
  QvImage image;
  EXPECT_EQ(image.Load(junk.c_str()), 0);
  // The count must stay the same over repeated loads, as each one installs the image's own hook
  // before opening.
  EXPECT_EQ(image.Load(junk.c_str()), 0);
  EXPECT_EQ(collectedSgiErrors, before);
  // The handler outlives the test, so it is reset here; otherwise SGI errors in later code could
  // still reach this counter.
  sgiImageSetErrorHandler(nullptr);
}

}  // namespace
