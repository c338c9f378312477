// A temporary folder for the image-view tests, and the BMP files they show.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "imaging.h"

class ImgFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/imgcoreXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A 24-bit BMP whose pixel at x, y (row 0 the top) is colour(x, y), 0xRRGGBB.
  std::string WriteImage(const std::string &name, int width, int height,
                         const std::function<uint32_t(int, int)> &colour) {
    kitBitmap bitmap;
    EXPECT_EQ(kitBitmapCreate(&bitmap, width, height, 24, KIT_ORDER_BGR, KIT_ROWS_TOP_DOWN),
              KIT_SUCCESS);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        unsigned char *pixel = bitmap.data + y * bitmap.bytesPerRow + 3 * x;
        const uint32_t c = colour(x, y);
        pixel[0] = static_cast<unsigned char>(c);
        pixel[1] = static_cast<unsigned char>(c >> 8);
        pixel[2] = static_cast<unsigned char>(c >> 16);
      }
    const std::string path = dir_ + "/" + name;
    EXPECT_EQ(kitFileSave(path.c_str(), &bitmap, KIT_FORMAT_BMP, 24, 0), KIT_SUCCESS);
    kitBitmapFree(&bitmap);
    return path;
  }

  // A gradient, so that shrinking has work to do.
  std::string WriteImage(const std::string &name, int width, int height) {
    return WriteImage(name, width, height, [](int x, int y) {
      return 0x800000u | static_cast<uint32_t>(y & 0xFF) << 8 | static_cast<uint32_t>(x & 0xFF);
    });
  }

  std::string dir_;
};
