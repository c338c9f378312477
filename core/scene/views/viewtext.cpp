// The text and print forms of a view.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "fileio.h"
#include "parse_error.h"
#include "viewfile.h"
#include "viewwindow.h"

namespace {

const char kHeader[] = "Helvantrix View (V1)";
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

// A body line: its label, then its values read by `pattern`. A line whose
// label is there but whose values do not read is told with what follows the
// label on its line; a line that is not there, as missing.
template <typename... Values>
int readLine(FILE *stream, const char *label, int missing, const char *pattern, Values *...values) {
  int labelEnd = -1;
  const std::string labelPattern = std::string(" ") + label + "%n";
  std::fscanf(stream, labelPattern.c_str(), &labelEnd);
  if (labelEnd < 0) return parseError(stream, 0, missing);
  const long afterLabel = std::ftell(stream);
  if (std::fscanf(stream, pattern, values...) == static_cast<int>(sizeof...(values))) return 1;
  // Back to the label's line, so that the error names it (a pipe cannot go back).
  char rest[128] = "";
  if (afterLabel >= 0 && std::fseek(stream, afterLabel, SEEK_SET) == 0 &&
      std::fscanf(stream, "%127[^\n]", rest) == 1)
    std::fseek(stream, afterLabel, SEEK_SET);
  const char *shown = rest;
  while (*shown == ' ' || *shown == '\t') ++shown;
  if (!*shown) return parseError(stream, 0, 27126, label);
  return parseError(stream, 0, 27125, label, shown);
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

// A view file's numbers must all be finite: a NaN angle or an infinite
// distance draws an empty picture. 0 after reporting the line.
int refuseNonFinite(FILE *stream, const char *label, std::initializer_list<float> values) {
  for (float value : values)
    if (!std::isfinite(value)) return parseError(stream, 0, 19501, label);
  return 1;
}

// Reads the body after the header; 0 after reporting the first bad line.
// With repairedLine, a degenerate aspect or window is replaced instead of
// refused, and the line of the first one is stored (0 when there was none).
int readBody(FILE *stream, view *v, bool oldForm, int *repairedLine) {
  if (repairedLine) *repairedLine = 0;
  // A view inside a larger file keeps the numbers it has.
  const bool strict = repairedLine == nullptr;
  char word[128];
  if (!readLine(stream, "projection:", 19490, " %127s", word)) return 0;
  const ProjectionWord *p = findProjectionWord(word);
  if (!p) return parseError(stream, 0, 19491);
  v->projection = p->projection;
  v->kind = p->projection == VIEW_PERSPECTIVE ? VIEW_KIND_PERSPECTIVE : VIEW_KIND_PARALLEL;

  if (v->kind == VIEW_KIND_PERSPECTIVE) {
    if (!readLine(stream, "distance:", 19492, " %g", &v->distance)) return 0;
    if (strict && !refuseNonFinite(stream, "distance:", {v->distance})) return 0;
    if (!readLine(stream, "pan offset:", 19493, " %g, %g, %g", &v->pan.x, &v->pan.y, &v->pan.z))
      return 0;
    if (strict && !refuseNonFinite(stream, "pan offset:", {v->pan.x, v->pan.y, v->pan.z})) return 0;
  } else {
    if (!readLine(stream, "foreshortening ratio:", 19494, " %g", &v->foreshortening))
      return 0;
    if (strict && !refuseNonFinite(stream, "foreshortening ratio:", {v->foreshortening})) return 0;
    if (!readLine(stream, "intersection angle:", 19495, " %g", &v->intersectionAngle))
      return 0;
    if (strict && !refuseNonFinite(stream, "intersection angle:", {v->intersectionAngle}))
      return 0;
  }

  float aspect, zoom, size;
  if (!readLine(stream, "aspect zoom size:", 19496, " %g %g %g", &aspect, &zoom, &size))
    return 0;
  if (strict && !refuseNonFinite(stream, "aspect zoom size:", {zoom, size})) return 0;
  bool aspectUsable = viewAspectUsable(aspect);
  if (!aspectUsable) {
    if (!repairedLine) return parseError(stream, 0, 19496);
    *repairedLine = parseErrorLineOf(stream);
  }
  v->aspect = aspect;
  v->zoom = zoom;
  v->size = size;
  if (!readLine(stream, "center:", 19497, " %g, %g, %g", &v->center.x, &v->center.y, &v->center.z))
    return 0;
  if (strict && !refuseNonFinite(stream, "center:", {v->center.x, v->center.y, v->center.z}))
    return 0;
  if (!readLine(stream, "a i t:", 19498, " %g, %g, %g", &v->azimuth, &v->inclination, &v->twist))
    return 0;
  if (strict && !refuseNonFinite(stream, "a i t:", {v->azimuth, v->inclination, v->twist}))
    return 0;
  float window[4];
  if (!readLine(stream, "window:", 19499, " %g %g %g %g", &window[0], &window[1], &window[2], &window[3]))
    return 0;
  bool windowUsable = viewWindowUsable(window);
  if (!windowUsable) {
    if (!repairedLine) return parseError(stream, 0, 19499);
    if (!*repairedLine) *repairedLine = parseErrorLineOf(stream);
  }
  std::memcpy(v->window, window, sizeof window);
  if (!readLine(stream, "clip:", 19500, " %g %g", &v->nearClip, &v->farClip)) return 0;
  if (strict && !refuseNonFinite(stream, "clip:", {v->nearClip, v->farClip})) return 0;

  if (!aspectUsable) {
    float fromWindow = windowUsable ? (window[VIEW_XMAX] - window[VIEW_XMIN]) /
                                          (window[VIEW_YMAX] - window[VIEW_YMIN])
                                    : 1.0f;
    v->aspect = viewAspectUsable(fromWindow) ? fromWindow : 1.0f;
  }
  if (!windowUsable) rebuildWindow(v);

  // The old form's zoom is not trusted: it follows from the window.
  if (oldForm)
    v->zoom = v->nearClip / ((v->window[VIEW_XMAX] - v->window[VIEW_XMIN]) / 2.0f);
  viewStretchWindowToAspect(v);
  return 1;
}

// Reads the header line and the body.
int readView(FILE *stream, view *v, int *repairedLine) {
  // A stale errno would be appended to the syntax message.
  errno = 0;
  if (!v) return parseError(stream, 0, 19488);
  if (!stream) return parseError(stream, 0, 19489);
  char line[128];
  if (std::fscanf(stream, " ") == EOF || !fileReadLine(line, sizeof line, stream))
    return parseError(stream, 0, 19489);
  bool oldForm = std::strcmp(line, kOldHeader) == 0;
  if (!oldForm && std::strcmp(line, kHeader) != 0) return parseError(stream, 0, 19489);
  return readBody(stream, v, oldForm, repairedLine);
}

}  // namespace

int viewWriteAscii(FILE *stream, const view *v) {
  if (!stream || !v) return 0;
  std::fprintf(stream, "\n%s\n", kHeader);
  writeBody(stream, v);
  return std::ferror(stream) ? 0 : 1;
}

int viewReadAscii(FILE *stream, view *v) { return readView(stream, v, nullptr); }

int viewReadAsciiRepairing(FILE *stream, view *v, int *repairedLine) {
  int ignored;
  return readView(stream, v, repairedLine ? repairedLine : &ignored);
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
