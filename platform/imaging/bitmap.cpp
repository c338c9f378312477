// Bitmap handles: attributes, storage, rows, copies and capture from memory.
#include <cstdlib>
#include <cstring>

#include "imaging.h"

namespace {

// Depth 0 stands for a depth not chosen yet: kitBitmapInit accepts it, kitBitmapAllocate refuses
// it and kitBitmapCaptureRgba takes it as 24.
bool depthKnown(int bitsPerPixel) {
  return bitsPerPixel == 0 || bitsPerPixel == 24 || bitsPerPixel == 32;
}

// Rounds a row up to whole 4-byte words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes.
int32_t rowBytes(int width, int bitsPerPixel) {
  return static_cast<int32_t>(((static_cast<int64_t>(width) * bitsPerPixel + 31) / 32) * 4);
}

// Rows can be reached only while an access is open; `row` counts in storage order, whatever
// rowOrder says.
bool rowInside(const kitBitmap *bitmap, int row) {
  return bitmap && bitmap->data && bitmap->accessDepth > 0 && row >= 0 && row < bitmap->height;
}

}  // namespace

// Overwrites every field without freeing, so storage the bitmap still owns must be released first.
int kitBitmapInit(kitBitmap *bitmap, int width, int height, int bitsPerPixel) {
  if (!bitmap || width < 0 || height < 0 || !depthKnown(bitsPerPixel)) return KIT_ERROR_ARGUMENT;
  // Rows of more than 2 GB cannot be addressed with the 32-bit fields.
  if (static_cast<int64_t>(width) * 4 > INT32_MAX) return KIT_ERROR_ARGUMENT;
  *bitmap = kitBitmap{};
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bitsPerPixel = bitsPerPixel;
  bitmap->bytesPerRow = rowBytes(width, bitsPerPixel);
  bitmap->colorOrder = KIT_ORDER_BGR;
  bitmap->rowOrder = KIT_ROWS_BOTTOM_UP;
  return KIT_SUCCESS;
}

int kitBitmapAllocate(kitBitmap *bitmap) {
  if (!bitmap || bitmap->width < 1 || bitmap->height < 1 || bitmap->bitsPerPixel == 0)
    return KIT_ERROR_ARGUMENT;
  std::free(bitmap->data);
  // calloc zeroes the rows, and kitBitmapCaptureRgba relies on that for pixels it skips. On
  // failure data is null while the size fields stay.
  bitmap->data = static_cast<unsigned char *>(
      std::calloc(static_cast<size_t>(bitmap->height), static_cast<size_t>(bitmap->bytesPerRow)));
  bitmap->accessDepth = 0;
  return bitmap->data ? KIT_SUCCESS : KIT_ERROR_MEMORY;
}

// Any nonzero colorOrder means BGR, and any nonzero rowOrder means bottom-up.
int kitBitmapCreate(kitBitmap *bitmap, int width, int height, int bitsPerPixel, int colorOrder,
                    int rowOrder) {
  int result = kitBitmapInit(bitmap, width, height, bitsPerPixel);
  if (result != KIT_SUCCESS) return result;
  bitmap->colorOrder = colorOrder ? KIT_ORDER_BGR : KIT_ORDER_RGB;
  bitmap->rowOrder = rowOrder ? KIT_ROWS_BOTTOM_UP : KIT_ROWS_TOP_DOWN;
  return kitBitmapAllocate(bitmap);
}

void kitBitmapFree(kitBitmap *bitmap) {
  if (!bitmap) return;
  std::free(bitmap->data);
  *bitmap = kitBitmap{};
}

int kitBitmapAccessBegin(kitBitmap *bitmap) {
  if (!bitmap || !bitmap->data) return KIT_ERROR_ARGUMENT;
  // Accesses nest: two begins need two ends before the rows are closed again.
  ++bitmap->accessDepth;
  return KIT_SUCCESS;
}

int kitBitmapAccessEnd(kitBitmap *bitmap) {
  if (!bitmap || bitmap->accessDepth < 1) return KIT_ERROR_ARGUMENT;
  --bitmap->accessDepth;
  return KIT_SUCCESS;
}

