// TIFF through libtiff, over the kit's open file. Reads 8- and 16-bit RGB
// and grey files row by row (16-bit samples keep their high byte; a fourth
// sample of an RGB file is alpha, as files without an extra-samples tag
// have it) and everything else libtiff decodes through its RGBA reader,
// when uncompressed or compressed by PackBits, LZW, Deflate, CCITT or JPEG;
// writes uncompressed files: 1, 4 and 8 bits colour-mapped, 16 bits grey,
// 24 bits RGB.
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "claim.h"
#include "codecs.h"
#include "imaging.h"
#include "palette.h"

namespace kit {
namespace {

FILE *fileOf(thandle_t handle) { return static_cast<FILE *>(handle); }
tmsize_t readProc(thandle_t h, void *buffer, tmsize_t size) {
  return static_cast<tmsize_t>(std::fread(buffer, 1, static_cast<size_t>(size), fileOf(h)));
}
tmsize_t writeProc(thandle_t h, void *buffer, tmsize_t size) {
  return static_cast<tmsize_t>(std::fwrite(buffer, 1, static_cast<size_t>(size), fileOf(h)));
}
toff_t seekProc(thandle_t h, toff_t offset, int whence) {
  if (fseeko(fileOf(h), static_cast<off_t>(offset), whence) != 0) return static_cast<toff_t>(-1);
  return static_cast<toff_t>(ftello(fileOf(h)));
}
int closeProc(thandle_t) { return 0; }  // the kit closes the file
toff_t sizeProc(thandle_t h) {
  struct stat st;
  std::fflush(fileOf(h));
  return fstat(fileno(fileOf(h)), &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
}
int mapProc(thandle_t, void **, toff_t *) { return 0; }
void unmapProc(thandle_t, void *, toff_t) {}

struct TiffCloser {
  void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// The kit shows nothing; callers learn of failures from results.
Tiff openTiff(FILE *file, const char *mode) {
  static const bool quiet = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)quiet;
  return Tiff(TIFFClientOpen("image", mode, file, readProc, writeProc, seekProc, closeProc,
                             sizeProc, mapProc, unmapProc));
}

struct Layout {
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
  uint16_t extraCount = 0;
  uint16_t compression = COMPRESSION_NONE;
};

Layout layoutOf(TIFF *tiff) {
  Layout l;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l.height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &l.compression);
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &l.photometric))
    l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  uint16_t *types = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &l.extraCount, &types);
  return l;
}

// Most bytes of samples one stored byte gives under each compression the
// kit reads. CCITT codes a row of one colour in a bit (a byte: eight rows);
// JPEG a block of 8 x 8 samples in two bits at least (a DC difference and
// an end of block), and subsampled colour at most 18 blocks for 32 x 32
// pixels of three samples: under 683 bytes a byte.
struct CompressionRatio {
  uint16_t compression;
  uint64_t mostPerByte;  // 0: eight rows a byte
};
constexpr uint64_t kJpegMostPerByte = 683;
constexpr CompressionRatio kRatios[] = {
    {COMPRESSION_NONE, 1},
    {COMPRESSION_PACKBITS, kPackBitsMostPerByte},
    {COMPRESSION_LZW, kLzwMostPerByte},
    {COMPRESSION_ADOBE_DEFLATE, kDeflateMostPerByte},
    {COMPRESSION_DEFLATE, kDeflateMostPerByte},
    {COMPRESSION_CCITTRLE, 0},
    {COMPRESSION_CCITTRLEW, 0},
    {COMPRESSION_CCITTFAX3, 0},
    {COMPRESSION_CCITTFAX4, 0},
    {COMPRESSION_JPEG, kJpegMostPerByte},
    {COMPRESSION_OJPEG, kJpegMostPerByte},
};

