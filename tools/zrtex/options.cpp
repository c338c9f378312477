// zrtex's command line: the option table, the file names and the usage.
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fileio.h"
#include "qvmessage.h"
#include "tool.h"
#include "tooloptions.h"
#include "zrtex.h"

namespace {

struct ExtensionFormat {
  const char *extension;
  int format;
};
constexpr ExtensionFormat kFormats[] = {{"rgb", 0}, {"bmp", 1}, {"tga", 2}, {"gif", 3},
                                        {"tif", 4}, {"jpg", 5}, {"eps", 6}, {"png", 7}};
constexpr int kGif = 3;

struct MethodWord {
  const char *word;
  int method;
};
constexpr MethodWord kMethods[] = {
    {"convert", TEX_METHOD_CONVERT}, {"relight", TEX_METHOD_RELIGHT}, {"project", TEX_METHOD_PROJECT}};

// Words of "-proj": the leading characters compared, and the kind they choose.
struct ProjectionWord {
  const char *prefix;
  uint16_t kind;
};
constexpr ProjectionWord kProjections[] = {{"uv", TEXORIENT_PER_VERTEX},
                                           {"sph", TEXORIENT_SPHERICAL},
                                           {"ortho", TEXORIENT_PLANAR},
                                           {"cyl", TEXORIENT_CYLINDRICAL}};

// The words after an option and the messages of a missing and a bad value.
class OptionWords {
 public:
  OptionWords(int argc, char **argv, int *at) : argc_(argc), argv_(argv), at_(at), option_(argv[*at]) {}
  // The next word, or null after recording `missing`.
  const char *next(int missing) {
    if (*at_ + 1 >= argc_) {
      errno = 0, messageSetLastError("qvmsg", missing);
      return nullptr;
    }
    return argv_[++*at_];
  }
  // Numbers are read whole and within range; `bad` names the option and its range.
  bool integer(int missing, int bad, int low, int high, int *out) {
    const char *word = next(missing);
    return word && toolReadInt(option_, bad, word, low, high, out);
  }
  bool real(int missing, int bad, float low, float high, float *out) {
    const char *word = next(missing);
    return word && toolReadFloatAsFloat(option_, bad, word, low, high, out);
  }
  bool text(int missing, std::string *out) {
    const char *word = next(missing);
    if (word) *out = word;
    return word != nullptr;
  }
  bool colour(int missing, int bad, float out[3]) {
    for (int i = 0; i < 3; ++i)
      if (!real(missing, bad, 0.0f, 1.0f, &out[i])) return false;
    return true;
  }

 private:
  int argc_;
  char **argv_;
  int *at_;
  const char *option_;
};

constexpr float kLargest = 3.0e38f;

// One option; false after recording its message.
bool applyOption(const char *option, OptionWords &w, texSettings &s) {
  int n;
  const char *word;
  if (!std::strcmp(option, "-aa")) return w.integer(640, 641, 1, 10, &s.samples);
  if (!std::strcmp(option, "-alls")) return s.allLayers = true;
  if (!std::strcmp(option, "-alpha")) return s.alpha = true;
  if (!std::strcmp(option, "-amb")) return w.real(642, 643, 0, 200, &s.ambient);
  if (!std::strcmp(option, "-autosize")) return s.autoSize = true;
  if (!std::strcmp(option, "-bd")) {
    if (!w.integer(644, 645, 24, 48, &n)) return false;
    if (n != 24 && n != 48) {
      errno = 0, messageSetLastError("qvmsg", 645);
      return false;
    }
    s.bitDepth = n;
    return true;
  }
  if (!std::strcmp(option, "-bg")) return w.colour(646, 647, s.background);
  if (!std::strcmp(option, "-bri")) return w.real(648, 649, 0, 200, &s.brightness);
  if (!std::strcmp(option, "-contr")) return w.real(650, 651, 0, 100, &s.contrast);
  if (!std::strcmp(option, "-delete")) return s.deleteSurfaces = true;
  if (!std::strcmp(option, "-df")) return w.text(652, &s.defaultsFile);
  if (!std::strcmp(option, "-dir")) return w.text(653, &s.folder);
  if (!std::strcmp(option, "-fill")) return (s.fill = true) && w.colour(654, 655, s.fillColour);
  if (!std::strcmp(option, "-frame")) {
    vec3 *points[3] = {&s.projection.v0, &s.projection.v1, &s.projection.v2};
    for (vec3 *p : points)
      if (!w.real(670, 670, -kLargest, kLargest, &p->x) || !w.real(670, 670, -kLargest, kLargest, &p->y) ||
          !w.real(670, 670, -kLargest, kLargest, &p->z))
        return false;
    return true;
  }
  if (!std::strcmp(option, "-gl")) return s.glShading = true;
  if (!std::strcmp(option, "-i")) return s.askOverwrite = true;
  if (!std::strcmp(option, "-illum")) return s.illumination = true;
  if (!std::strcmp(option, "-inward")) return s.inward = true;
  if (!std::strcmp(option, "-lf")) return w.text(656, &s.layerFile);
  if (!std::strcmp(option, "-method")) {
    if (!(word = w.next(657))) return false;
    for (const MethodWord &m : kMethods)
      if (!std::strcmp(word, m.word)) return (s.method = m.method), true;
    errno = 0, messageSetLastError("qvmsg", 658);
    return false;
  }
  if (!std::strcmp(option, "-newnames")) return !(s.sourceNames = false);
  if (!std::strcmp(option, "-o")) return w.text(659, &s.outputName);
  if (!std::strcmp(option, "-overwrite")) return s.overwrite = true;
  if (!std::strcmp(option, "-pad")) return s.edgeFill = true;
  if (!std::strcmp(option, "-pix")) {
    float value;
    if (!w.real(660, 661, 0, kLargest, &value)) return false;
    if (!(value > 0)) {
      errno = 0, messageSetLastError("qvmsg", 661);
      return false;
    }
    s.texelsPerUnit = value;
    return true;
  }
  if (!std::strcmp(option, "-pow")) return s.powerOfTwo = true;
  if (!std::strcmp(option, "-proj")) {
    if (!(word = w.next(668))) return false;
    for (const ProjectionWord &p : kProjections)
      if (!strncasecmp(word, p.prefix, std::strlen(p.prefix))) {
        s.projection.flags = (s.projection.flags & ~TEXORIENT_KIND_MASK) | p.kind;
        return true;
      }
    errno = 0, messageSetLastError("qvmsg", 669);
    return false;
  }
  if (!std::strcmp(option, "-rb")) return w.integer(662, 663, 0, 2147483647, &s.reflectionDepth);
  if (!std::strcmp(option, "-replace")) return s.replace = true;
  if (!std::strcmp(option, "-reset")) return s.reset = true;
  if (!std::strcmp(option, "-sh")) return s.lights = true;
  if (!std::strcmp(option, "-soft")) return s.softShadows = true;
  if (!std::strcmp(option, "-useUV")) return !(s.ignoreOwnCoordinates = false);
  if (!std::strcmp(option, "-v")) return toolSetVerbose(1), true;
  if (!std::strcmp(option, "-x")) return w.integer(664, 665, 1, M2T_MAX_SIDE, &s.width);
  if (!std::strcmp(option, "-y")) return w.integer(666, 667, 1, M2T_MAX_SIDE, &s.height);
  errno = 0, messageSetLastError("qvmsg", 36, option);
  return false;
}

}  // namespace