int kitBitmapGetRow(const kitBitmap *bitmap, unsigned char *buffer, int row, int bytes) {
  if (!rowInside(bitmap, row) || !buffer || bytes < 1) return KIT_ERROR_ARGUMENT;
  // A request longer than the row is cut to it: 20 bytes asked of a 16-byte row copy and return
  // 16.
  int count = bytes < bitmap->bytesPerRow ? bytes : bitmap->bytesPerRow;
  std::memcpy(buffer, bitmap->data + static_cast<size_t>(row) * bitmap->bytesPerRow,
              static_cast<size_t>(count));
  return count;
}

// Fewer bytes than a row leave the rest of that row as it was.
int kitBitmapPutRow(kitBitmap *bitmap, const unsigned char *buffer, int row, int bytes) {
  if (!rowInside(bitmap, row) || !buffer || bytes < 1) return KIT_ERROR_ARGUMENT;
  int count = bytes < bitmap->bytesPerRow ? bytes : bitmap->bytesPerRow;
  std::memcpy(bitmap->data + static_cast<size_t>(row) * bitmap->bytesPerRow, buffer,
              static_cast<size_t>(count));
  return count;
}

int kitBitmapCopy(kitBitmap *destination, const kitBitmap *source) {
  if (!destination || !source || !source->data || destination == source) return KIT_ERROR_ARGUMENT;
  size_t bytes = static_cast<size_t>(source->height) * static_cast<size_t>(source->bytesPerRow);
  // The new storage is filled before the old is freed, so a failed allocation leaves the
  // destination unchanged.
  auto *data = static_cast<unsigned char *>(std::malloc(bytes));
  if (!data) return KIT_ERROR_MEMORY;
  std::memcpy(data, source->data, bytes);
  std::free(destination->data);
  *destination = *source;
  // The assignment above also copied the source's pointer and open accesses; both are replaced, so
  // the two bitmaps never share storage.
  destination->data = data;
  destination->accessDepth = 0;
  return KIT_SUCCESS;
}

int kitBitmapCaptureRgba(kitBitmap *bitmap, const kitSurface *surface, int left, int top,
                         int right, int bottom) {
  if (!bitmap || !surface || !surface->rgba || right <= left || bottom <= top)
    return KIT_ERROR_ARGUMENT;
  int depth = bitmap->bitsPerPixel ? bitmap->bitsPerPixel : 24;
  // Freed here because kitBitmapInit, called through kitBitmapCreate, would overwrite the pointer
  // and leak the storage.
  std::free(bitmap->data);
  bitmap->data = nullptr;
  int result = kitBitmapCreate(bitmap, right - left, bottom - top, depth, KIT_ORDER_BGR,
                               KIT_ROWS_BOTTOM_UP);
  if (result != KIT_SUCCESS) return result;
  const int pixelBytes = depth / 8;
  // Stored row k (from the bottom) is device row bottom - 1 - k, which is
  // surface row height - bottom + k (the surface counts from the bottom).
  for (int k = 0; k < bitmap->height; ++k) {
    // With a surface 100 high and bottom 30, k = 0 reads surface row 70, which is device row 29.
    int surfaceRow = surface->height - bottom + k;
    // Parts of the rectangle outside the surface are not an error; they keep the zeros from
    // allocation.
    if (surfaceRow < 0 || surfaceRow >= surface->height) continue;
    unsigned char *out = bitmap->data + static_cast<size_t>(k) * bitmap->bytesPerRow;
    const unsigned char *in =
        surface->rgba + static_cast<size_t>(surfaceRow) * surface->width * 4;
    for (int x = left; x < right; ++x, out += pixelBytes) {
      // `out` still advances for a skipped column, so later pixels keep their place.
      if (x < 0 || x >= surface->width) continue;
      const unsigned char *p = in + static_cast<size_t>(x) * 4;
      // RGBA is swapped to BGR; alpha is kept only at 32 bits.
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      if (pixelBytes == 4) out[3] = p[3];
    }
  }
  return KIT_SUCCESS;
}
