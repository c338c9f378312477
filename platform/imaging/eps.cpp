// Encapsulated PostScript: writes the picture (PostScript level 2, one
// point per pixel, hex-encoded) in full colour at 24 bits, or as an 8-bit
// indexed-colour image. Reads back only files of those forms (with or
// without a binary preview header); other PostScript would need an
// interpreter and is refused.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codecs.h"
#include "filebytes.h"
#include "imaging.h"
#include "palette.h"

namespace kit {
namespace {

const char kIndexed[] = "[/Indexed /DeviceRGB ";
const char kDirect[] = "/DeviceRGB setcolorspace";
const char kImage[] = "/ASCIIHexDecode filter >> image";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes hex digits from `at` up to '>' into `out` (at most `count` bytes);
// the bytes decoded.
size_t decodeHex(const std::string &text, size_t at, std::vector<unsigned char> &out, size_t count) {
  int high = -1;
  for (; at < text.size() && text[at] != '>' && out.size() < count; ++at) {
    int d = hexDigit(text[at]);
    if (d < 0) continue;
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<unsigned char>(high * 16 + d));
      high = -1;
    }
  }
  return out.size();
}

int numberAfter(const std::string &text, const char *key) {
  size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + std::strlen(key));
}

bool writeText(FILE *file, const std::string &text) { return writeAll(file, text.data(), text.size()); }

// The samples of a full-colour image: red, green and blue a pixel.
int readDirect(const std::string &text, size_t dataAt, int width, int height, Picture &picture) {
  const size_t pixels = static_cast<size_t>(width) * height;
  // Six hex digits a pixel must follow before the picture is allocated.
  if (pixels > (text.size() - dataAt) / 6) return KIT_ERROR_READ;
  if (!picture.allocate(width, height)) return KIT_ERROR_MEMORY;
  std::vector<unsigned char> samples;
  samples.reserve(3 * pixels);
  if (decodeHex(text, dataAt, samples, 3 * pixels) != 3 * pixels) return KIT_ERROR_READ;
  for (size_t i = 0; i < pixels; ++i) {
    std::memcpy(&picture.rgba[4 * i], &samples[3 * i], 3);
    picture.rgba[4 * i + 3] = 255;
  }
  return KIT_SUCCESS;
}

}  // namespace

bool epsRecognise(const unsigned char *head, size_t size) {
  if (size < 11 || std::memcmp(head, "%!PS-Adobe-", 11) != 0) return false;
  const char *line = reinterpret_cast<const char *>(head);
  size_t end = 0;
  while (end < size && head[end] != '\n' && head[end] != '\r') ++end;
  return std::string(line, end).find("EPSF") != std::string::npos;
}

bool epsPreviewRecognise(const unsigned char *head, size_t size) {
  return size >= 30 && head[0] == 0xc5 && head[1] == 0xd0 && head[2] == 0xd3 && head[3] == 0xc6;
}

