// Joining tile files into one picture and merging interlaced fields.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fileio.h"
#include "imagesgi.h"
#include "imagewriter.h"
#include "sgiimage.h"

namespace {

// Tiles are numbered from 1. The result of each removal is ignored, so a tile that is already gone
// does not stop the rest from being removed.
void removeTiles(const std::string &name, int count) {
  for (int k = 1; k <= count; ++k) std::remove(imageTileName(name, k).c_str());
}

// Whether frame row r (from the bottom) comes from the first field.
bool fromFirstField(int row, int fieldOrder) { return (row % 2 == 0) == (fieldOrder != 0); }

// Stored row k of a bitmap holding picture row y (from the bottom).
int storedRow(const kitBitmap *bitmap, int y) {
  // In a top-down bitmap 100 rows high, picture row 0 is stored row 99.
  return bitmap->rowOrder == KIT_ROWS_BOTTOM_UP ? y : bitmap->height - 1 - y;
}

// Picture row y of a bitmap as blue-green-red triples.
void rowAsBgr(const kitBitmap *bitmap, int y, unsigned char *out, std::vector<unsigned char> &row) {
  // The input steps by the stored pixel size and the output by 3, so the fourth byte of a 32-bit
  // pixel is dropped. The caller's `row` must hold a whole stored row of bytesPerRow bytes, and
  // `out` three bytes for each pixel of the bitmap's full width.
  const int pixelBytes = bitmap->bitsPerPixel / 8;
  kitBitmapGetRow(bitmap, row.data(), storedRow(bitmap, y), bitmap->bytesPerRow);
  const bool bgr = bitmap->colorOrder == KIT_ORDER_BGR;
  for (int x = 0; x < bitmap->width; ++x, out += 3) {
    const unsigned char *p = &row[static_cast<size_t>(x) * pixelBytes];
    out[0] = bgr ? p[0] : p[2];
    out[1] = p[1];
    out[2] = bgr ? p[2] : p[0];
  }
}

// Frees what the kit allocated inside the bitmap first, then the struct itself, which must come
// from new as in newBitmap.
struct BitmapDeleter {
  void operator()(kitBitmap *b) const {
    kitBitmapFree(b);
    delete b;
  }
};
using Bitmap = std::unique_ptr<kitBitmap, BitmapDeleter>;

// Returns null when memory runs out. The struct is initialised at once because BitmapDeleter hands
// it to kitBitmapFree even if nothing was ever loaded into it.
Bitmap newBitmap() {
  Bitmap b(new (std::nothrow) kitBitmap);
  if (b) kitBitmapInit(b.get(), 0, 0, 0);
  return b;
}

// Drops the result of the close, which is enough for tiles that are only read. MergeTilesSgi
// closes its finished output by hand because there the result matters.
struct SgiCloser {
  void operator()(sgiImage *image) const { sgiImageClose(image); }
};
using SgiFile = std::unique_ptr<sgiImage, SgiCloser>;

// The places of the tiles in the picture: the columns as wide as the tiles
// of the bottom row, the rows as high as the tiles of the left column.
struct TileGrid {
  std::vector<int> widths, heights, left, bottom;
  // `size` is called with a tile number from 1 and returns false when the tile can't be read.
  // Tiles are numbered left to right, row by row from the bottom: in a grid of 3 by 2 the bottom
  // row is 1, 2, 3 and the left column 1 and 4. Only those tiles are measured here; the merges
  // check each tile with fits() as they open or load it.
  template <class Size>
  bool measure(int n, int m, Size size) {
    widths.assign(n, 0), heights.assign(m, 0), left.assign(n, 0), bottom.assign(m, 0);
    int ignored = 0;
    for (int i = 0; i < n; ++i)
      if (!size(i + 1, &widths[i], &ignored) || widths[i] < 1) return false;
    for (int r = 0; r < m; ++r)
      if (!size(r * n + 1, &ignored, &heights[r]) || heights[r] < 1) return false;
    // Each place starts where the previous one ends: widths of 100, 100 and 50 give left edges 0,
    // 100 and 200, and a picture 250 wide.
    for (int i = 1; i < n; ++i) left[i] = left[i - 1] + widths[i - 1];
    for (int r = 1; r < m; ++r) bottom[r] = bottom[r - 1] + heights[r - 1];
    return true;
  }
  // Valid only after measure() has succeeded, since back() needs a non-empty vector.
  int width() const { return left.back() + widths.back(); }
  int height() const { return bottom.back() + heights.back(); }
  bool fits(int column, int row, int width, int height) const {
    return width == widths[column] && height == heights[row];
  }
};

}  // namespace

