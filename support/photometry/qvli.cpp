// QVLI fixed-column luminaire files.
#include "qvli.h"

#include <cerrno>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "fileio.h"
#include "geommat.h"
#include "lidinternal.h"
#include "photoerror.h"
#include "photofile.h"
#include "qvmessage.h"
#include "tableconvert.h"

using namespace photo;

namespace {

// The width holds 18 fields of four characters. The header fields that the parser reads end at
// character 56 and a full value line at 68, so the cut at 72 loses none of them.
constexpr std::size_t kLineWidth = 72;
constexpr int kFieldWidth = 4;
constexpr int kFieldsPerLine = 17;
constexpr int kMaxValue = 9999;
constexpr float kFlux = 1000.0f;
// The descending order matters: gridStep takes the first entry that does not exceed its step, so
// 12 becomes 10 and 7 becomes 6.
const int kDivisorsOf90[] = {90, 45, 30, 18, 15, 10, 9, 6, 5, 3, 2, 1};

// Both directions pass through this record: Parser fills it for toLid, and fromLid fills it for
// write. The value at vertical index j and horizontal index i stands at j * horizontalCount() + i,
// so ranges and steps must not change once the values are filled.
struct QvliData {
  int code = 0;
  int horizontalRange = 0;  // H in degrees
  int verticalRange = 90;   // V in degrees
  int horizontalStep = 5;
  int verticalStep = 1;
  int orientation = 90;
  int kept[3] = {0, 0, 0};  // fields 6 to 8, written as read
  int symmetryFields[2] = {-1, -1};  // fields 12 and 13
  std::string text[4];
  std::vector<int> values;  // horizontal index fastest

  // The step must not be zero, which the parser checks before it asks for a count. A full circle
  // stops one step short because 360 would repeat 0: with step 5 the range is 355, which gives 72
  // columns.
  int horizontalCount() const { return horizontalRange / horizontalStep + 1; }
  int verticalCount() const { return verticalRange / verticalStep + 1; }
};

// Lines end at LF, CR or CR LF; what lies beyond 72 characters is dropped.
class LineReader {
 public:
  explicit LineReader(FILE *f) : file_(f) {}
  bool next(std::string &line) {
    line.clear();
    // End of file is a failure when it comes before the first character; a last line without a
    // line end is still returned.
    int c = std::getc(file_);
    if (c == EOF) return false;
    ++number_;
    while (c != EOF && c != '\n' && c != '\r') {
      if (line.size() < kLineWidth) line += char(c);
      c = std::getc(file_);
    }
    if (c == '\r') {
      // A CR may be the first half of CR LF, so the next character is looked at and pushed back
      // unless it is the LF. Without this a CR LF file would show an empty line after each real
      // one.
      int after = std::getc(file_);
      if (after != '\n' && after != EOF) std::ungetc(after, file_);
    }
    return true;
  }
  int number() const { return number_; }

 private:
  FILE *file_;
  int number_ = 0;
};

// Fields in a line: trailing blanks are empty fields and do not count.
int fieldCount(const std::string &line) {
  std::size_t end = line.find_last_not_of(' ');
  // Rounds up to whole fields: a last character at index 5 gives (5 + 4) / 4 = 2.
  return end == std::string::npos ? 0 : int((end + kFieldWidth) / kFieldWidth);
}

// Parsed from the right: digits make the number, a blank in the rightmost
// place makes it empty (-1), a blank further left ends it, "-" negates it.
int field(const std::string &line, int index) {
  // The index must be below fieldCount(line), since substr throws when the start lies past the
  // end. A short last field is padded on the right, so its rightmost place is blank and it reads
  // as empty.
  std::string f = line.substr(std::size_t(index) * kFieldWidth, kFieldWidth);
  f.resize(kFieldWidth, ' ');
  if (f[kFieldWidth - 1] == ' ') return -1;
  int value = 0, place = 1;
  // For " -90" the loop adds 0, then 9 * 10, and the minus makes it -90; " 1 5" stops at the blank
  // and gives 5. A written -1 cannot be told from an empty field.
  for (int k = kFieldWidth - 1; k >= 0; --k) {
    char c = f[std::size_t(k)];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      value += (c - '0') * place;
      place *= 10;
    } else {
      if (c == '-') value = -value;
      break;
    }
  }
  return value;
}

