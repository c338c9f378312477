// Inside the kit: every file format reads into and writes from a picture of
// RGBA bytes with rows from the top; the bitmap conversions are done once,
// in kitfile.cpp. Each format is one entry of the codec table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace kit {

struct Picture {
  int width = 0, height = 0;
  int storedBits = 24;   // bits per pixel as stored in the file
  bool hasAlpha = false;
  std::vector<unsigned char> rgba;  // width x height x 4, rows from the top

  bool allocate(int w, int h);  // false when the size is unusable or memory runs out
  unsigned char *row(int y) { return rgba.data() + static_cast<size_t>(y) * width * 4; }
  const unsigned char *row(int y) const {
    return rgba.data() + static_cast<size_t>(y) * width * 4;
  }
};

// What a writer takes: the picture's rows from the top, one at a time, as
// RGBA bytes. A picture being saved is never copied whole: a writer that
// needs its colours first (the colour-mapped depths) reads the rows twice.
class PictureRows {
 public:
  PictureRows(int w, int h, bool alpha) : width(w), height(h), hasAlpha(alpha) {}
  virtual ~PictureRows() = default;
  // Row y from the top, width x 4 bytes; valid until the next call.
  virtual const unsigned char *row(int y) = 0;

  const int width, height;
  const bool hasAlpha;
};

// Reads a file: with headerOnly only the size, depth and alpha flag. A
// KIT_... result.
using ReadFn = int (*)(FILE *file, Picture &picture, bool headerOnly);
// Writes the rows at a depth the codec lists; a KIT_... result.
using WriteFn = int (*)(FILE *file, PictureRows &rows, int bitsPerPixel, int quality);
// True when the first bytes of a file belong to the format.
using RecogniseFn = bool (*)(const unsigned char *head, size_t size);

struct Codec {
  int format;            // KIT_FORMAT_...
  RecogniseFn recognise;
  ReadFn read;
  WriteFn write;         // null: read only
  int depths[8];         // depths the writer takes, 0-terminated
  int64_t mostSide;      // pixels a side the file's fields hold
  bool bytesBounded;     // its pixel data is addressed with 32 bits
};

// Records why the current load or save fails, in words for a message
// (kitFileReason); the first reason of an operation stands.
void setReason(const char *text);

// The table, in the order files are tested (Targa, which has no signature, last).
const Codec *codecTable(int *count);
const Codec *codecForFormat(int format);

// The formats.
int bmpRead(FILE *file, Picture &picture, bool headerOnly);
int bmpWrite(FILE *file, PictureRows &rows, int bitsPerPixel, int quality);
bool bmpRecognise(const unsigned char *head, size_t size);
int tgaRead(FILE *file, Picture &picture, bool headerOnly);
int tgaWrite(FILE *file, PictureRows &rows, int bitsPerPixel, int quality);
bool tgaRecognise(const unsigned char *head, size_t size);
int gifRead(FILE *file, Picture &picture, bool headerOnly);
int gifWrite(FILE *file, PictureRows &rows, int bitsPerPixel, int quality);
bool gifRecognise(const unsigned char *head, size_t size);
int tiffRead(FILE *file, Picture &picture, bool headerOnly);
int tiffWrite(FILE *file, PictureRows &rows, int bitsPerPixel, int quality);
bool tiffRecognise(const unsigned char *head, size_t size);
int jpegRead(FILE *file, Picture &picture, bool headerOnly);
int jpegWrite(FILE *file, PictureRows &rows, int bitsPerPixel, int quality);
bool jpegRecognise(const unsigned char *head, size_t size);
int epsRead(FILE *file, Picture &picture, bool headerOnly);
int epsWrite(FILE *file, PictureRows &rows, int bitsPerPixel, int quality);
bool epsRecognise(const unsigned char *head, size_t size);
bool epsPreviewRecognise(const unsigned char *head, size_t size);
int pngRead(FILE *file, Picture &picture, bool headerOnly);
int pngWrite(FILE *file, PictureRows &rows, int bitsPerPixel, int quality);
bool pngRecognise(const unsigned char *head, size_t size);

// Little-endian fields of the BMP and Targa headers.
inline unsigned le16(const unsigned char *p) { return p[0] | (p[1] << 8); }
inline uint32_t le32(const unsigned char *p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void putLe16(unsigned char *p, unsigned v) {
  p[0] = v & 0xff;
  p[1] = (v >> 8) & 0xff;
}
inline void putLe32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xff;
}

}  // namespace kit