// In process 4242, "out/o.png" with part "_tmp_1" becomes "out/.o.png.4242_tmp_1". Staying in the
// picture's folder, the part is hidden, and the process id keeps two processes writing the same
// picture apart. A name that already starts with a dot just gets the part appended, without an id.
std::string imagePartName(const std::string &picture, const std::string &part) {
  const size_t slash = picture.rfind('/');
  const size_t at = slash == std::string::npos ? 0 : slash + 1;
  if (picture.compare(at, 1, ".") == 0) return picture + part;
  return picture.substr(0, at) + "." + picture.substr(at) + "." + std::to_string(getpid()) + part;
}

std::vector<std::string> imageRemoveStaleParts(const std::string &picture) {
  std::vector<std::string> removed;
  const size_t slash = picture.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : picture.substr(0, slash + 1);
  const std::string base = picture.substr(folder.size());
  // Parts of a dot name carry no process id, so their owner could not be read back; they are left
  // alone.
  if (base.empty() || base[0] == '.') return removed;
  std::unique_ptr<DIR, int (*)(DIR *)> listing(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!listing) return removed;
  // A part ".o.png.4242_tmp_..." or, while it was written, "..o.png.4242_tmp_...".
  const std::string parts = "." + base + ".", writing = "." + parts;
  while (const dirent *entry = readdir(listing.get())) {
    const std::string name = entry->d_name;
    // `start` is where the process id begins, or 0 when the name has neither prefix. For
    // ".o.png.4242_tmp_3" it is 7, and the digits end at 11.
    const size_t start = name.compare(0, writing.size(), writing) == 0 ? writing.size()
                         : name.compare(0, parts.size(), parts) == 0   ? parts.size()
                                                                       : 0;
    if (start == 0) continue;
    const size_t digits = name.find_first_not_of("0123456789", start);
    // Requires one to nine digits followed by "_tmp_". The bound of nine keeps the id within an
    // int, so strtol can't overflow.
    if (digits == start || digits == std::string::npos || digits - start > 9 ||
        name.compare(digits, 5, "_tmp_") != 0)
      continue;
    const long owner = std::strtol(name.c_str() + start, nullptr, 10);
    // fileRemoveOrphan decides from the owner's id whether the file goes; only names it reports as
    // removed are returned.
    if (fileRemoveOrphan(folder + name, owner)) removed.push_back(folder + name);
  }
  // readdir gives entries in no particular order, so sorting makes the result repeatable.
  std::sort(removed.begin(), removed.end());
  return removed;
}

std::string imageTileName(const std::string &picture, int tile) {
  return imagePartName(picture, "_tmp_" + std::to_string(tile));
}

int QvImageWriter::MergeTiles(const char *name, int tilesPerRow, int tileRows) {
  // Cleared first so that a system error from an earlier call is not taken for the cause of this
  // one.
  reason_ = 0;
  if (flags_ & IMAGE_WRITER_IS_OPEN) {
    status_ = IMAGE_WRITER_OPEN;
    return 0;
  }
  if (!name || tilesPerRow < 1 || tileRows < 1) {
    status_ = IMAGE_WRITER_NO_FILE;
    return 0;
  }
  if (format_ == IMAGE_FORMAT_RGB) return MergeTilesSgi(name, tilesPerRow, tileRows);
  if (format_ >= IMAGE_FORMAT_BMP && format_ <= IMAGE_FORMAT_PNG)
    return MergeTilesKit(name, tilesPerRow, tileRows);
  return 0;
}