// Testing for a positive step first keeps zero out of the modulo and rejects the -1 of an empty
// field.
bool dividesNinety(int step) { return step > 0 && 90 % step == 0; }

class Parser {
 public:
  explicit Parser(FILE *f) : lines_(f) {}

  bool parse(QvliData &d) {
    std::string line;
    if (!lines_.next(line)) return fail(19873);
    const int fields = fieldCount(line);
    if (fields < 10) return fail(19874);
    // Ten fields mean at least 37 characters, so position 36 exists; on a shorter line compare
    // would throw.
    if (line.compare(36, 4, "QVLI") != 0) return fail(19875);
    d.code = field(line, 0);
    // A code too long for four characters is written as -1 here and in full across fields 10 and
    // 11. For 123456 these hold "  12" and "3456", and 12 * 10000 + 3456 restores it.
    if (d.code < 0) d.code = fields >= 12 ? field(line, 10) * 10000 + field(line, 11) : 0;
    d.horizontalRange = field(line, 1);
    d.verticalRange = field(line, 2);
    d.horizontalStep = field(line, 3);
    d.verticalStep = field(line, 4);
    d.orientation = field(line, 5);
    for (int k = 0; k < 3; ++k) d.kept[k] = field(line, 6 + k);
    for (int k = 0; k < 2; ++k) d.symmetryFields[k] = fields > 12 + k ? field(line, 12 + k) : -1;
    for (std::string &text : d.text)
      if (!lines_.next(text)) return fail(19873);

    const int h = d.horizontalRange;
    if (!(h == 0 || h == 90 || h == 180 || (d.horizontalStep > 0 && h == 360 - d.horizontalStep)))
      return fail(19876);
    if (d.verticalRange < 90 || d.verticalRange > 180) return fail(19877);
    // Both steps must pass before the counts below divide by them. A divisor of 90 also makes the
    // accepted horizontal ranges whole multiples of the step.
    if (!dividesNinety(d.horizontalStep)) return fail(19878);
    if (!dividesNinety(d.verticalStep)) return fail(19879);
    const int o = d.orientation;
    if (o != 0 && o != 90 && o != 180 && o != -90 && o != -180) return fail(19880);
    if (d.symmetryFields[0] < -1 || d.symmetryFields[0] > 3) return fail(19881);
    if (d.symmetryFields[1] < -1 || d.symmetryFields[1] > 3) return fail(19882);

    const int count = d.horizontalCount() * d.verticalCount();
    d.values.clear();
    while (int(d.values.size()) < count) {
      if (!lines_.next(line)) return fail(19873);
      const int left = count - int(d.values.size());
      // Lines must be full except the last: 91 values need five lines of 17 and one of 6. Extra
      // fields are an error just as missing ones are.
      const int expected = std::min(left, kFieldsPerLine);
      const int found = fieldCount(line);
      if (found != expected) {
        // Not sent through fail() because this message also takes the number of fields found.
        std::string specific = messageFormat("qvmsg", 19883, found);
        photoSetError(12897, lines_.number(), specific.c_str());
        return false;
      }
      for (int k = 0; k < found; ++k) d.values.push_back(field(line, k));
    }
    return true;
  }

 private:
  bool fail(int specific) {
    std::string text = messageFormat("qvmsg", specific);
    photoSetError(12897, lines_.number(), text.c_str());
    return false;
  }

  LineReader lines_;
};

