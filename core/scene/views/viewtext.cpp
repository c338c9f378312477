// The text and print forms of a view.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <cctype>
#include <string>

#include "fileio.h"
#include "parse_error.h"
#include "qvmessage.h"
#include "scenefile.h"
#include "textnum.h"
#include "viewfile.h"
#include "viewwindow.h"

namespace {

constexpr char kHeaderKind[] = "Helvantrix View";
constexpr int kNewestVersion = 1;
const char kOldHeader[] = "VIEW";

struct ProjectionWord {
  uint16_t projection;
  const char *word;
};

const ProjectionWord kProjectionWords[] = {
    {VIEW_PERSPECTIVE, "perspective"}, {VIEW_LEFT, "left"},     {VIEW_RIGHT, "right"},
    {VIEW_TOP, "top"},                 {VIEW_BOTTOM, "bottom"}, {VIEW_BACK, "back"},
    {VIEW_FRONT, "front"},
};

const ProjectionWord *findProjection(uint16_t projection) {
  for (const ProjectionWord &p : kProjectionWords)
    if (p.projection == projection) return &p;
  return nullptr;
}

const ProjectionWord *findProjectionWord(const char *word) {
  for (const ProjectionWord &p : kProjectionWords)
    if (std::strcmp(p.word, word) == 0) return &p;
  return nullptr;
}

std::string trimmedText(const std::string &text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Whether the view's values are checked (a view file) or kept and
// repaired (a view inside a larger file). The parse error names the file.
struct Source {
  bool strict;
};

// The "C" decimal numbers the writer writes, and the words it writes for a
// float that is not finite ("%.16g" gives "nan", "-nan", "inf", "-inf"):
// a file written with such a view must read back. Hexadecimal is no number.
bool readValue(const char *&p, float *value) {
  double number;
  if (textReadDecimal(&p, &number)) {
    *value = static_cast<float>(number);
    return true;
  }
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  const char *word = negative ? p + 1 : p;
  for (const char *text : {"nan", "inf"}) {
    if (std::strncmp(word, text, 3) == 0 && !std::isalnum(static_cast<unsigned char>(word[3]))) {
      *value = text[0] == 'n' ? std::numeric_limits<float>::quiet_NaN()
                              : std::numeric_limits<float>::infinity();
      if (negative) *value = -*value;
      p = word + 3;
      return true;
    }
  }
  return false;
}

// The values of a line after its label: `count` numbers, separated by
// blanks or by commas, and nothing more on the line.
bool parseValues(const std::string &rest, bool commas, float *values, int count) {
  const char *p = rest.c_str();
  for (int i = 0; i < count; ++i) {
    if (i > 0 && commas) {
      while (*p == ' ' || *p == '\t') ++p;
      if (*p++ != ',') return false;
    }
    if (!readValue(p, &values[i])) return false;
  }
  while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
  return *p == '\0';
}

const char *shownRest(const std::string &rest) {
  const char *shown = rest.c_str();
  while (*shown == ' ' || *shown == '\t') ++shown;
  return shown;
}

// Reports line `number` of the view (its own number whether the line is
// missing or bad) with why, at the line the stream stands on.
int refuseLine(FILE *stream, int number, const std::string &why) {
  return parseError(stream, 0, number, why.c_str());
}

// A line present but not usable: told at the line itself.
int refuseValues(FILE *stream, long lineStart, int number, const std::string &fault) {
  if (lineStart >= 0) std::fseek(stream, lineStart, SEEK_SET);  // a pipe cannot go back
  return refuseLine(stream, number, messageFormat("qvmsg", 27407, fault.c_str()));
}

// A body line: its label, then its values on the rest of the line. A line
// that is not there is told as missing; one whose values do not read, with
// what follows the label. *lineStart is where the values start, so that a
// later check of them can name the line.
int readLine(FILE *stream, const char *label, int number, bool commas, float *values, int count,
             long *lineStart = nullptr) {
  int labelEnd = -1;
  const std::string labelPattern = std::string(" ") + label + "%n";
  std::fscanf(stream, labelPattern.c_str(), &labelEnd);
  if (labelEnd < 0) return refuseLine(stream, number, messageFormat("qvmsg", 27404));
  const long afterLabel = std::ftell(stream);
  if (lineStart) *lineStart = afterLabel;
  std::string rest;
  fileReadWholeLine(stream, rest);
  if (parseValues(rest, commas, values, count)) return 1;
  // Back to the label's line, so that the error names it.
  if (afterLabel >= 0) std::fseek(stream, afterLabel, SEEK_SET);
  const char *shown = shownRest(rest);
  if (!*shown) return refuseLine(stream, number, messageFormat("qvmsg", 27405));
  return refuseLine(stream, number, messageFormat("qvmsg", 27406, shown));
}

// The line of a position of the stream; the stream ends where it was.
int lineAt(FILE *stream, long position) {
  const long here = std::ftell(stream);
  if (position < 0 || here < 0 || std::fseek(stream, position, SEEK_SET) != 0)
    return parseErrorLineOf(stream);
  const int line = parseErrorLineOf(stream);
  std::fseek(stream, here, SEEK_SET);
  return line;
}

// A view file's numbers must all be finite: a NaN angle or an infinite
// distance draws an empty picture. 0 after reporting the line.
int refuseNonFinite(FILE *stream, long lineStart, const Source &source, int number,
                    std::initializer_list<float> values) {
  if (!source.strict) return 1;
  for (float value : values)
    if (!std::isfinite(value))
      return refuseValues(stream, lineStart, number, messageFormat("qvmsg", 27408));
  return 1;
}

// A window whose minimum is not below its maximum draws the picture
// mirrored (turned half round when both are): why, or empty.
std::string windowBackwards(const float window[4]) {
  if (!(window[VIEW_XMIN] < window[VIEW_XMAX]))
    return messageFormat("qvmsg", 28602, "x", double(window[VIEW_XMIN]), double(window[VIEW_XMAX]));
  if (!(window[VIEW_YMIN] < window[VIEW_YMAX]))
    return messageFormat("qvmsg", 28602, "y", double(window[VIEW_YMIN]), double(window[VIEW_YMAX]));
  return {};
}

// Lines 2 to 8 of the text form. Floats are widened, so "%.16g" keeps them exactly.
void writeBody(FILE *stream, const view *v) {
  if (const ProjectionWord *p = findProjection(v->projection))
    std::fprintf(stream, "projection: %s\n", p->word);
  if (v->kind == VIEW_KIND_PERSPECTIVE) {
    std::fprintf(stream, "distance: %.16g\n", double(v->distance));
    std::fprintf(stream, "pan offset: %.16g, %.16g, %.16g\n", double(v->pan.x), double(v->pan.y),
                 double(v->pan.z));
  } else {
    std::fprintf(stream, "foreshortening ratio: %.16g\n", double(v->foreshortening));
    std::fprintf(stream, "intersection angle: %.16g\n", double(v->intersectionAngle));
  }
  std::fprintf(stream, "aspect zoom size: %.16g %.16g %.16g\n", double(v->aspect),
               double(v->zoom), double(v->size));
  std::fprintf(stream, "center: %.16g, %.16g, %.16g\n", double(v->center.x),
               double(v->center.y), double(v->center.z));
  std::fprintf(stream, "a i t: %.16g, %.16g, %.16g\n", double(v->azimuth),
               double(v->inclination), double(v->twist));
  std::fprintf(stream, "window: %.16g %.16g %.16g %.16g\n", double(v->window[VIEW_XMIN]),
               double(v->window[VIEW_XMAX]), double(v->window[VIEW_YMIN]),
               double(v->window[VIEW_YMAX]));
  std::fprintf(stream, "clip: %.16g %.16g\n", double(v->nearClip), double(v->farClip));
}

// A window for a view whose own has no width or height: centred on the
// line of sight, as wide as the near plane and the zoom give (perspective)
// or as the model size (parallel), 1 when those are unusable too.
void rebuildWindow(view *v) {
  float half = v->kind == VIEW_KIND_PERSPECTIVE ? v->nearClip / v->zoom : v->size / 2.0f;
  if (!(half > 0.0f) || !std::isfinite(half)) half = 1.0f;
  v->window[VIEW_XMIN] = -half;
  v->window[VIEW_XMAX] = half;
  v->window[VIEW_YMIN] = -half / v->aspect;
  v->window[VIEW_YMAX] = half / v->aspect;
}

// Reads the body after the header; 0 after reporting the first bad line.
// With repairedLine, a degenerate aspect or window is replaced instead of
// refused, and the line of the first one is stored (0 when there was none).
int readBody(FILE *stream, view *v, bool oldForm, const Source &source, int *repairedLine) {
  if (repairedLine) *repairedLine = 0;
  const bool strict = source.strict;
  int labelEnd = -1;
  std::fscanf(stream, " projection:%n", &labelEnd);
  if (labelEnd < 0) return refuseLine(stream, 19490, messageFormat("qvmsg", 27404));
  const long projectionStart = std::ftell(stream);
  std::string rest;
  fileReadWholeLine(stream, rest);
  const std::string word = trimmedText(rest);
  const ProjectionWord *p = findProjectionWord(word.c_str());
  if (!p) {
    if (projectionStart >= 0) std::fseek(stream, projectionStart, SEEK_SET);
    if (word.empty()) return refuseLine(stream, 19490, messageFormat("qvmsg", 27405));
    return parseError(stream, 0, 19491, word.c_str());
  }
  v->projection = p->projection;
  v->kind = p->projection == VIEW_PERSPECTIVE ? VIEW_KIND_PERSPECTIVE : VIEW_KIND_PARALLEL;

  long at = -1;
  if (v->kind == VIEW_KIND_PERSPECTIVE) {
    if (!readLine(stream, "distance:", 19492, false, &v->distance, 1, &at)) return 0;
    if (!refuseNonFinite(stream, at, source, 19492, {v->distance})) return 0;
    // A perspective view seen from no distance, or from behind its centre, shows nothing.
    if (strict && !(v->distance > 0.0f))
      return refuseValues(stream, at, 19492,
                          messageFormat("qvmsg", 27409, double(v->distance)));
    float pan[3];
    if (!readLine(stream, "pan offset:", 19493, true, pan, 3, &at)) return 0;
    v->pan = vec3{pan[0], pan[1], pan[2]};
    if (!refuseNonFinite(stream, at, source, 19493, {pan[0], pan[1], pan[2]})) return 0;
  } else {
    if (!readLine(stream, "foreshortening ratio:", 19494, false, &v->foreshortening, 1, &at))
      return 0;
    if (!refuseNonFinite(stream, at, source, 19494, {v->foreshortening})) return 0;
    if (!readLine(stream, "intersection angle:", 19495, false, &v->intersectionAngle, 1, &at))
      return 0;
    if (!refuseNonFinite(stream, at, source, 19495, {v->intersectionAngle})) return 0;
  }

  float azs[3];
  if (!readLine(stream, "aspect zoom size:", 19496, false, azs, 3, &at)) return 0;
  const float aspect = azs[0];
  if (!refuseNonFinite(stream, at, source, 19496, {azs[1], azs[2]})) return 0;
  bool aspectUsable = viewAspectUsable(aspect);
  if (!aspectUsable) {
    if (strict)
      return refuseValues(stream, at, 19496,
                          messageFormat("qvmsg", 27412, double(aspect)));
    *repairedLine = lineAt(stream, at);
  }
  v->aspect = aspect;
  v->zoom = azs[1];
  v->size = azs[2];
  float center[3];
  if (!readLine(stream, "center:", 19497, true, center, 3, &at)) return 0;
  v->center = vec3{center[0], center[1], center[2]};
  if (!refuseNonFinite(stream, at, source, 19497, {center[0], center[1], center[2]})) return 0;
  float angles[3];
  if (!readLine(stream, "a i t:", 19498, true, angles, 3, &at)) return 0;
  v->azimuth = angles[0];
  v->inclination = angles[1];
  v->twist = angles[2];
  if (!refuseNonFinite(stream, at, source, 19498, {angles[0], angles[1], angles[2]})) return 0;
  float window[4];
  if (!readLine(stream, "window:", 19499, false, window, 4, &at)) return 0;
  const long windowAt = at;
  bool windowUsable = viewWindowUsable(window);
  if (!windowUsable) {
    if (strict) return refuseValues(stream, at, 19499, messageFormat("qvmsg", 27413));
    if (!*repairedLine) *repairedLine = lineAt(stream, at);
  } else if (strict) {
    const std::string backwards = windowBackwards(window);
    if (!backwards.empty()) return refuseValues(stream, at, 19499, backwards);
  }
  std::memcpy(v->window, window, sizeof window);
  float clip[2];
  if (!readLine(stream, "clip:", 19500, false, clip, 2, &at)) return 0;
  v->nearClip = clip[0];
  v->farClip = clip[1];
  if (!refuseNonFinite(stream, at, source, 19500, {clip[0], clip[1]})) return 0;
  if (strict) {
    const std::string fault = viewFault(v);
    if (!fault.empty()) return refuseValues(stream, at, 19500, fault);
  }

  if (!aspectUsable) {
    float fromWindow = windowUsable ? (window[VIEW_XMAX] - window[VIEW_XMIN]) /
                                          (window[VIEW_YMAX] - window[VIEW_YMIN])
                                    : 1.0f;
    v->aspect = viewAspectUsable(fromWindow) ? fromWindow : 1.0f;
  }
  if (!windowUsable) rebuildWindow(v);

  view read = *v;
  // The old form's zoom is not trusted: it follows from the window.
  if (oldForm)
    read.zoom = read.nearClip / ((read.window[VIEW_XMAX] - read.window[VIEW_XMIN]) / 2.0f);
  viewStretchWindowToAspect(&read);
  // A window far from its aspect can stretch beyond a float.
  if (strict) {
    const std::string fault = viewFault(&read);
    if (!fault.empty()) return refuseValues(stream, windowAt, 19499, fault);
  }
  *v = read;
  return 1;
}

// Reads the header line and the body.
int readView(FILE *stream, view *v, const Source &source, int *repairedLine) {
  // A stale errno would be appended to the syntax message.
  errno = 0;
  if (!v) return parseError(stream, 0, 19488);
  if (!stream) return parseError(stream, 0, 19489);
  char line[128];
  if (std::fscanf(stream, " ") == EOF) return parseError(stream, 0, 19489);
  long headerStart;
  const bool read = sceneReadHeaderLine(line, sizeof line, stream, &headerStart) != nullptr;
  bool oldForm = read && std::strcmp(line, kOldHeader) == 0;
  const int version = read ? sceneHeaderVersion(line, kHeaderKind) : 0;
  if (!sceneRefuseNewerHeader(stream, headerStart, line, version, kNewestVersion)) return 0;
  if (!oldForm && version != kNewestVersion) {
    // Told at the line that should have been the header.
    if (headerStart >= 0) std::fseek(stream, headerStart, SEEK_SET);
    return parseError(stream, 0, 19489);
  }
  return readBody(stream, v, oldForm, source, repairedLine);
}

bool isStandardName(const char *name) {
  return !name || !*name || std::strcmp(name, "\n") == 0;
}

}  // namespace

int viewWriteAscii(FILE *stream, const view *v) {
  if (!stream || !v) return 0;
  std::fprintf(stream, "\n%s (V%d)\n", kHeaderKind, kNewestVersion);
  writeBody(stream, v);
  return std::ferror(stream) ? 0 : 1;
}

int viewReadAscii(FILE *stream, view *v) { return readView(stream, v, {true}, nullptr); }

int viewReadAsciiRepairing(FILE *stream, view *v, const char *fileName, int *repairedLine) {
  int ignored;
  // The file's reader may have named it already.
  const std::string named = fileName && *fileName ? fileName : parseErrorFileName();
  const ParseErrorFileScope scope(named.c_str());
  return readView(stream, v, {false}, repairedLine ? repairedLine : &ignored);
}

int viewReadFile(const char *name, view *v) {
  if (!v) return 0;
  FILE *file = fileOpen(name, "r");
  if (!file) {
    messageSetLastError("qvmsg", 6434, name ? name : "");
    return 0;
  }
  int result;
  {
    const ParseErrorFileScope named(isStandardName(name) ? nullptr : name);
    result = readView(file, v, {true}, nullptr);
  }
  fileClose(file);
  return result;
}

std::string viewFault(const view *v) {
  if (!v) return {};
  const float numbers[] = {v->aspect, v->zoom, v->distance, v->pan.x, v->pan.y, v->pan.z,
                           v->window[0], v->window[1], v->window[2], v->window[3],
                           v->nearClip, v->farClip, v->center.x, v->center.y, v->center.z,
                           v->azimuth, v->inclination, v->twist};
  for (float number : numbers)
    if (!std::isfinite(number)) return messageFormat("qvmsg", 27408);
  if (!viewAspectUsable(v->aspect)) return messageFormat("qvmsg", 27412, double(v->aspect));
  if (!viewWindowUsable(v->window)) return messageFormat("qvmsg", 27413);
  const std::string backwards = windowBackwards(v->window);
  if (!backwards.empty()) return backwards;
  const bool perspective = v->kind == VIEW_KIND_PERSPECTIVE;
  if (perspective && !(v->distance > 0.0f))
    return messageFormat("qvmsg", 27409, double(v->distance));
  // A parallel view's near plane may lie behind the eye; a perspective one's may not.
  if (perspective && !(v->nearClip > 0.0f))
    return messageFormat("qvmsg", 27411, double(v->nearClip));
  if (!(v->nearClip < v->farClip))
    return messageFormat("qvmsg", 27410, double(v->nearClip), double(v->farClip));
  // The point looked at lies on the line of sight, at the distance less the
  // pan along it (a parallel view's at the eye's own depth).
  const float centreDepth = perspective ? v->distance - v->pan.z : 0.0f;
  if (centreDepth > v->farClip)
    return messageFormat("qvmsg", 28601, double(centreDepth), double(v->farClip));
  return {};
}

void viewPrint(FILE *stream, const view *v) {
  if (!v) {
    std::fputs("viewPrint: null view", stderr);
    return;
  }
  if (!stream) return;
  std::fprintf(stream, "%s\n", kOldHeader);
  writeBody(stream, v);
}