int QvImageWriter::MergeTilesSgi(const std::string &name, int n, int m) {
  imageInstallSgiErrorHook();
  TileGrid grid;
  // Each tile measured is closed again as its SgiFile goes out of scope, before the next is
  // opened.
  const bool sized = grid.measure(n, m, [&](int k, int *width, int *height) {
    SgiFile tile(sgiImageOpen(imageTileName(name, k).c_str(), "r"));
    if (!tile) return false;
    *width = tile->xSize;
    *height = tile->ySize;
    return true;
  });
  if (!sized) {
    status_ = IMAGE_WRITER_NO_FILE;
    return 0;
  }
  // Opened only once the first tile is at hand, because its pixel type, dimension and channel
  // count are taken from that tile.
  SgiFile output;
  std::vector<unsigned short> row;
  int channels = 0;
  for (int tileRow = 0; tileRow < m; ++tileRow) {
    // Declared inside the loop so that a row's tiles are closed before the next row's are opened:
    // at most n tiles and the output are open together, not n times m.
    std::vector<SgiFile> tiles;
    for (int i = 0; i < n; ++i) {
      tiles.emplace_back(sgiImageOpen(imageTileName(name, tileRow * n + i + 1).c_str(), "r"));
      sgiImage *tile = tiles.back().get();
      if (!tile) {
        status_ = IMAGE_WRITER_NO_FILE;
        return 0;
      }
      if (!output) {
        channels = tile->zSize;
        errno = 0;
        // Keeps the low byte of the first tile's type and sets the run-length flag, whatever
        // storage the tiles use.
        output.reset(sgiImageOpen(name.c_str(), "w", SGI_TYPE_RLE | (tile->type & 0xff),
                                  tile->dimension, grid.width(), grid.height(), channels));
        if (!output) {
          status_ = IMAGE_WRITER_NO_FILE;
          reason_ = errno;
          return 0;
        }
        output->reverseBytes = 1;
        try {
          row.assign(static_cast<size_t>(grid.width()), 0);
        } catch (const std::bad_alloc &) {
          status_ = IMAGE_WRITER_NO_MEMORY;
          reason_ = ENOMEM;
          return 0;
        }
      }
      // A tile of another size would not fit its place in the row.
      if (!grid.fits(i, tileRow, tile->xSize, tile->ySize) || tile->zSize != channels) {
        status_ = IMAGE_WRITER_NO_FILE;
        return 0;
      }
    }
    // Works one channel at a time. Row y of all n tiles is gathered side by side in `row`, then
    // written as a single output row, shifted up by the tile rows below: with 40 rows below, y 5
    // goes to row 45.
    for (int c = 0; c < channels; ++c)
      for (int y = 0; y < grid.heights[tileRow]; ++y) {
        for (int i = 0; i < n; ++i)
          if (sgiImageGetRow(tiles[i].get(), &row[grid.left[i]], y, c) < grid.widths[i]) {
            status_ = IMAGE_WRITER_NO_FILE;
            return 0;
          }
        if (sgiImagePutRow(output.get(), row.data(), y + grid.bottom[tileRow], c) < 0) {
          status_ = IMAGE_WRITER_NO_FILE;
          reason_ = output->writeError;
          return 0;
        }
      }
  }
  errno = 0;
  // release() takes the file away from SgiCloser, so it is closed once and the result can be
  // checked; the close still has the header and row tables to write.
  if (sgiImageClose(output.release()) != 0) {
    status_ = IMAGE_WRITER_NO_FILE;
    reason_ = errno;
    return 0;
  }
  // Reached only after the output closed without error; every failure above returns with the tiles
  // still on disk.
  removeTiles(name, n * m);
  status_ = IMAGE_WRITER_OK;
  return 1;
}

