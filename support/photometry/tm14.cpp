// CIBSE TM14 files: parse, conversion to and from a lid, write.
#include "tm14.h"

#include <cerrno>
#include <cmath>
#include <string>

#include "fileio.h"
#include "geommat.h"
#include "lidinternal.h"
#include "photoerror.h"
#include "photofile.h"
#include "qvmessage.h"
#include "tableconvert.h"
#include "tm14data.h"

using namespace photo;

namespace {

// Turns TM14 text into a lid and a lid back into TM14 text, with a CibseData record between the
// two. On reading, parse checks and fills the record, toLid has planType1 or planType2 describe
// its angles in a TableBuild, and buildGoniometric fills the lid from that plan. On writing,
// fromLid rescales the lid's table and write prints the fields in the order parse reads them. The
// constant below is the flux used in both directions.
constexpr float kFlux = 1000.0f;
constexpr std::size_t kLineWidth = 78;

// A parse error with the line of the stream where it stands (none without a stream).
void parseError(FILE *f, const char *specificText) { recordParseError(f, specificText); }

// Grows the list one number at a time instead of reserving count, so a file that claims a huge
// count but ends early fails at the first missing number.
bool readFloats(NumberReader &in, int count, std::vector<float> &out) {
  out.clear();
  for (int k = 0; k < count; ++k) {
    float v;
    if (!in.readFloat(v)) return false;
    out.push_back(v);
  }
  return true;
}

// Fills d as it goes, so after a false result the record may be half filled and must not reach
// toLid.
bool parse(CibseData &d, FILE *f) {
  for (int k = 0; k < 8; ++k) {
    if (!fileReadWholeLine(f, d.lines[k])) {
      parseError(f, messageFormat("qvmsg", 19976));
      return false;
    }
  }
  if (d.lines[0].compare(0, 7, "CIBSE/1") != 0) {
    parseError(f, messageFormat("qvmsg", 19977));
    return false;
  }
  NumberReader in(f);
  int verticalCount, horizontalCount;
  if (!in.readInt(d.firstNumber) || d.firstNumber <= 0) {
    parseError(f, messageFormat("qvmsg", 19805));
    return false;
  }
  if (!in.readInt(d.photometricType) || d.photometricType < 1 || d.photometricType > 2) {
    parseError(f, messageFormat("qvmsg", 19808, d.photometricType));
    return false;
  }
  if (!in.readFloat(d.dimensions[0]) || !in.readFloat(d.dimensions[1]) ||
      !in.readFloat(d.dimensions[2])) {
    parseError(f, messageFormat("qvmsg", 19810));
    return false;
  }
  if (!in.readFloat(d.multiplyingFactor) || !in.readFloat(d.factorValues[0]) ||
      !in.readFloat(d.factorValues[1])) {
    parseError(f, messageFormat("qvmsg", 19811));
    return false;
  }
  if (!in.readFloat(d.value)) {
    parseError(f, messageFormat("qvmsg", 19978));
    return false;
  }
  // Two vertical angles and one horizontal angle are the least accepted; later steps call front()
  // and back() on both lists without testing for empty ones.
  if (!in.readInt(verticalCount) || verticalCount <= 1) {
    parseError(f, messageFormat("qvmsg", 19806));
    return false;
  }
  if (!in.readInt(horizontalCount) || horizontalCount <= 0) {
    parseError(f, messageFormat("qvmsg", 19807));
    return false;
  }
  if (!readFloats(in, verticalCount, d.vertical)) {
    parseError(f, messageFormat("qvmsg", 19812));
    return false;
  }
  if (!readFloats(in, horizontalCount, d.horizontal)) {
    parseError(f, messageFormat("qvmsg", 19813));
    return false;
  }
  // Columns are appended in turn, so vertical i of horizontal j lies at j * verticalCount + i.
  // With 19 vertical angles, values[40] is vertical 2 of horizontal 2, counted from 0.
  d.values.clear();
  for (int j = 0; j < horizontalCount; ++j) {
    std::vector<float> column;
    if (!readFloats(in, verticalCount, column)) {
      parseError(f, messageFormat("qvmsg", 19814));
      return false;
    }
    d.values.insert(d.values.end(), column.begin(), column.end());
  }
  if (!in.readInt(d.closingInteger) || !in.readFloat(d.closingValues[0]) ||
      !in.readFloat(d.closingValues[1]) || !in.readFloat(d.closingValues[2])) {
    parseError(f, messageFormat("qvmsg", 19979));
    return false;
  }
  return true;
}

// Type 1: like IES type C, and horizontal angles may also run from 270 round to 90.
bool planType1(const CibseData &d, TableBuild &b) {
  const float v0 = d.vertical.front(), v1 = d.vertical.back();
  if (!verticalFitsTypeC(v0, v1)) {
    photoSetError(19973);
    return false;
  }
  const int hc = int(d.horizontal.size());
  const float h0 = d.horizontal.front(), h1 = d.horizontal.back();
  int used = hc;
  if (h0 == 0.0f) {
    if (!symmetryFromZero(hc, h1, b, &used)) {
      photoSetError(19974, static_cast<double>(h1));
      return false;
    }
  } else if (h0 == 90.0f && h1 == 270.0f) {
    // On true the plan is returned as unfoldToFullCircle left it, without the column loop below.
    // Otherwise the half circle stays, and the offset turns 90..270 into 0..180.
    if (unfoldToFullCircle(d.horizontal.data(), hc, true, b)) return true;
    b.symmetry = LID_SYM_BILATERAL;
    b.horizontalOffset = -90.0f;
  } else if (h0 == 270.0f) {
    // From 270 through 0 to 90 is half a turn, hence bilateral. The offset makes 270 the new 0,
    // while 0 and 90 become -270 and -180, the same directions as 90 and 180; wrapNegative is set
    // for these.
    const bool half = hc > 1 && h1 == 90.0f;
    if (unfoldToFullCircle(d.horizontal.data(), hc, half, b)) return true;
    b.horizontalOffset = -270.0f;
    b.wrapNegative = true;
    if (half) {
      b.symmetry = LID_SYM_BILATERAL;
    } else {
      b.symmetry = LID_SYM_NONE;
      // Taking the last column too would give direction 270 twice. The hc test keeps the column of
      // a file whose single angle is 270.
      if (hc > 1 && h1 == 270.0f) used = hc - 1;  // back at the start
    }
  } else {
    photoSetError(19975, static_cast<double>(h0));
    return false;
  }
  for (int j = 0; j < used; ++j) b.columns.push_back(j);
  return true;
}

// Type 2: like IES type B.
bool planType2(const CibseData &d, TableBuild &b) {
  const float v0 = d.vertical.front(), v1 = d.vertical.back();
  // A last angle of 90 or less means the angles count from the horizontal: -90..90 becomes 0..180.
  // Otherwise they must already lie in 0..180, so a table from -90 to 120 gets no shift and is
  // refused below.
  b.verticalOffset = v1 <= 90.0f ? 90.0f : 0.0f;
  if (v0 + b.verticalOffset < 0.0f || v1 + b.verticalOffset > 180.0f) {
    photoSetError(19970);
    return false;
  }
  const int hc = int(d.horizontal.size());
  if (hc < 2) {
    photoSetError(19971);
    return false;
  }
  const float h0 = d.horizontal.front(), h1 = d.horizontal.back();
  if (h1 > 90.0f || !(h0 == 0.0f || (h0 >= -90.0f && h0 < 0.0f))) {
    photoSetError(19972);
    return false;
  }
  // A list from 0 holds one side and is mirrored; one from a negative angle holds both. Starting
  // at -90, the offset is 90 and -90..90 becomes 0..180.
  b.symmetry = h0 == 0.0f ? LID_SYM_BILATERAL : LID_SYM_NONE;
  b.horizontalOffset = -h0;
  for (int j = 0; j < hc; ++j) b.columns.push_back(j);
  return true;
}

bool toLid(const CibseData &d, lid *l) {
  if (!nonDecreasing(d.vertical.data(), int(d.vertical.size()))) {
    photoSetError(19789);
    return false;
  }
  // A type 1 list from 270 drops once on its way, as in 270, 315, 0, 45, 90, and the order test
  // would refuse it.
  const bool wraps = d.photometricType == 1 && d.horizontal.front() == 270.0f;
  if (!wraps && !nonDecreasing(d.horizontal.data(), int(d.horizontal.size()))) {
    photoSetError(19790);
    return false;
  }
  // The plan points into d's vectors, so they must not change or go away before buildGoniometric
  // returns.
  TableBuild b;
  b.verticalCount = int(d.vertical.size());
  b.vertical = d.vertical.data();
  b.horizontal = d.horizontal.data();
  b.values = d.values.data();
  b.factor = d.multiplyingFactor;
  b.typeCode = 0;
  bool planned = d.photometricType == 1 ? planType1(d, b) : planType2(d, b);
  if (!planned) return false;
  lidFrame frame;
  bool framed = b.horizontalOffset != 0.0f;
  if (d.photometricType == 1) {
    // The shift moved the file's angles by the offset; the frame turns them
    // back, its reference axis where the file's first angle points.
    if (framed) geomMat3RotZ(&frame, float(-b.horizontalOffset * kDegToRad));
  } else {
    typeBFrame(b.horizontalOffset, &frame);
    framed = true;
  }
  return buildGoniometric(l, b, kFlux, framed ? &frame : nullptr);
}

CibseData fromLid(const lid *l) {
  CibseData d;
  const float flux = lidGetFlux(l);
  // At 2500 lumens the scale is 0.4, and 500 cd is written as 200. Without flux all values become
  // 0 instead of dividing by zero.
  const float scale = flux > 0.0f ? kFlux / flux : 0.0f;
  DegreeTable t = tableForWriting(l);
  d.photometricType = t.typeC ? 1 : 2;
  d.vertical = std::move(t.vertical);
  d.horizontal = std::move(t.horizontal);
  d.values = std::move(t.values);
  for (float &v : d.values) v *= scale;
  return d;
}

bool write(const CibseData &d, FILE *f) {
  for (const std::string &line : d.lines) {
    std::fputs(line.empty() ? " " : line.c_str(), f);
    fileWriteNewline(f);
  }
  // Sixteen digits are more than a float needs, so reading gives the same float back, though 0.1
  // is printed as 0.1000000014901161.
  std::fprintf(f, "%d %d %.16g %.16g %.16g", d.firstNumber, d.photometricType,
               double(d.dimensions[0]), double(d.dimensions[1]), double(d.dimensions[2]));
  fileWriteNewline(f);
  std::fprintf(f, "%.16g %.16g %.16g", double(d.multiplyingFactor), double(d.factorValues[0]),
               double(d.factorValues[1]));
  fileWriteNewline(f);
  std::fprintf(f, "%.2f", double(d.value));
  fileWriteNewline(f);
  const int vc = int(d.vertical.size()), hc = int(d.horizontal.size());
  std::fprintf(f, "%d %d", vc, hc);
  fileWriteNewline(f);
  writeValueList(f, d.vertical.data(), vc, kLineWidth);
  writeValueList(f, d.horizontal.data(), hc, kLineWidth);
  for (int j = 0; j < hc; ++j) writeValueList(f, d.values.data() + std::size_t(j) * vc, vc, kLineWidth);
  std::fprintf(f, "%d %.16g %.16g %.16g", d.closingInteger, double(d.closingValues[0]),
               double(d.closingValues[1]), double(d.closingValues[2]));
  fileWriteNewline(f);
  if (std::ferror(f)) {
    messageSetLastError("qvmsg", 19980);
    photoSetError(19980);
    return false;
  }
  return true;
}

}  // namespace

