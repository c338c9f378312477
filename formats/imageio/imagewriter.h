// QvImageWriter: writes what OpenGL has drawn to image files. It opens an
// output of a size, format and depth, reads rectangles of the frame buffer
// into it and closes it; it also joins tile files into one picture and
// merges two interlaced fields into one frame. Each program holds one.
#pragma once

#include <string>
#include <vector>

#include "image.h"
#include "imaging.h"
#include "qvapi.h"
#include "tiffwriter.h"

struct sgiImage;

// Outcome of the writer's last operation.
enum {
  IMAGE_WRITER_OK = 0,
  IMAGE_WRITER_OPEN = 1,       // refused: an output is open
  IMAGE_WRITER_NO_FILE = 3,    // no file name, or a file cannot be opened or created
  IMAGE_WRITER_NOT_OPEN = 4,   // no output is open
  IMAGE_WRITER_TOO_LARGE = 5,  // the rectangle is larger than the open size, or no surface
  IMAGE_WRITER_NO_MEMORY = 6,
};

// Writer flags.
enum { IMAGE_WRITER_WRITE = 2, IMAGE_WRITER_IS_OPEN = 4 };

class QV_API QvImageWriter {
 public:
  QvImageWriter() = default;
  ~QvImageWriter();
  QvImageWriter(const QvImageWriter &) = delete;
  QvImageWriter &operator=(const QvImageWriter &) = delete;

  // 1; 0 with status 1 while an output is open.
  int SetFormat(int format);
  // Bits per pixel of the next output; above 32 selects 16 bits per channel
  // where the format has them.
  void SetBitsPerPixel(int bits) { bitsPerPixel_ = bits; }
  // The text an SGI-RGB output keeps in its header's name field (79 bytes at
  // most); empty for the library's own. An open output takes it at its next
  // row.
  void SetImageName(const std::string &text);
  // Opens an output (flags: IMAGE_WRITER_WRITE); nonzero, or 0 with the status.
  int Open(const char *name, int flags, int width, int height, int channels);
  // Reads the rectangle (OpenGL coordinates, corners inclusive) into the open output.
  int ReadFramebuffer(int x0, int y0, int x1, int y1, int wholeScreen);
  // Reads the rectangle into a new image (the caller deletes it), or null.
  QvImage *GrabFramebuffer(int x0, int y0, int x1, int y1, int *width, int *height,
                           int wholeScreen);
  // Completes the open output; nonzero, or 0 (status 4 when none is open).
  int Close();
  // Row-wise writing after Open: SGI-RGB rows go to the file at once (and
  // are flushed), deep TIFF rows into the TIFF writer's image, other rows
  // into a bitmap saved at Close. 1, or 0 (no memory, or no such format).
  int BeginRows();
  // Writes image row `row` (0 at the bottom) from rows of width values:
  // 8-bit values (0..255) for outputs of up to 32 bits per pixel, else
  // 16-bit values; alpha may be null. 1, or 0 when it cannot be written.
  int PutRow(const unsigned short *red, const unsigned short *green, const unsigned short *blue,
             const unsigned short *alpha, int row);
  // Ends an SGI-RGB output written row by row before it is complete: the
  // rows so far are kept as a readable image at `name`, and the output's
  // own name is left as it was. 1, or 0 (another format: nothing is kept).
  int KeepPartial(const char *name);
  // The name the open SGI-RGB output is written under until it is closed,
  // or null. Lives until the output is closed.
  const char *PartialFileName() const;
  // Joins the tiles imageTileName(name, 1 .. n*m) (row by row from the
  // bottom) into the picture "name" and deletes them; 1, or 0 with the status.
  // The tiles of a column share a width and those of a row a height, which
  // may differ from column to column and from row to row.
  int MergeTiles(const char *name, int tilesPerRow, int tileRows);
  // Interleaves two field files, or two field images, into the frame file:
  // with the field-order flag the first field gives rows 0, 2, 4, ... from
  // the bottom. 1, or 0.
  int MergeFieldFiles(const char *first, const char *second, int fieldOrder, const char *frame);
  int MergeFields(QvImage *first, QvImage *second, int width, int height, int fieldOrder,
                  const char *frame);
  static int FormatFromExtension(const char *extension) {
    return imageFormatFromExtension(extension);
  }

