// Bitmap handles: attributes, row access, copies and capture from memory.
#include <gtest/gtest.h>

#include <vector>

#include "imaging.h"

namespace {

// Takes bitmap handles through their life: attributes are set first, storage comes from a create,
// copy or capture, and a free gives it up. Row calls need an open access section, while the copy
// and capture tests reach pixels directly through the data pointer and the row stride. Each test
// builds its own handles, so none depends on another having run.
TEST(KitBitmap, InitSetsAttributesWithoutStorage) {
  kitBitmap b;
  ASSERT_EQ(kitBitmapInit(&b, 5, 3, 24), KIT_SUCCESS);
  EXPECT_EQ(b.width, 5);
  EXPECT_EQ(b.bytesPerRow, 16);  // 15 bytes rounded up to 4
  EXPECT_EQ(b.colorOrder, KIT_ORDER_BGR);
  EXPECT_EQ(b.rowOrder, KIT_ROWS_BOTTOM_UP);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(kitBitmapInit(&b, 0, 0, 0), KIT_SUCCESS);
  EXPECT_EQ(kitBitmapInit(&b, 4, 4, 16), KIT_ERROR_ARGUMENT);
  EXPECT_EQ(kitBitmapInit(&b, -1, 4, 24), KIT_ERROR_ARGUMENT);
  // The last accepted init gave 0 x 0, and the two refused calls after it must not leave a size
  // that could be allocated.
  EXPECT_EQ(kitBitmapAllocate(&b), KIT_ERROR_ARGUMENT);  // no size
}

TEST(KitBitmap, RowsNeedAccessAndStayInside) {
  kitBitmap b;
  ASSERT_EQ(kitBitmapCreate(&b, 2, 2, 32, KIT_ORDER_RGB, KIT_ROWS_TOP_DOWN), KIT_SUCCESS);
  unsigned char row[8] = {1, 2, 3, 4, 5, 6, 7, 8}, back[8] = {};
  // Row 1 exists and 8 bytes is exactly 2 pixels of 32 bits, so only the missing access can cause
  // this refusal.
  EXPECT_EQ(kitBitmapPutRow(&b, row, 1, 8), KIT_ERROR_ARGUMENT);  // outside access
  ASSERT_EQ(kitBitmapAccessBegin(&b), KIT_SUCCESS);
  EXPECT_EQ(kitBitmapPutRow(&b, row, 1, 8), 8);
  EXPECT_EQ(kitBitmapPutRow(&b, row, 2, 8), KIT_ERROR_ARGUMENT);
  EXPECT_EQ(kitBitmapGetRow(&b, back, 1, 100), 8);  // at most a row
  EXPECT_EQ(std::vector<unsigned char>(back, back + 8), std::vector<unsigned char>(row, row + 8));
  EXPECT_EQ(kitBitmapAccessEnd(&b), KIT_SUCCESS);
  EXPECT_EQ(kitBitmapAccessEnd(&b), KIT_ERROR_ARGUMENT);
  kitBitmapFree(&b);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(kitBitmapAccessBegin(&b), KIT_ERROR_ARGUMENT);
}

TEST(KitBitmap, CopyIsIndependent) {
  kitBitmap source, copy;
  ASSERT_EQ(kitBitmapCreate(&source, 3, 2, 24, KIT_ORDER_BGR, KIT_ROWS_TOP_DOWN), KIT_SUCCESS);
  source.data[0] = 9;
  // Init leaves the rows bottom-up, so the top-down order checked below must have come from the
  // source.
  ASSERT_EQ(kitBitmapInit(&copy, 3, 2, 24), KIT_SUCCESS);
  ASSERT_EQ(kitBitmapCopy(&copy, &source), KIT_SUCCESS);
  // Changing the source after the copy shows whether the two share storage: the copy must still
  // hold 9.
  source.data[0] = 1;
  EXPECT_EQ(copy.data[0], 9);
  EXPECT_EQ(copy.rowOrder, KIT_ROWS_TOP_DOWN);
  kitBitmapFree(&source);
  kitBitmapFree(&copy);
}

// A 4 x 3 surface whose pixel (x, row from the bottom) is (x, row, 7, 200).
TEST(KitBitmap, CaptureTurnsDeviceRowsIntoBottomUpRows) {
  std::vector<unsigned char> rgba;
  for (int row = 0; row < 3; ++row)
    for (int x = 0; x < 4; ++x) rgba.insert(rgba.end(), {(unsigned char)x, (unsigned char)row, 7, 200});
  kitSurface surface{4, 3, rgba.data()};
  struct Case { int depth, left, top, right, bottom; };
  const Case cases[] = {{24, 1, 0, 3, 2}, {32, 0, 1, 4, 3}};
  for (const Case &c : cases) {
    kitBitmap b;
    ASSERT_EQ(kitBitmapInit(&b, 0, 0, c.depth), KIT_SUCCESS);
    ASSERT_EQ(kitBitmapCaptureRgba(&b, &surface, c.left, c.top, c.right, c.bottom), KIT_SUCCESS);
    ASSERT_EQ(b.width, c.right - c.left);
    ASSERT_EQ(b.height, c.bottom - c.top);
    const int bytes = c.depth / 8;
    for (int k = 0; k < b.height; ++k)
      for (int i = 0; i < b.width; ++i) {
        const unsigned char *p = b.data + k * b.bytesPerRow + i * bytes;
        // The rectangle counts down from the top edge, surface rows count up from the bottom. With
        // bottom = 2, k = 0 is surface row 3 - 2 = 1.
        int surfaceRow = 3 - c.bottom + k;
        EXPECT_EQ(p[2], c.left + i) << c.depth;  // red, stored last
        EXPECT_EQ(p[1], surfaceRow) << c.depth;
        EXPECT_EQ(p[0], 7);
        if (bytes == 4) {
          EXPECT_EQ(p[3], 200);
        }
      }
    kitBitmapFree(&b);
  }
  kitBitmap b;
  kitBitmapInit(&b, 0, 0, 0);
  // Left equals right, so the rectangle has no width.
  EXPECT_EQ(kitBitmapCaptureRgba(&b, &surface, 2, 0, 2, 1), KIT_ERROR_ARGUMENT);
}

}  // namespace
