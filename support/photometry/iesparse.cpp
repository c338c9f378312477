// Reading and writing IESNA LM-63 text.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fileio.h"
#include "iesinternal.h"
#include "photoerror.h"
#include "photofile.h"
#include "qvmessage.h"

using namespace photo;

namespace {

// A parse error with the line of the stream where it stands (none without a stream).
void parseError(FILE *f, const char *specificText) { recordParseError(f, specificText); }
void parseError(const char *specificText) { recordParseError(nullptr, specificText); }

// Reads `count` reals; false on the first that cannot be read. The vector
// grows with what the stream holds, so a huge count in a short file costs nothing.
bool readFloats(NumberReader &in, std::size_t count, std::vector<float> &out) {
  out.clear();
  out.reserve(count < 4096 ? count : 4096);
  for (std::size_t k = 0; k < count; ++k) {
    float v;
    if (!in.readFloat(v)) return false;
    out.push_back(v);
  }
  return true;
}

// Uses malloc because the record's arrays are released with std::free. An empty vector still gets
// one element, so null means out of memory.
float *toArray(const std::vector<float> &values) {
  float *a = static_cast<float *>(std::malloc((values.size() ? values.size() : 1) * sizeof(float)));
  if (a && !values.empty()) std::memcpy(a, values.data(), values.size() * sizeof(float));
  return a;
}

// Keeps each line before TILT= as a keyword and returns the text after TILT= in tiltLine. Reading
// stops at that line, leaving the numbers that follow in the stream. Running out of lines without
// finding it is an error.
bool readKeywords(iesData *d, FILE *f, std::string &tiltLine) {
  std::vector<char *> lines;
  std::string line;
  bool ok = true, found = false;
  while (ok && fileReadWholeLine(f, line)) {
    if (line.compare(0, 5, "TILT=") == 0) {
      tiltLine = line.substr(5);
      found = true;
      break;
    }
    char *copy = nullptr;
    // An empty line is handed over as null; iesWrite prints a null keyword as a blank line.
    ok = copyText(&copy, line.empty() ? nullptr : line.c_str());
    lines.push_back(copy);
  }
  if (ok && !lines.empty()) {
    d->keywords = static_cast<char **>(std::calloc(lines.size(), sizeof(char *)));
    ok = d->keywords != nullptr;
  }
  // The strings still belong to lines at this point, so they are freed here; d->keywordCount is
  // still 0 and iesDataFree would not reach them.
  if (!ok) {
    for (char *p : lines) std::free(p);
    parseError(f, messageFormat("qvmsg", 19782));
    return false;
  }
  // From here d owns the strings, so a missing TILT= line leaves them to be released with the
  // record.
  for (std::size_t k = 0; k < lines.size(); ++k) d->keywords[k] = lines[k];
  d->keywordCount = int(lines.size());
  if (!found) parseError(f, messageFormat("qvmsg", 19802));
  return found;
}

// Only the end is trimmed: INCLUDE followed by blanks still matches, while a leading blank stays
// and makes iesParse take the text as a file name.
std::string trimTrailing(const std::string &text) {
  std::size_t end = text.find_last_not_of(" \t\r\n\f\v");
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace

namespace photo {

void iesParseError(int specific) { parseError(messageFormat("qvmsg", specific)); }

// Gathers everything in locals and changes d only after the last check, so a rejected block leaves
// the earlier tilt data in place. tiltKind is left to the callers, since the same layout serves
// both included data and a separate file.
bool iesReadTilt(iesData *d, FILE *f) {
  NumberReader in(f);
  int geometry, count;
  if (!in.readInt(geometry) || geometry < 1 || geometry > 3) {
    parseError(f, messageFormat("qvmsg", 19795));
    return false;
  }
  // At least two entries are required, so the first and last angles read below exist and differ.
  if (!in.readInt(count) || count <= 1) {
    parseError(f, messageFormat("qvmsg", 19796));
    return false;
  }
  std::vector<float> angles, factors;
  if (!readFloats(in, std::size_t(count), angles)) {
    parseError(f, messageFormat("qvmsg", 19800));
    return false;
  }
  if (angles[0] != 0.0f) {
    parseError(f, messageFormat("qvmsg", 19797));
    return false;
  }
  // Angles must rise strictly: 0, 10, 10 is refused, and the message carries both offending
  // values.
  for (int k = 1; k < count; ++k) {
    if (angles[k] <= angles[k - 1]) {
      parseError(f, messageFormat("qvmsg", 19798, double(angles[k - 1]), double(angles[k])));
      return false;
    }
  }
  float last = angles[count - 1];
  // The table has to end at 90 or 180 within 0.1 degree, so 89.95 passes and 120 does not.
  if (std::fabs(last - 90.0f) > 0.1f && std::fabs(last - 180.0f) > 0.1f) {
    parseError(f, messageFormat("qvmsg", 19799, double(last)));
    return false;
  }
  if (!readFloats(in, std::size_t(count), factors)) {
    parseError(f, messageFormat("qvmsg", 19801));
    return false;
  }
  // Both copies are made before the old arrays are freed, so running out of memory costs d
  // nothing.
  float *a = toArray(angles), *b = toArray(factors);
  if (!a || !b) {
    std::free(a);
    std::free(b);
    parseError(f, messageFormat("qvmsg", 19782));
    return false;
  }
  std::free(d->tiltAngles);
  std::free(d->tiltFactors);
  d->tiltGeometry = geometry;
  d->tiltCount = count;
  d->tiltAngles = a;
  d->tiltFactors = b;
  return true;
}

// The name is looked up through paths and beside, but the record keeps the name as passed in, not
// the path found, so iesWrite repeats the same reference.
bool iesLoadTiltFile(iesData *d, const char *name, const pathList *paths, const std::string &beside) {
  std::string path = findPhotometricFile(name, paths, beside);
  if (path.empty()) {
    parseError(messageFormat("qvmsg", 19803, name));
    return false;
  }
  FILE *f = openForReading(path);
  if (!f) {
    parseError(messageFormat("qvmsg", 19804, path.c_str()));
    return false;
  }
  bool ok = iesReadTilt(d, f);
  // Closed before the result is tested, so a rejected file does not stay open.
  fileClose(f);
  if (!ok) return false;
  char *copy;
  if (!copyText(&copy, name)) {
    parseError(messageFormat("qvmsg", 19782));
    return false;
  }
  std::free(d->tiltFileName);
  d->tiltFileName = copy;
  d->tiltKind = IES_TILT_FILE;
  return true;
}

}  // namespace photo

// Frees d's old contents first, so d must be initialised. Fields are read strictly in stream
// order, each group with its own message. A failure can leave d partly filled, so the caller still
// has to free it.
int iesParse(iesData *d, FILE *f, const pathList *paths) {
  iesDataFree(d);
  std::string tiltLine;
  if (!readKeywords(d, f, tiltLine)) return 0;
  // NONE and INCLUDE must match exactly, upper case included; other text is taken as a tilt file
  // name, looked up with the directory of the stream being read as an extra place.
  std::string tilt = trimTrailing(tiltLine);
  if (tilt == "NONE") {
    d->tiltKind = IES_TILT_NONE;
  } else if (tilt == "INCLUDE") {
    if (!iesReadTilt(d, f)) return 0;
    d->tiltKind = IES_TILT_INCLUDE;
  } else if (!iesLoadTiltFile(d, tilt.c_str(), paths, streamDirectory(f))) {
    return 0;
  }

  NumberReader in(f);
  int lamps, verticalCount, horizontalCount, type, units;
  float lumens, multiplier, dims[3], ballast[3];
  // lumens has no range check, so a negative value is accepted here; iesToLid later turns it into
  // a flux of 0.
  if (!in.readInt(lamps) || lamps <= 0 || !in.readFloat(lumens) || !in.readFloat(multiplier)) {
    parseError(f, messageFormat("qvmsg", 19805));
    return 0;
  }
  if (!in.readInt(verticalCount) || verticalCount <= 1) {
    parseError(f, messageFormat("qvmsg", 19806));
    return 0;
  }
  if (!in.readInt(horizontalCount) || horizontalCount <= 0) {
    parseError(f, messageFormat("qvmsg", 19807));
    return 0;
  }
  if (!in.readInt(type) || type < IES_TYPE_C || type > IES_TYPE_A) {
    parseError(f, messageFormat("qvmsg", 19808, type));
    return 0;
  }
  if (!in.readInt(units) || units < 1 || units > 2) {
    parseError(f, messageFormat("qvmsg", 19809));
    return 0;
  }
  if (!in.readFloat(dims[0]) || !in.readFloat(dims[1]) || !in.readFloat(dims[2])) {
    parseError(f, messageFormat("qvmsg", 19810));
    return 0;
  }
  if (!in.readFloat(ballast[0]) || !in.readFloat(ballast[1]) || !in.readFloat(ballast[2])) {
    parseError(f, messageFormat("qvmsg", 19811));
    return 0;
  }
  // Setting these before the table is made works because iesDataSetTable replaces only the
  // photometric type, the counts, the arrays and its flag bit.
  iesDataSetLamps(d, lamps, lumens, multiplier);
  iesDataSetUnits(d, units, dims[0], dims[1], dims[2]);
  iesDataSetBallast(d, ballast[0], ballast[1], ballast[2]);
  std::vector<float> vertical, horizontal;
  if (!readFloats(in, std::size_t(verticalCount), vertical)) {
    parseError(f, messageFormat("qvmsg", 19812));
    return 0;
  }
  if (!readFloats(in, std::size_t(horizontalCount), horizontal)) {
    parseError(f, messageFormat("qvmsg", 19813));
    return 0;
  }
  // The candela values are read before the table is made: each count is
  // backed by the file, their product only once the values are there.
  std::vector<float> candela;
  if (!readFloats(in, std::size_t(verticalCount) * std::size_t(horizontalCount), candela)) {
    parseError(f, messageFormat("qvmsg", 19814));
    return 0;
  }
  // The checks above guarantee at least 2 verticals and 1 horizontal, so iesDataSetTable does not
  // raise the counts and the loops below fill the whole table.
  if (!iesDataSetTable(d, type, verticalCount, horizontalCount)) {
    parseError(f, messageFormat("qvmsg", 19782));
    return 0;
  }
  for (int i = 0; i < verticalCount; ++i) iesDataSetVertical(d, i, vertical[i]);
  for (int j = 0; j < horizontalCount; ++j) iesDataSetHorizontal(d, j, horizontal[j]);
  // The stream lists all vertical values for the first horizontal angle, then those for the
  // second, so one running pointer serves both loops.
  const float *value = candela.data();
  for (int j = 0; j < horizontalCount; ++j)
    for (int i = 0; i < verticalCount; ++i) iesDataSetCandela(d, i, j, *value++);
  iesDataEndTable(d);
  return 1;
}

// Writes the fields in the order iesParse reads them. Single writes are not checked; the stream's
// error flag stays set once raised, so one ferror test at the end covers them.
int iesWrite(const iesData *d, FILE *f) {
  constexpr std::size_t kWidth = 132;
  for (int k = 0; k < d->keywordCount; ++k) {
    if (d->keywords[k]) std::fputs(d->keywords[k], f);
    fileWriteNewline(f);
  }
  switch (d->tiltKind) {
    case IES_TILT_INCLUDE:
      std::fputs("TILT=INCLUDE", f);
      fileWriteNewline(f);
      std::fprintf(f, " %d", d->tiltGeometry);
      fileWriteNewline(f);
      std::fprintf(f, " %d", d->tiltCount);
      fileWriteNewline(f);
      // Angles go before factors, the order iesReadTilt expects.
      writeValueList(f, d->tiltAngles, d->tiltCount, kWidth);
      writeValueList(f, d->tiltFactors, d->tiltCount, kWidth);
      break;
    case IES_TILT_FILE:
      std::fprintf(f, "TILT=%s", d->tiltFileName ? d->tiltFileName : "");
      fileWriteNewline(f);
      break;
    default:
      std::fputs("TILT=NONE", f);
      fileWriteNewline(f);
  }
  // Lumens are rounded to two decimals, while 16 significant digits are more than a float needs to
  // read back unchanged.
  std::fprintf(f, "%d %.2f %.16g", d->lamps, double(d->lumensPerLamp), double(d->multiplier));
  fileWriteNewline(f);
  // A record without a table, such as one fresh from iesDataInit with both counts 0, is written as
  // a dark 2 by 1 table, because iesParse refuses smaller counts.
  const bool empty = d->verticalCount < 2 || d->horizontalCount < 1;
  if (empty)
    std::fputs("2 1", f);
  else
    std::fprintf(f, "%d %d", d->verticalCount, d->horizontalCount);
  fileWriteNewline(f);
  std::fprintf(f, "%d", d->photometricType);
  fileWriteNewline(f);
  std::fprintf(f, "%d", d->unitsType);
  fileWriteNewline(f);
  std::fprintf(f, "%.16g %.16g %.16g", double(d->width), double(d->length), double(d->height));
  fileWriteNewline(f);
  std::fprintf(f, "%.16g %.16g %.16g", double(d->ballastFactor), double(d->ballastLampFactor),
               double(d->inputWatts));
  fileWriteNewline(f);
  if (empty) {
    // These match the counts 2 and 1: vertical angles 0 and 180, one horizontal angle 0, then two
    // zero candela values.
    for (const char *line : {"0.0 180.0", "0.0", "0.0 0.0"}) {
      std::fputs(line, f);
      fileWriteNewline(f);
    }
  } else {
    writeValueList(f, d->verticalAngles, d->verticalCount, kWidth);
    writeValueList(f, d->horizontalAngles, d->horizontalCount, kWidth);
    // Each horizontal angle's values form their own list, starting at element j * verticalCount.
    for (int j = 0; j < d->horizontalCount; ++j)
      writeValueList(f, d->candela + std::size_t(j) * d->verticalCount, d->verticalCount, kWidth);
  }
  if (std::ferror(f)) {
    messageSetLastError("qvmsg", 19815);
    return 0;
  }
  return 1;
}