  int Status() const { return status_; }
  // The system's reason (an errno value) for the last operation's failure,
  // 0 when it gave none.
  int Reason() const { return reason_; }
  int Flags() const { return flags_; }
  int Format() const { return format_; }
  int BitsPerPixel() const { return bitsPerPixel_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Channels() const { return channels_; }

 private:
  bool Deep() const { return bitsPerPixel_ > 32; }
  bool TiffDeep() const { return format_ == IMAGE_FORMAT_TIF && Deep(); }
  int OpenSgi();
  void ResetBitmap();
  void FreeBitmap();
  int ReadPixels(int x0, int y0, int x1, int y1, QvImage **grab, bool toTiff);
  int CaptureDc(int x0, int y0, int x1, int y1, int wholeScreen, QvImage **grab);
  int SaveBitmap(kitBitmap *bitmap, const char *name);
  int MergeTilesSgi(const std::string &name, int n, int m);
  int MergeTilesKit(const std::string &name, int n, int m);
  int Merge(QvImage *first, QvImage *second, int width, int height, int fieldOrder);
  int InterleaveSgi(QvImage *first, QvImage *second, int width, int height, int fieldOrder);
  int InterleaveKit(QvImage *first, QvImage *second, int width, int height, int fieldOrder);
  int PutRowSgi(const unsigned short *red, const unsigned short *green, const unsigned short *blue,
                const unsigned short *alpha, int row);
  int PutRowKit(const unsigned short *red, const unsigned short *green, const unsigned short *blue,
                const unsigned short *alpha, int row);

  std::string name_;
  std::string secondName_;
  std::string mergeName_;
  std::string imageName_;
  int width_ = 0, height_ = 0;
  int channels_ = 3;
  int bitsPerPixel_ = 24;
  int format_ = IMAGE_FORMAT_BMP;
  int flags_ = 1;
  int status_ = IMAGE_WRITER_OK;
  int reason_ = 0;
  sgiImage *sgi_ = nullptr;
  kitBitmap *bitmap_ = nullptr;
  QvTiffWriter tiff_;
  std::vector<unsigned char> row_;  // one stored row of the bitmap
};

// Writes the rectangle (x0, y0) - (x1, y1) of the frame buffer to the file
// with 3 channels; 1, or 0 after recording message 79 (open), 120 (read)
// or 121 (close) with the file name and the system's reason.
QV_API int imageSaveFramebuffer(QvImageWriter *writer, const char *name, int x0, int x1, int y0,
                                int y1);
// The same into a part of the picture `picture` (a tile, a field), whose
// name the message gives instead of the part's.
QV_API int imageSaveFramebufferPart(QvImageWriter *writer, const char *name, const char *picture,
                                    int x0, int x1, int y0, int y1);

// The file a part of a picture is written to until it is joined: hidden
// beside the picture, its name followed by the id of the process and
// `part` (".o.png.4242_tmp_3" in the folder of "o.png" for part "_tmp_3"),
// so that a later run knows the parts of a run that is gone; a hidden name
// (a part's own part) is followed by `part` alone.
QV_API std::string imagePartName(const std::string &picture, const std::string &part);
// Tile `tile` (from 1) of a picture: its part "_tmp_" and the number.
QV_API std::string imageTileName(const std::string &picture, int tile);
// Removes the parts of the picture, and their unfinished files, that runs
// which are gone left beside it (killed while drawing it), at whatever
// size they drew it (fileRemoveOrphan); the names removed.
QV_API std::vector<std::string> imageRemoveStaleParts(const std::string &picture);
