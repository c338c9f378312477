// The text block of a polygon's orientation in preparation files.
#include <cmath>
#include <cstdlib>

#include "geomvec.h"
#include "parse_error.h"
#include "texorientstore.h"
#include "textwords.h"

namespace {

// Writes an orientation as labelled lines of text and reads it back. The writer prints the flags
// in hexadecimal and then the three points; the reader expects the same order and takes each point
// as three separate words. Axes and lengths are not part of the text, so the caller derives them
// after reading. A missing block is handled apart from a damaged one: the first rewinds the
// stream, the second does not.
struct PointLine {
  const char *label;
  const char *defaultText;  // for a point of a per-vertex record that holds a NaN
};

// The order must match the points array in texOrientWriteBlockAscii, which shares its index with
// this table.
const PointLine kPointLines[] = {
    {"v0:", "0.0 0.0 0.0"},
    {"v1:", "1.0 0.0 0.0"},
    {"v2:", "0.0 1.0 0.0"},
};

// The preparation-file version from which blocks hold the third point.
constexpr int kFirstVersionWithV2 = 5;

bool hasNaN(const vec3 &v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

// A point line: its label, then three numbers as words.
bool readPoint(FILE *stream, const char *label, vec3 *out) {
  if (!textMatchLabel(stream, label)) return false;
  char word[kTextWordSize];
  float values[3];
  for (float &value : values) {
    if (!textReadWord(stream, word)) return false;
    value = static_cast<float>(std::atof(word));
  }
  *out = vec3{values[0], values[1], values[2]};
  return true;
}

}  // namespace

void texOrientWriteBlockAscii(FILE *stream, const textureOrientation *record, const char *prefix) {
  if (!prefix) prefix = "";
  std::fprintf(stream, "%sTexture Orientation:\n", prefix);
  std::fprintf(stream, "%s\tFlags: 0x%X\n", prefix, record->flags);
  bool perVertex = (record->flags & TEXORIENT_KIND_MASK) == TEXORIENT_PER_VERTEX;
  const vec3 *points[] = {&record->v0, &record->v1, &record->v2};
  for (int i = 0; i < 3; ++i) {
    std::fprintf(stream, "%s%s\t%s ", i ? "\n" : "", prefix, kPointLines[i].label);
    // The check runs per point, so a per-vertex record with a NaN in v1 alone gets the default
    // text for v1 and its own numbers for v0 and v2.
    if (perVertex && hasNaN(*points[i]))
      std::fputs(kPointLines[i].defaultText, stream);
    else
      geomVec3Print(stream, points[i]);
  }
  std::fputc('\n', stream);
}

int texOrientWriteAsciiFlags(FILE *stream, texOrientHash *hash, const void *owner,
                        uint16_t *polygonFlags, const char *prefix) {
  if (!(*polygonFlags & TEXORIENT_POLYGON_MAPPED)) return 1;
  const textureOrientation *record = texOrientHashFind(hash, owner);
  if (!record) {
    *polygonFlags &= ~TEXORIENT_POLYGON_MAPPED;
    return 1;
  }
  texOrientWriteBlockAscii(stream, record, prefix);
  return 1;
}

int texOrientReadAsciiVersion(FILE *stream, textureOrientation *record, int prepVersion) {
  long start = std::ftell(stream);
  unsigned short flags = 0;
  if (!textMatchLabel(stream, "Texture") || !textMatchLabel(stream, "Orientation:") ||
      std::fscanf(stream, " Flags: 0x%hX", &flags) != 1) {
    // The checks above may have consumed words that belong to whatever stands in place of the
    // block, so the stream goes back for the caller to read them.
    std::fseek(stream, start, SEEK_SET);
    if (record) record->flags = TEXORIENT_MISSING;
    return parseError(stream, 1, 6474);
  }
  // Reading into locals leaves the record untouched when a point line fails. For a version 4 file
  // v2 stays (0,0,0), and its line is not looked for.
  vec3 v0{}, v1{}, v2{};
  if (!readPoint(stream, "v0:", &v0)) return parseError(stream, 0, 6475);
  if (!readPoint(stream, "v1:", &v1)) return parseError(stream, 0, 6476);
  if (prepVersion >= kFirstVersionWithV2 && !readPoint(stream, "v2:", &v2))
    return parseError(stream, 0, 6477);
  if (record) {
    record->flags = flags;
    record->v0 = v0;
    record->v1 = v1;
    record->v2 = v2;
  }
  return 1;
}