int QvImageWriter::MergeTilesKit(const std::string &name, int n, int m) {
  TileGrid grid;
  const bool sized = grid.measure(n, m, [&](int k, int *width, int *height) {
    kitFileInfo info;
    // Reads only the tile's file information; pixels are loaded later, one tile row at a time.
    if (kitFileGetInfo(imageTileName(name, k).c_str(), &info) != KIT_SUCCESS) return false;
    *width = info.width;
    *height = info.height;
    return true;
  });
  if (!sized) {
    status_ = IMAGE_WRITER_NO_FILE;
    return 0;
  }
  std::vector<Bitmap> tiles;
  Bitmap full = newBitmap();
  try {
    tiles.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    // Dropping the bitmap sends this failure through the same out-of-memory branch as the ones
    // below.
    full.reset();
  }
  if (!full || kitBitmapInit(full.get(), grid.width(), grid.height(), 24) != KIT_SUCCESS ||
      kitBitmapAllocate(full.get()) != KIT_SUCCESS) {
    status_ = IMAGE_WRITER_NO_MEMORY;
    reason_ = ENOMEM;
    return 0;
  }
  // `line` is as long as a stored row, which may be padded beyond three bytes per pixel, because
  // kitBitmapPutRow is given bytesPerRow.
  std::vector<unsigned char> line(static_cast<size_t>(full->bytesPerRow), 0), tileRow;
  for (int r = 0; r < m; ++r) {
    for (int i = 0; i < n; ++i) {
      tiles[i] = newBitmap();
      // Loading at 24 bits brings tiles of other depths to one layout. The size check must come
      // before any row is copied, since rowAsBgr writes the tile's whole width into `line`.
      if (!tiles[i] ||
          kitFileLoad(imageTileName(name, r * n + i + 1).c_str(), tiles[i].get(), 24, KIT_ORDER_BGR) != KIT_SUCCESS ||
          !grid.fits(i, r, tiles[i]->width, tiles[i]->height)) {
        status_ = IMAGE_WRITER_NO_FILE;
        return 0;
      }
      // Grows to the longest stored tile row met so far and is reused for all tiles.
      if (tileRow.size() < static_cast<size_t>(tiles[i]->bytesPerRow))
        tileRow.assign(static_cast<size_t>(tiles[i]->bytesPerRow), 0);
      kitBitmapAccessBegin(tiles[i].get());
    }
    kitBitmapAccessBegin(full.get());
    for (int j = 0; j < grid.heights[r]; ++j) {
      // Three bytes per pixel: a tile whose left edge is 100 starts at byte 300 of the line.
      for (int i = 0; i < n; ++i) rowAsBgr(tiles[i].get(), j, &line[3 * static_cast<size_t>(grid.left[i])], tileRow);
      kitBitmapPutRow(full.get(), line.data(), j + grid.bottom[r], full->bytesPerRow);
    }
    kitBitmapAccessEnd(full.get());
    // Frees this row's tiles before the next is loaded, so memory holds the full picture and at
    // most n tiles.
    for (Bitmap &tile : tiles) tile.reset();
  }
  int result = SaveBitmap(full.get(), name.c_str());
  removeTiles(name, n * m);
  status_ = result ? IMAGE_WRITER_OK : IMAGE_WRITER_NO_FILE;
  return result;
}

// The frame takes the first field's size; Merge refuses a second field that is smaller. The
// interleaving methods read mergeName_ for the output, so it must be set before Merge is called.
// Failures return 0 and leave status_ and reason_ as they were.
int QvImageWriter::MergeFieldFiles(const char *first, const char *second, int fieldOrder,
                                   const char *frame) {
  if (!first || !second || !frame) return 0;
  name_ = first;
  secondName_ = second;
  mergeName_ = frame;
  QvImage firstImage, secondImage;
  if (!firstImage.Load(first) || !secondImage.Load(second)) return 0;
  return Merge(&firstImage, &secondImage, firstImage.Width(), firstImage.Height(), fieldOrder);
}

int QvImageWriter::MergeFields(QvImage *first, QvImage *second, int width, int height,
                               int fieldOrder, const char *frame) {
  if (!first || !second || !frame || first->Format() != second->Format()) return 0;
  mergeName_ = frame;
  return Merge(first, second, width, height, fieldOrder);
}