bool toLid(const QvliData &d, lid *l) {
  const int hc = d.horizontalCount(), vc = d.verticalCount();
  int symmetry = LID_SYM_NONE;
  // The symmetry follows from the horizontal range alone; the header's symmetry fields are checked
  // by the parser but not used here. A range of 360 minus the step keeps LID_SYM_NONE.
  if (d.horizontalRange == 0)
    symmetry = LID_SYM_AXIAL;
  else if (d.horizontalRange == 90)
    symmetry = LID_SYM_QUADRANT;
  else if (d.horizontalRange == 180)
    symmetry = LID_SYM_BILATERAL;
  lidTable t{};
  if (!lidTableCreate(&t, vc, hc, symmetry, 0)) {
    photoSetError(19782);
    return false;
  }
  for (int i = 0; i < t.horizontalCount; ++i)
    lidTableSetHorizontal(&t, i, float(i * d.horizontalStep * kDegToRad));
  for (int j = 0; j < vc; ++j) {
    lidTableSetVertical(&t, j, float(j * d.verticalStep * kDegToRad));
    for (int i = 0; i < t.horizontalCount; ++i)
      lidTableSetIntensity(&t, j, i, float(d.values[std::size_t(j) * hc + i]));
  }
  if (!lidTableFinish(&t)) {
    photoSetError(19781);
    return false;
  }
  lidFrame frame;
  const bool framed = d.orientation != 90;
  // Orientation 90 needs no frame. Others turn about Z by the difference: 0 gives 90 degrees, 180
  // gives -90 and -90 gives 180.
  if (framed) geomMat3RotZ(&frame, float((90 - d.orientation) * kDegToRad));
  // The values are per 1000 lumens, so they go in unscaled together with a flux of kFlux.
  lidMakeGoniometric(l, kFlux, framed ? &frame : nullptr, &t);
  return true;
}

// A grid step from the smallest spacing of a lid's angles, kept within
// lower..90 and lowered to a divisor of 90.
int gridStep(int count, float (*angle)(const lid *, int), const lid *l, float start, int lower) {
  // A single angle has no spacing to measure, so the lower limit serves as the step.
  if (count < 2) return lower;
  float smallest = start;
  for (int k = 1; k < count; ++k) smallest = std::min(smallest, angle(l, k) - angle(l, k - 1));
  long step = std::lround(smallest * kRadToDeg / (count - 1));
  if (step >= 90) return 90;
  if (step <= lower) return lower;
  for (int divisor : kDivisorsOf90)
    if (divisor <= step) return divisor;
  return lower;
}

QvliData fromLid(const lid *l, int &largest) {
  QvliData d;
  d.text[0] = "Measurement unknown";
  d.text[1] = "Manufacturing company unknown";
  d.text[2] = "Type of luminaire unknown";
  const int vc = lidGetVerticalCount(l), hc = lidGetHorizontalCount(l);
  d.verticalStep = gridStep(vc, lidGetVerticalAngle, l, kPiF, 1);
  d.verticalRange = lidCompareAngles(lidGetVerticalAngle(l, vc - 1), kPiF / 2) > 0 ? 180 : 90;
  d.horizontalStep = gridStep(hc, lidGetHorizontalAngle, l, 2.0f * kPiF, 5);
  const float last = lidGetHorizontalAngle(l, hc - 1);
  // A single plane counts as axial when it lies at 0. Otherwise the last angle decides, and a lid
  // that ends at neither 90 nor 180 is sampled around the full circle.
  if (hc == 1 && lidCompareAngles(last, 0.0f) == 0)
    d.horizontalRange = 0;
  else if (lidCompareAngles(last, kPiF / 2) == 0)
    d.horizontalRange = 90;
  else if (lidCompareAngles(last, kPiF) == 0)
    d.horizontalRange = 180;
  else
    d.horizontalRange = 360 - d.horizontalStep;
  // The samples below leave out the lid's frame, so the neutral orientation is written and a
  // turned lid is stored in its own axes.
  d.orientation = 90;
  d.symmetryFields[0] = d.symmetryFields[1] = lidGetSymmetry(l);
  const float flux = lidGetFlux(l);
  // Brings intensities to 1000 lumens: with a flux of 2500 the scale is 0.4 and 500 becomes 200.
  // Without a positive flux the samples become 0.
  const float scale = flux > 0.0f ? kFlux / flux : 0.0f;
  largest = 0;
  for (int j = 0; j < d.verticalCount(); ++j) {
    for (int i = 0; i < d.horizontalCount(); ++i) {
      float theta = float(j * d.verticalStep * kDegToRad), phi = float(i * d.horizontalStep * kDegToRad);
      long value = std::lround(scale * intensityIgnoringFrame(l, theta, phi));
      // Tracks the value before the cap, so that qvliWriteStream can report it: 12000 is stored as
      // 9999 but leaves largest at 12000. The inner limit makes the cast to int fit.
      largest = int(std::max<long>(largest, std::min<long>(value, 2147483647L)));
      d.values.push_back(int(std::min<long>(value, kMaxValue)));
    }
  }
  return d;
}