// The claimed size is a picture the kit holds, and its samples can come
// from the file's bytes under its compression. Other compressions, whose
// best ratio is not known here, are refused before anything is allocated.
bool claimFits(FILE *file, const Layout &l) {
  if (!pictureFits(l.width, l.height) || !TIFFIsCODECConfigured(l.compression)) return false;
  const uint64_t rowBytes = (uint64_t{l.width} * l.samples * l.bits + 7) / 8;
  for (const CompressionRatio &r : kRatios)
    if (r.compression == l.compression)
      return samplesFit(file, rowBytes * l.height, r.mostPerByte ? r.mostPerByte : 8 * rowBytes);
  return false;
}

int colourSamples(const Layout &l) { return l.photometric == PHOTOMETRIC_RGB ? 3 : 1; }

bool readsByRows(TIFF *tiff, const Layout &l) {
  return !TIFFIsTiled(tiff) && (l.bits == 8 || l.bits == 16) && l.planar == PLANARCONFIG_CONTIG &&
         (l.photometric == PHOTOMETRIC_RGB || l.photometric == PHOTOMETRIC_MINISBLACK) &&
         l.samples >= colourSamples(l);
}

int readRows(TIFF *tiff, const Layout &l, Picture &picture) {
  std::vector<unsigned char> scan(static_cast<size_t>(TIFFScanlineSize(tiff)));
  const int colours = colourSamples(l);
  const bool alpha = l.samples > colours;
  const int bytes = l.bits / 8;
  // 16-bit samples are in machine order after libtiff: take the high byte.
  auto sample = [&](const unsigned char *row, size_t index) -> unsigned char {
    if (bytes == 1) return row[index];
    uint16_t v;
    std::memcpy(&v, row + 2 * index, 2);
    return static_cast<unsigned char>(v >> 8);
  };
  for (uint32_t y = 0; y < l.height; ++y) {
    if (TIFFReadScanline(tiff, scan.data(), y, 0) < 0) return KIT_ERROR_READ;
    unsigned char *out = picture.row(static_cast<int>(y));
    for (uint32_t x = 0; x < l.width; ++x, out += 4) {
      size_t at = static_cast<size_t>(x) * l.samples;
      out[0] = sample(scan.data(), at);
      out[1] = colours == 3 ? sample(scan.data(), at + 1) : out[0];
      out[2] = colours == 3 ? sample(scan.data(), at + 2) : out[0];
      out[3] = alpha ? sample(scan.data(), at + colours) : 255;
    }
  }
  return KIT_SUCCESS;
}

int readRgba(TIFF *tiff, Picture &picture) {
  std::vector<uint32_t> raster(static_cast<size_t>(picture.width) * picture.height);
  if (!TIFFReadRGBAImageOriented(tiff, static_cast<uint32_t>(picture.width),
                                 static_cast<uint32_t>(picture.height), raster.data(),
                                 ORIENTATION_TOPLEFT, 0))
    return KIT_ERROR_READ;
  for (size_t i = 0; i < raster.size(); ++i) {
    picture.rgba[4 * i] = static_cast<unsigned char>(TIFFGetR(raster[i]));
    picture.rgba[4 * i + 1] = static_cast<unsigned char>(TIFFGetG(raster[i]));
    picture.rgba[4 * i + 2] = static_cast<unsigned char>(TIFFGetB(raster[i]));
    picture.rgba[4 * i + 3] = static_cast<unsigned char>(TIFFGetA(raster[i]));
  }
  return KIT_SUCCESS;
}

}  // namespace

bool tiffRecognise(const unsigned char *head, size_t size) {
  return size >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                       (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42));
}

