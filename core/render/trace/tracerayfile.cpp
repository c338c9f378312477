// Ray files: one ray per pixel as text, read three rows at a time.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fileio.h"
#include "geomvec.h"
#include "qvmessage.h"
#include "ray.h"
#include "textnum.h"
#include "trace_private.h"
#include "traceimage.h"

namespace {

struct FileRay {
  vec3 origin;
  vec3 direction;  // unit
};

struct RayFile {
  FILE *stream = nullptr;
  int width = 0, height = 0;
  std::vector<FileRay> rows[3];
  FileRay *above = nullptr, *current = nullptr, *below = nullptr;
  int currentRow = 0;
  int line = 1;  // lines read, the header included
  int rowsRead = 0;
};

RayFile file;

// The longest word a line's number may be; a longer word is no number of
// a ray, and only its first characters are kept while the rest is passed
// over, so that a line without an end costs no memory.
constexpr size_t kLongestWord = 512;

// The words of one line, read to its end however long it is. At most
// `most` are kept; `count` counts them all. false at the end of the file
// before any character.
bool readLineWords(FILE *stream, std::string *words, int most, int *count, bool *tooLong) {
  *count = 0;
  *tooLong = false;
  int c = std::getc(stream);
  if (c == EOF) return false;
  bool inWord = false;
  for (; c != EOF && c != '\n'; c = std::getc(stream)) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
      inWord = false;
      continue;
    }
    if (!inWord) {
      inWord = true;
      if (*count < most) words[*count].clear();
      ++*count;
    }
    if (*count > most) continue;
    std::string &word = words[*count - 1];
    if (word.size() < kLongestWord) word.push_back(char(c));
    else *tooLong = true;
  }
  return true;
}

// The word is one "C" decimal number, nothing else: a NUL byte inside it
// is no end of it.
bool wordNumber(const std::string &word, double *value) {
  const char *p = word.c_str();
  return textReadDecimal(&p, value) && p == word.c_str() + word.size();
}

// A line's ray: six finite decimal numbers and nothing more, the second
// point apart from the origin. A NaN or a point on the origin would trace
// no direction at all.
bool readRay(FILE *stream, FileRay *r) {
  std::string words[6];
  int count = 0;
  bool tooLong = false;
  if (!readLineWords(stream, words, 6, &count, &tooLong) || count != 6 || tooLong) return false;
  float v[6];
  for (int i = 0; i < 6; ++i) {
    double value;
    if (!wordNumber(words[i], &value)) return false;
    v[i] = static_cast<float>(value);
    if (!std::isfinite(v[i])) return false;
  }
  r->origin = vec3{v[0], v[1], v[2]};
  r->direction = vec3{v[3] - v[0], v[4] - v[1], v[5] - v[2]};
  return geomVec3Normalize(&r->direction) && std::isfinite(r->direction.x) &&
         std::isfinite(r->direction.y) && std::isfinite(r->direction.z);
}

// After the image's last ray only blank lines may follow: more rays mean
// that the header's size is not the file's, which is told once.
void tellLinesAfterTheRays() {
  if (!file.stream) return;
  int line = file.line + 1;
  for (int c = std::getc(file.stream); c != EOF; c = std::getc(file.stream)) {
    if (c == '\n') ++line;
    else if (!std::isspace(static_cast<unsigned char>(c))) {
      messageTell("qvmsg", 5, 28606, line, file.width, file.height);
      return;
    }
  }
}

// Reads one row of rays into the buffer; 0 when a line was bad (reported
// and replaced by the ray from the origin toward +z).
int readRow(FileRay *buffer) {
  int good = 1;
  for (int column = 0; column < file.width; ++column) {
    ++file.line;
    FileRay &r = buffer[column];
    if (!file.stream || !readRay(file.stream, &r)) {
      messageTell("qvmsg", 5, 19297, file.line);
      r = FileRay{vec3{0, 0, 0}, vec3{0, 0, 1}};
      good = 0;
    }
  }
  if (++file.rowsRead == file.height) tellLinesAfterTheRays();
  return good;
}

void copyRow(FileRay *to, const FileRay *from) {
  std::memcpy(to, from, sizeof(FileRay) * static_cast<size_t>(file.width));
}

// above <- current <- below, the freed buffer becoming the row below.
void rotate() {
  FileRay *freed = file.above;
  file.above = file.current;
  file.current = file.below;
  file.below = freed;
  ++file.currentRow;
}