int texImageFormatFromExtension(const char *extension) {
  if (!extension) return -1;
  for (const ExtensionFormat &f : kFormats)
    if (!strcasecmp(extension, f.extension)) return f.format;
  return -1;
}

texParseResult texParseOptions(int argc, char **argv, texSettings *s) {
  s->projection.flags = 0;
  s->projection.v0 = vec3{0, 0, 0};
  s->projection.v1 = vec3{1, 0, 0};
  s->projection.v2 = vec3{0, 1, 0};
  int at = 1;
  for (; at < argc && argv[at][0] == '-'; ++at) {
    OptionWords words(argc, argv, &at);
    if (!applyOption(argv[at], words, *s)) return TEX_OPTIONS_BAD;
  }
  const int names = argc - at;
  if (names < 2) {
    errno = 0, messageSetLastError("qvmsg", 37);
    return TEX_OPTIONS_BAD;
  }
  if (names > 2) {
    errno = 0, messageSetLastError("qvmsg", 76, argv[at + 2]);
    return TEX_OPTIONS_BAD;
  }
  s->input = argv[at];
  s->nameTemplate = argv[at + 1];
  s->format = texImageFormatFromExtension(pathGetExtension(s->nameTemplate.c_str()));
  if (s->format < 0 || s->format == kGif) {
    errno = 0, messageSetLastError("qvmsg", 636);
    return TEX_OPTIONS_BAD;
  }
  return TEX_OPTIONS_OK;
}

void texUsage(void) {
  struct Line {
    int number;
    int intArgument;  // -1: none
  };
  // The lines follow the options' alphabetical order.
  const Line kLines[] = {{35, -1},  {599, -1}, {600, 1},   {601, -1}, {602, -1}, {603, -1},
                         {604, -1}, {605, 24}, {606, -1}, {607, -1}, {608, -1}, {609, -1},
                         {610, -1}, {611, -1}, {612, -1}, {633, -1}, {613, -1}, {614, -1},
                         {615, -1}, {631, -1}, {616, -1}, {617, -1}, {618, -1}, {619, -1},
                         {686, -1}, {620, -1}};
  messageTell("qvmsg", MSG_INFO, 598, toolProgramName());
  for (const Line &l : kLines) {
    if (l.intArgument >= 0) messageTell("qvmsg", MSG_INFO, l.number, l.intArgument);
    else messageTell("qvmsg", MSG_INFO, l.number);
  }
  messageTell("qvmsg", MSG_INFO, 621, 1000.0);
  const Line kRest[] = {{622, -1}, {632, -1}, {623, 10}, {624, -1}, {625, -1}, {626, -1},
                        {627, -1}, {685, -1}, {628, -1}, {629, 128}, {630, 128}};
  for (const Line &l : kRest) {
    if (l.intArgument >= 0) messageTell("qvmsg", MSG_INFO, l.number, l.intArgument);
    else messageTell("qvmsg", MSG_INFO, l.number);
  }
}