bool write(const QvliData &d, FILE *f) {
  std::fprintf(f, "%4d", d.code > 9999 ? -1 : d.code);
  std::fprintf(f, "%4d%4d%4d%4d%4d%4d%4d%4dQVLI", d.horizontalRange, d.verticalRange,
               d.horizontalStep, d.verticalStep, d.orientation, d.kept[0], d.kept[1], d.kept[2]);
  // The long code or eight blanks fill fields 10 and 11, which keeps the symmetry fields in their
  // columns.
  if (d.code > 9999)
    std::fprintf(f, "%8d", d.code);
  else
    std::fputs("        ", f);
  for (int s : d.symmetryFields) {
    if (s < 0)
      std::fputs("    ", f);
    else
      std::fprintf(f, "%4d", s);
  }
  fileWriteNewline(f);
  // Four lines are written even when a text is empty, because the parser skips no line before the
  // values.
  for (const std::string &text : d.text) {
    std::fputs(text.c_str(), f);
    fileWriteNewline(f);
  }
  for (std::size_t k = 0; k < d.values.size(); ++k) {
    std::fprintf(f, "%4d", d.values[k]);
    // The second test ends a partly filled last line; joined in one condition, the two add no
    // empty line when the count is a multiple of 17.
    if ((k + 1) % kFieldsPerLine == 0 || k + 1 == d.values.size()) fileWriteNewline(f);
  }
  // The error flag stays set once a write fails, so one test covers the calls above. Output still
  // buffered can fail later, when it is flushed.
  if (std::ferror(f)) {
    photoSetError(19884);
    return false;
  }
  return true;
}

}  // namespace

int qvliIsFile(FILE *f) {
  long position = std::ftell(f);
  char head[kLineWidth];
  // The bytes are read raw, across line ends, and head has no terminator, hence the explicit
  // length of 4.
  int found = std::fread(head, 1, sizeof head, f) == sizeof head && std::string(head + 36, 4) == "QVLI";
  // A file shorter than 72 bytes leaves the end-of-file flag set, which the caller should not
  // inherit.
  std::clearerr(f);
  if (position >= 0) std::fseek(f, position, SEEK_SET);
  return found;
}

int qvliReadStream(lid *l, FILE *f) {
  QvliData data;
  // toLid runs only after a successful parse, since it relies on the checked steps and on a
  // complete value list.
  if (!Parser(f).parse(data) || !toLid(data, l)) {
    lidFree(l);
    return 0;
  }
  return 1;
}

int qvliReadFile(lid *l, const char *name, const pathList *paths) {
  return readPhotometricFile(
      l, name, paths, qvliReadStream,
      [](const char *missing) {
        messageSetLastError("qvmsg", 19817, missing);
        photoSetError(19681, missing);
      },
      [](const char *path) {
        messageSetLastError("qvmsg", 19872, path);
        photoSetError(19682, path);
      });
}

int qvliReplaceFromStream(lid *l, FILE *f) {
  // qvliReadStream frees its lid on failure, so reading straight into l would lose the old
  // contents. After the swap they are in the temporary.
  LidHolder read;
  if (!qvliReadStream(read.get(), f)) return 0;
  lidSwap(l, read.get());
  return 1;
}

int qvliReplaceFromFile(lid *l, const char *name, const pathList *paths) {
  LidHolder read;
  if (!qvliReadFile(read.get(), name, paths)) return 0;
  lidSwap(l, read.get());
  return 1;
}

int qvliWriteStream(const lid *l, FILE *f) {
  // Set by fromLid to the largest sample before capping.
  int largest;
  QvliData data = fromLid(l, largest);
  // The fields hold four characters: larger values are capped, but not silently.
  if (largest > kMaxValue) messageTell("qvmsg", MSG_WARNING, 19885, largest);
  return write(data, f) ? 1 : 0;
}

int qvliWriteFile(const lid *l, const char *name) {
  return writePhotometricFile(l, name, "w", qvliWriteStream, 19872, 19682);
}