int tiffRead(FILE *file, Picture &picture, bool headerOnly) {
  Tiff tiff = openTiff(file, "r");
  if (!tiff) return KIT_ERROR_READ;
  Layout l = layoutOf(tiff.get());
  picture.storedBits = l.bits * l.samples;
  picture.hasAlpha = l.extraCount > 0 || (l.photometric == PHOTOMETRIC_RGB && l.samples > 3);
  if (l.width < 1 || l.height < 1) return KIT_ERROR_READ;
  if (headerOnly) {
    if (l.width > 65535 || l.height > 65535) return KIT_ERROR_READ;
    picture.width = static_cast<int>(l.width);
    picture.height = static_cast<int>(l.height);
    return KIT_SUCCESS;
  }
  if (!claimFits(file, l)) return KIT_ERROR_READ;
  if (!picture.allocate(static_cast<int>(l.width), static_cast<int>(l.height))) return KIT_ERROR_MEMORY;
  try {
    return readsByRows(tiff.get(), l) ? readRows(tiff.get(), l, picture) : readRgba(tiff.get(), picture);
  } catch (const std::bad_alloc &) {
    return KIT_ERROR_MEMORY;
  }
}

int tiffWrite(FILE *file, PictureRows &rows, int bitsPerPixel, int) {
  ColourMap map;
  const bool mapped = bitsPerPixel <= 8;
  if (mapped && !map.choose(rows, 1 << bitsPerPixel)) return KIT_ERROR_MEMORY;
  // A classic file addresses 4 GiB; larger pictures go into a BigTIFF file.
  const uint64_t rowBytes = (uint64_t{static_cast<uint32_t>(rows.width)} * bitsPerPixel + 7) / 8;
  const bool big = rowBytes * static_cast<uint32_t>(rows.height) > (uint64_t{1} << 32) - (uint64_t{1} << 20);
  Tiff tiff = openTiff(file, big ? "w8" : "w");
  if (!tiff) return KIT_ERROR_WRITE;
  TIFF *t = tiff.get();
  const uint16_t samples = bitsPerPixel == 24 ? 3 : 1;
  const uint16_t bits = bitsPerPixel == 24 ? 8 : static_cast<uint16_t>(bitsPerPixel);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(rows.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rows.height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rows.height));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
               mapped ? PHOTOMETRIC_PALETTE : (samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
  if (mapped) {
    const size_t size = size_t{1} << bitsPerPixel;
    std::vector<uint16_t> red(size, 0), green(size, 0), blue(size, 0);
    for (int i = 0; i < map.entries; ++i) {
      red[i] = static_cast<uint16_t>(map.palette[3 * i] * 257);
      green[i] = static_cast<uint16_t>(map.palette[3 * i + 1] * 257);
      blue[i] = static_cast<uint16_t>(map.palette[3 * i + 2] * 257);
    }
    TIFFSetField(t, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  std::vector<unsigned char> scan(static_cast<size_t>(TIFFScanlineSize(t)));
  std::vector<unsigned char> indices(mapped ? rows.width : 0);
  for (int y = 0; y < rows.height; ++y) {
    std::fill(scan.begin(), scan.end(), 0);
    const unsigned char *in = rows.row(y);
    if (mapped) map.indexRow(in, rows.width, indices.data());
    for (int x = 0; x < rows.width; ++x, in += 4) {
      if (bitsPerPixel == 24) {
        std::memcpy(&scan[3 * static_cast<size_t>(x)], in, 3);
      } else if (bitsPerPixel == 16) {
        // Grey by the system's luminance weights, which keep grey exact.
        unsigned grey = (263 * in[0] + 655 * in[1] + 82 * in[2] + 500) / 1000;
        uint16_t v = static_cast<uint16_t>(grey * 257);
        std::memcpy(&scan[2 * static_cast<size_t>(x)], &v, 2);
      } else {
        int perByte = 8 / bitsPerPixel;
        int shift = 8 - bitsPerPixel * (x % perByte + 1);
        scan[x / perByte] |= static_cast<unsigned char>(indices[x] << shift);
      }
    }
    if (TIFFWriteScanline(t, scan.data(), static_cast<uint32_t>(y), 0) < 0) return KIT_ERROR_WRITE;
  }
  if (!TIFFWriteDirectory(t)) return KIT_ERROR_WRITE;
  return KIT_SUCCESS;
}

}  // namespace kit