int epsRead(FILE *file, Picture &picture, bool headerOnly) {
  std::vector<unsigned char> bytes;
  if (!readAll(file, bytes)) return KIT_ERROR_READ;
  size_t start = 0, length = bytes.size();
  if (epsPreviewRecognise(bytes.data(), bytes.size())) {
    start = le32(&bytes[4]);
    length = le32(&bytes[8]);
    if (start > bytes.size() || length > bytes.size() - start) return KIT_ERROR_READ;
  }
  std::string text(reinterpret_cast<const char *>(bytes.data()) + start, length);
  int width = numberAfter(text, "/Width ");
  int height = numberAfter(text, "/Height ");
  size_t mapAt = text.find(kIndexed);
  size_t imageAt = text.find(kImage);
  const bool direct = mapAt == std::string::npos && text.find(kDirect) != std::string::npos;
  if (width < 1 || height < 1 || (mapAt == std::string::npos && !direct) || imageAt == std::string::npos)
    return KIT_ERROR_READ;
  picture.storedBits = direct ? 24 : 8;
  picture.hasAlpha = false;
  if (headerOnly) {
    picture.width = width;
    picture.height = height;
    return KIT_SUCCESS;
  }
  if (direct) return readDirect(text, imageAt + sizeof kImage - 1, width, height, picture);
  int highest = std::atoi(text.c_str() + mapAt + sizeof kIndexed - 1);
  size_t open = text.find('<', mapAt);
  if (highest < 0 || highest > 255 || open == std::string::npos) return KIT_ERROR_READ;
  std::vector<unsigned char> palette, indices;
  size_t entries = static_cast<size_t>(highest) + 1;
  if (decodeHex(text, open + 1, palette, 3 * entries) != 3 * entries) return KIT_ERROR_READ;
  size_t pixels = static_cast<size_t>(width) * height;
  // Two hex digits a pixel must follow the image operator before the picture is allocated.
  const size_t dataAt = imageAt + sizeof kImage - 1;
  if (pixels > (text.size() - dataAt) / 2) return KIT_ERROR_READ;
  if (!picture.allocate(width, height)) return KIT_ERROR_MEMORY;
  indices.reserve(pixels);
  if (decodeHex(text, dataAt, indices, pixels) != pixels) return KIT_ERROR_READ;
  for (size_t i = 0; i < pixels; ++i) {
    size_t index = indices[i] < entries ? indices[i] : 0;
    std::memcpy(&picture.rgba[4 * i], &palette[3 * index], 3);
    picture.rgba[4 * i + 3] = 255;
  }
  return KIT_SUCCESS;
}

int epsWrite(FILE *file, PictureRows &rows, int bitsPerPixel, int) {
  const bool direct = bitsPerPixel == 24;
  ColourMap map;
  if (!direct && !map.choose(rows, 256)) return KIT_ERROR_MEMORY;
  char line[320];
  std::snprintf(line, sizeof line,
                "%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: 0 0 %d %d\n%%%%LanguageLevel: 2\n"
                "%%%%Pages: 1\n%%%%EndComments\ngsave\n%d %d scale\n",
                rows.width, rows.height, rows.width, rows.height);
  if (!writeText(file, line)) return KIT_ERROR_WRITE;
  // Hex digits, 64 to a line, through `text`: the samples are written a row
  // at a time, never held whole.
  std::string text;
  size_t written = 0;
  static const char kHex[] = "0123456789abcdef";
  auto hexBytes = [&](const unsigned char *data, size_t count) {
    for (size_t i = 0; i < count; ++i, ++written) {
      if (written % 32 == 0) text += '\n';
      text += kHex[data[i] >> 4];
      text += kHex[data[i] & 15];
    }
  };
  if (direct) {
    text = std::string(kDirect) + "\n";
  } else {
    std::snprintf(line, sizeof line, "%s%d <", kIndexed, map.entries - 1);
    text = line;
    hexBytes(map.palette.data(), map.palette.size());
    text += ">] setcolorspace\n";
  }
  // Sizes have at most 5 digits: the line fits.
  std::snprintf(line, sizeof line,
                "<< /ImageType 1 /Width %d /Height %d /BitsPerComponent 8 /Decode [%s]\n"
                "   /ImageMatrix [%d 0 0 -%d 0 %d] /DataSource currentfile %s",
                rows.width, rows.height, direct ? "0 1 0 1 0 1" : "0 255", rows.width,
                rows.height, rows.height, kImage);
  text += line;
  written = 0;
  std::vector<unsigned char> samples(static_cast<size_t>(rows.width) * (direct ? 3 : 1));
  for (int y = 0; y < rows.height; ++y) {
    const unsigned char *in = rows.row(y);
    if (direct) {
      for (int x = 0; x < rows.width; ++x) std::memcpy(&samples[3 * static_cast<size_t>(x)], in + 4 * x, 3);
    } else {
      map.indexRow(in, rows.width, samples.data());
    }
    hexBytes(samples.data(), samples.size());
    if (!writeText(file, text)) return KIT_ERROR_WRITE;
    text.clear();
  }
  text += ">\ngrestore\nshowpage\n%%EOF\n";
  return writeText(file, text) ? KIT_SUCCESS : KIT_ERROR_WRITE;
}

}  // namespace kit