int cibseReadStream(lid *l, FILE *f) {
  CibseData data;
  if (!parse(data, f) || !toLid(data, l)) {
    lidFree(l);
    return 0;
  }
  return 1;
}

int cibseReadFile(lid *l, const char *name, const pathList *paths) {
  return readPhotometricFile(
      l, name, paths, cibseReadStream,
      [](const char *missing) {
        messageSetLastError("qvmsg", 19817, missing);
        photoSetError(19817, missing);
      },
      [](const char *path) {
        messageSetLastError("qvmsg", 19968, path);
        photoSetError(19682, path);
      });
}

int cibseReplaceFromStream(lid *l, FILE *f) {
  // cibseReadStream frees its target on failure; reading straight into l would lose the old
  // contents.
  LidHolder read;
  if (!cibseReadStream(read.get(), f)) return 0;
  lidSwap(l, read.get());
  return 1;
}

int cibseReplaceFromFile(lid *l, const char *name, const pathList *paths) {
  LidHolder read;
  if (!cibseReadFile(read.get(), name, paths)) return 0;
  lidSwap(l, read.get());
  return 1;
}

int cibseWriteStream(const lid *l, FILE *f) { return write(fromLid(l), f) ? 1 : 0; }

int cibseWriteFile(const lid *l, const char *name) {
  return writePhotometricFile(l, name, "w", cibseWriteStream, 19969, 19682);
}

int cibseIsFile(FILE *f) {
  long position = std::ftell(f);
  char head[7];
  int found = std::fread(head, 1, sizeof head, f) == sizeof head && std::string(head, 7) == "CIBSE/1";
  // A file shorter than seven bytes leaves the end-of-file flag set, which would stop the caller's
  // next read. On a pipe ftell returns -1 and no seek is tried.
  std::clearerr(f);
  if (position >= 0) std::fseek(f, position, SEEK_SET);
  return found;
}