int QvImageWriter::Merge(QvImage *first, QvImage *second, int width, int height, int fieldOrder) {
  // Rows are taken from the fields at the frame's size, which both must have.
  if (width < 1 || height < 1) return 0;
  // A larger field is accepted, and its extra columns on the right and rows at the top are left
  // out. An empty image has size -1 and is refused here.
  for (const QvImage *field : {first, second})
    if (field->Width() < width || field->Height() < height) return 0;
  const int format = first->Format();
  if (format == IMAGE_FORMAT_RGB) return InterleaveSgi(first, second, width, height, fieldOrder);
  if (format >= IMAGE_FORMAT_BMP && format <= IMAGE_FORMAT_PNG)
    return InterleaveKit(first, second, width, height, fieldOrder);
  return 0;
}

int QvImageWriter::InterleaveSgi(QvImage *first, QvImage *second, int width, int height,
                                 int fieldOrder) {
  // Both buffers stay owned by their images; only `frame` belongs to this method.
  const auto *a = static_cast<const unsigned char *>(first->GetPixels(8));
  const auto *b = static_cast<const unsigned char *>(second->GetPixels(8));
  if (!a || !b) return 0;
  std::vector<unsigned char> frame;
  try {
    frame.resize(static_cast<size_t>(width) * height * 4);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  // Frame row r comes from row r of one of the fields, so each field is a full-height picture of
  // which every other row is used. With a non-zero fieldOrder the first field gives rows 0, 2, 4;
  // with zero it gives 1, 3, 5.
  for (int r = 0; r < height; ++r) {
    const unsigned char *field = fromFirstField(r, fieldOrder) ? a : b;
    const int fieldWidth = fromFirstField(r, fieldOrder) ? first->Width() : second->Width();
    // The field is stepped by its own width, the frame by the frame's. For a field 120 wide and a
    // frame 100 wide, row 2 is read from byte 960 and written at byte 800.
    std::copy_n(field + static_cast<size_t>(r) * fieldWidth * 4, rowBytes, &frame[r * rowBytes]);
  }
  return imageWriteSgi(mergeName_.c_str(), frame.data(), false, width, height, 3, 1);
}

int QvImageWriter::InterleaveKit(QvImage *first, QvImage *second, int width, int height,
                                 int fieldOrder) {
  // GetBitmap leaves ownership with the fields, so neither bitmap may be freed here.
  kitBitmap *a = first->GetBitmap(), *b = second->GetBitmap();
  if (!a || !b || !a->data || !b->data) return 0;
  Bitmap frame = newBitmap();
  if (!frame ||
      kitBitmapCreate(frame.get(), width, height, 24, KIT_ORDER_BGR, KIT_ROWS_BOTTOM_UP) != KIT_SUCCESS)
    return 0;
  std::vector<unsigned char> line(static_cast<size_t>(frame->bytesPerRow), 0);
  std::vector<unsigned char> fieldRow(static_cast<size_t>(a->bytesPerRow > b->bytesPerRow ? a->bytesPerRow : b->bytesPerRow));
  // Sized for the wider field because rowAsBgr converts a field's whole row; only the first
  // `width` pixels are then copied into `line`.
  std::vector<unsigned char> wide(3 * static_cast<size_t>(a->width > b->width ? a->width : b->width));
  kitBitmapAccessBegin(a);
  kitBitmapAccessBegin(b);
  kitBitmapAccessBegin(frame.get());
  for (int r = 0; r < height; ++r) {
    rowAsBgr(fromFirstField(r, fieldOrder) ? a : b, r, wide.data(), fieldRow);
    std::copy_n(wide.begin(), 3 * static_cast<size_t>(width), line.begin());
    kitBitmapPutRow(frame.get(), line.data(), r, frame->bytesPerRow);
  }
  kitBitmapAccessEnd(frame.get());
  kitBitmapAccessEnd(b);
  kitBitmapAccessEnd(a);
  QvImage merged;
  // `merged` owns the bitmap from here on and frees it when it goes out of scope.
  merged.SetBitmap(frame.release());
  // A new QvImage starts as BMP, and Save with only a name uses the image's format, so the fields'
  // format has to be set first.
  merged.SetFormat(first->Format());
  return merged.Save(mergeName_.c_str());
}