// The next row: rotate, then read the row after it (or copy the last row).
void advance() {
  rotate();
  if (file.currentRow >= file.height - 1)
    copyRow(file.below, file.current);
  else
    readRow(file.below);
}

FileRay blend(const FileRay &a, const FileRay &b, const FileRay &c, const FileRay &d, float ax,
              float ay) {
  const float wa = (1 - ay) * (1 - ax), wb = (1 - ay) * ax, wc = ay * (1 - ax), wd = ay * ax;
  auto mix = [&](const vec3 &p, const vec3 &q, const vec3 &r, const vec3 &s) {
    return vec3{wa * p.x + wb * q.x + wc * r.x + wd * s.x, wa * p.y + wb * q.y + wc * r.y + wd * s.y,
                wa * p.z + wb * q.z + wc * r.z + wd * s.z};
  };
  return FileRay{mix(a.origin, b.origin, c.origin, d.origin),
                 mix(a.direction, b.direction, c.direction, d.direction)};
}

}  // namespace

int traceRayFileReadSize(FILE *stream, int *width, int *height) {
  std::string words[2];
  int count = 0;
  bool tooLong = false;
  if (!stream || !readLineWords(stream, words, 2, &count, &tooLong) || count != 2 || tooLong)
    return 0;
  long sides[2];
  for (int i = 0; i < 2; ++i) {
    const char *text = words[i].c_str();
    char *end = nullptr;
    errno = 0;
    sides[i] = std::strtol(text, &end, 10);
    // Digits only: strtol would also skip blanks and take a sign, and stop at a NUL byte.
    if (!std::isdigit(static_cast<unsigned char>(*text)) || end != text + words[i].size() || errno == ERANGE ||
        sides[i] > INT_MAX)
      return 0;
  }
  errno = 0;
  *width = static_cast<int>(sides[0]);
  *height = static_cast<int>(sides[1]);
  return 1;
}

int traceRayFileOpen(int width, int height, FILE *stream) {
  file = RayFile{};
  file.stream = stream;
  file.width = width > 0 ? width : 0;
  file.height = height;
  try {
    for (auto &row : file.rows) row.assign(static_cast<size_t>(file.width), FileRay{});
  } catch (...) {
    for (auto &row : file.rows) row = {};
    return 0;
  }
  file.above = file.rows[0].data();
  file.current = file.rows[1].data();
  file.below = file.rows[2].data();
  int good = readRow(file.current);
  // A single row is its own neighbour above and below, as the last row of a taller file is.
  if (file.height > 1) good &= readRow(file.below);
  else copyRow(file.below, file.current);
  copyRow(file.above, file.current);
  file.currentRow = 0;
  return good;
}

void traceRayFileClose(void) {
  if (!traceGetUseRayFile()) return;
  for (auto &row : file.rows) row = {};
  file.above = file.current = file.below = nullptr;
  if (file.stream) fileClose(file.stream);
  file.stream = nullptr;
}

void traceRayFileSeekRow(int row) {
  if (!file.current || row == file.currentRow) return;
  if (row < file.currentRow) {
    messageTell("qvmsg", 5, 19296, row, file.currentRow);
    advance();
    return;
  }
  if (row == file.currentRow + 2) {
    copyRow(file.current, file.below);
    readRow(file.below);
    ++file.currentRow;
  } else if (row > file.currentRow + 2) {
    // The rows in between are read over one another into the current row.
    for (int r = file.currentRow + 2; r <= row - 1; ++r) readRow(file.current);
    readRow(file.below);  // the target
    file.currentRow = row - 1;
  }
  advance();
}

void traceRayFromFile(int column, int row, float dx, float dy, ray *r) {
  traceRayFileSeekRow(row);
  *r = ray{};
  if (!file.current || file.width == 0) {
    vec3 origin{0, 0, 0}, up{0, 0, 1};
    rayInit(r, &origin, &up, 1, nullptr);
    return;
  }
  auto clampColumn = [](int c) { return c < 0 ? 0 : (c >= file.width ? file.width - 1 : c); };
  column = clampColumn(column);
  const int neighbour = clampColumn(dx > 0 ? column + 1 : column - 1);
  const FileRay *other = dy > 0 ? file.below : file.above;
  FileRay mixed = blend(file.current[column], file.current[neighbour], other[column],
                        other[neighbour], std::fabs(dx), std::fabs(dy));
  geomVec3Normalize(&mixed.direction);
  rayInit(r, &mixed.origin, &mixed.direction, 1, nullptr);
  r->depth = 0;
  r->frontFacesOnly = 1;
}
