// The option table: each entry names an option, how many words of value it
// takes, the message recorded when they are missing, whether zrrayf has it,
// and how it changes the settings.
#include "rayoptions.h"

#include <cerrno>
#include <cstring>

#include "qvmessage.h"
#include "sample.h"
#include "tool.h"
#include "tooloptions.h"

namespace {

using Apply = bool (*)(raySettings &s, char **value);

struct Option {
  const char *name;
  int values;          // words of value after the option
  int missingMessage;  // recorded when they are missing
  bool inValueTracer;  // zrrayf has it too
  Apply apply;
};

struct FogWord {
  const char *word;
  int function;
};
constexpr FogWord kFogWords[] = {{"none", 0}, {"linear", 1}, {"fog", 2}, {"haze", 3}};

// Every number is read whole and within its range; a refused one names the option.
bool readInt(const char *option, const char *word, long min, long max, int *out) {
  return toolReadInt(option, 0, word, min, max, out) != 0;
}
bool readFloat(const char *option, const char *word, double min, double max, float *out) {
  return toolReadFloatAsFloat(option, 0, word, min, max, out) != 0;
}
bool readColour(const char *option, char **words, int out[3]) {
  return toolReadInts(option, 0, words, 3, 0, 255, out) != 0;
}

// Options whose values are held within their range rather than refused.
constexpr long kIntLowest = -2147483647L - 1;
constexpr long kIntHighest = 2147483647L;
// "-aaa" levels are the samples a side of a pattern set.
constexpr long kTraceMaxAdaptiveLevel = SAMPLE_PATTERN_MAX_SIDE;
// The contrast is a relative difference of the samples (0 to 1); the spread,
// in pixels, reaches no further than a picture.
constexpr double kTraceMaxAdaptiveContrast = 1.0;
constexpr double kTraceMaxAdaptiveSpread = kToolMaxSide;
// Region bounds beyond the image are held within it later; the int's lowest
// value is left out, as it has no opposite.
constexpr long kRegionBound = 2147483647;
// Reflections beyond the depth that shading follows change nothing.
constexpr long kMaxReflectionDepth = 2147483647;
// The bits per pixel are read as a number; depths other than 24 and 48 are
// told and replaced later.
constexpr long kMaxBitsPerPixel = 64;

bool setFogFunction(raySettings &s, char **v) {
  for (const FogWord &f : kFogWords)
    if (std::strcmp(v[0], f.word) == 0) {
      s.fogFunction = f.function;
      return true;
    }
  s.fogFunction = 0;
  messageSetLastError("qvmsg", 235, v[0]);
  return false;
}

const Option kOptions[] = {
    // Levels outside 1 to 10 are held within them by traceSetAntialias.
    {"-aa", 1, 229, true, [](raySettings &s, char **v) {
       return readInt("-aa", v[0], kIntLowest, kIntHighest, &s.antialiasLevel);
     }},
    {"-aaa", 3, 229, true, [](raySettings &s, char **v) {
       s.adaptive = true;
       return readFloat("-aaa", v[0], 0.0, kTraceMaxAdaptiveContrast, &s.adaptiveContrast) &&
              readInt("-aaa", v[1], 1, kTraceMaxAdaptiveLevel, &s.adaptiveLevel) &&
              readFloat("-aaa", v[2], 0.0, kTraceMaxAdaptiveSpread, &s.adaptiveSpread);
     }},
    {"-af", 1, 231, true, [](raySettings &s, char **v) { s.animationFile = v[0]; return true; }},
    {"-recover", 1, 232, false, [](raySettings &s, char **v) { s.recoverFile = v[0]; return true; }},
    {"-fogc", 3, 233, false, [](raySettings &s, char **v) {
       s.hasFogColor = true;
       return readColour("-fogc", v, s.fogColor);
     }},
    {"-fogd", 1, 234, false, [](raySettings &s, char **v) {
       s.hasFogDensity = true;
       return readFloat("-fogd", v[0], 0.0, kToolMaxFogDensity, &s.fogDensity);
     }},
    {"-fogf", 1, 236, false, setFogFunction},
    {"-fps", 1, 237, true, [](raySettings &s, char **v) { return readFloat("-fps", v[0], 0.0, kToolMaxFps, &s.fps); }},
    {"-il", 0, 0, false, [](raySettings &s, char **) { s.interlace = 1, s.evenFirst = 1; return true; }},
    {"-odd", 0, 0, false, [](raySettings &s, char **) { s.interlace = 1, s.evenFirst = 0; return true; }},
    {"-amb", 1, 238, false, [](raySettings &s, char **v) { return readInt("-amb", v[0], 0, 200, &s.ambient); }},
    {"-bri", 1, 239, false, [](raySettings &s, char **v) { return readInt("-bri", v[0], 0, 200, &s.brightness); }},
    {"-contr", 1, 240, false, [](raySettings &s, char **v) { return readInt("-contr", v[0], 0, 100, &s.contrast); }},
    {"-bg", 3, 241, false, [](raySettings &s, char **v) {
       return readColour("-bg", v, s.background);
     }},
    {"-sf", 1, 242, true, [](raySettings &s, char **v) { return readInt("-sf", v[0], 0, kToolMaxFrame, &s.firstFrame); }},
    {"-ef", 1, 243, true, [](raySettings &s, char **v) { return readInt("-ef", v[0], 0, kToolMaxFrame, &s.lastFrame); }},
    {"-ff", 1, 221, false, [](raySettings &s, char **v) {
       s.frameListFile = v[0];
       s.hasFrameList = true;
       return true;
     }},
    {"-step", 1, 244, true, [](raySettings &s, char **v) {
       if (!readInt("-step", v[0], kIntLowest, kToolMaxFrame, &s.step)) return false;
       if (s.step < 1) s.step = 1;  // a step below 1 counts as 1
       return true;
     }},
    {"-alpha", 0, 0, false, [](raySettings &s, char **) { s.alpha = 1; return true; }},
    {"-df", 1, 245, true, [](raySettings &s, char **v) { s.defaultsFile = v[0]; return true; }},
    {"-w", 0, 0, false, [](raySettings &s, char **) { s.window = 1; return true; }},
    {"-wp", 2, 246, false, [](raySettings &s, char **v) {
       s.window = 1;
       return readInt("-wp", v[0], -kToolMaxSide, kToolMaxSide, &s.windowX) &&
              readInt("-wp", v[1], -kToolMaxSide, kToolMaxSide, &s.windowY);
     }},
    {"-nc", 0, 0, true, [](raySettings &s, char **) { s.cullBackFaces = 0; return true; }},
    {"-rb", 1, 247, true, [](raySettings &s, char **v) {
       if (!readInt("-rb", v[0], kIntLowest, kMaxReflectionDepth, &s.reflectionDepth)) return false;
       if (s.reflectionDepth < 0) s.reflectionDepth = 0;  // no reflections
       return true;
     }},
    {"-alls", 0, 0, true, [](raySettings &s, char **) { s.allLayers = 1; return true; }},
    {"-soft", 0, 0, true, [](raySettings &s, char **) { s.softShadows = 1; return true; }},
    {"-sh", 0, 0, true, [](raySettings &s, char **) { s.shadowLights = 1; return true; }},
    {"-nt", 0, 0, true, [](raySettings &s, char **) { s.textures = 0; return true; }},
    {"-gl", 0, 0, false, [](raySettings &s, char **) { s.shadeMode = 1; return true; }},
    {"-v", 0, 0, true, [](raySettings &, char **) { toolSetVerbose(1); return true; }},
    {"-nr", 0, 0, false, [](raySettings &, char **) { toolSetNoRunningLine(1); return true; }},
    {"-time", 0, 0, true, [](raySettings &s, char **) { s.stopwatch = 1; return true; }},
    {"-vf", 1, 248, true, [](raySettings &s, char **v) {
       s.viewFiles.assign(1, v[0]);
       s.viewList = false;
       return true;
     }},
    {"-lf", 1, 250, true, [](raySettings &s, char **v) { s.layerFile = v[0]; return true; }},
    {"-rf", 1, 251, true, [](raySettings &s, char **v) { s.rayFile = v[0]; return true; }},
    {"-x", 1, 252, true, [](raySettings &s, char **v) { return readInt("-x", v[0], 0, kToolMaxSide, &s.width); }},
    {"-y", 1, 253, true, [](raySettings &s, char **v) { return readInt("-y", v[0], 0, kToolMaxSide, &s.height); }},
    {"-bd", 1, 311, false, [](raySettings &s, char **v) {
       return readInt("-bd", v[0], 1, kMaxBitsPerPixel, &s.bitsPerPixel);
     }},
    {"-roi", 4, 254, true, [](raySettings &s, char **v) {
       rayRegion &r = s.region;
       return readInt("-roi", v[0], -kRegionBound, kRegionBound, &r.xmin) &&
              readInt("-roi", v[1], -kRegionBound, kRegionBound, &r.ymin) &&
              readInt("-roi", v[2], -kRegionBound, kRegionBound, &r.xmax) &&
              readInt("-roi", v[3], -kRegionBound, kRegionBound, &r.ymax);
     }},
    {"-b", 0, 0, true, [](raySettings &s, char **) { s.binary = 1; return true; }},
    {"-rgb", 0, 0, true, [](raySettings &s, char **) { s.threeValues = 1; return true; }},
};

// Options of zrrayf alone.
bool valuesOnly(const Option &o) {
  return std::strcmp(o.name, "-b") == 0 || std::strcmp(o.name, "-rgb") == 0;
}

const Option *findOption(const char *word, rayProgram program) {
  for (const Option &o : kOptions) {
    if (std::strcmp(word, o.name) != 0) continue;
    if (program == RAY_VALUES ? !o.inValueTracer : valuesOnly(o)) return nullptr;
    return &o;
  }
  return nullptr;
}

// The words after "-svf" up to "-evf" or the end; the index after them.
int readViewList(int argc, char **argv, int at, raySettings &s) {
  s.viewFiles.clear();
  s.viewList = true;
  for (; at < argc && std::strcmp(argv[at], "-evf") != 0; ++at) s.viewFiles.push_back(argv[at]);
  return at < argc ? at + 1 : at;
}

int parseWords(int argc, char **argv, raySettings &s, rayProgram program) {
  int i = 1;
  while (i < argc && argv[i][0] == '-') {
    if (std::strcmp(argv[i], "-svf") == 0) {
      if (i + 1 >= argc) {
        messageSetLastError("qvmsg", 249);
        return 0;
      }
      i = readViewList(argc, argv, i + 1, s);
      continue;
    }
    const Option *option = findOption(argv[i], program);
    if (!option) {
      messageSetLastError("qvmsg", 255, argv[i]);
      return 0;
    }
    if (i + option->values >= argc) {
      messageSetLastError("qvmsg", option->missingMessage);
      return 0;
    }
    if (!option->apply(s, argv + i + 1)) return 0;
    i += 1 + option->values;
  }
  if (argc - i != 2) {
    messageSetLastError("qvmsg", argc - i < 2 ? 173 : 174);
    return 0;
  }
  s.input = argv[i];
  s.output = argv[i + 1];
  return 1;
}

// The usage lines after message 257.
constexpr int kImageUsage[] = {35,  258, 259, 260, 261, 262, 263, 264, 310, 265, 266, 267,
                               268, 269, 270, 271, 272, 273, 274, 275, 277, 278, 279, 280,
                               281, 282, 283, 284, 285, 286, 287, 288, 290, 291, 292, 293,
                               294, 295, 296};
constexpr int kValueUsage[] = {35,  258, 259, 260, 261, 262, 582, 268, 269, 273, 277, 278,
                               279, 281, 283, 583, 284, 285, 286, 287, 288, 290, 291, 292,
                               293, 294};

}  // namespace

int rayParseOptions(int argc, char **argv, raySettings *settings, rayProgram program) {
  errno = 0;  // no system text follows an option error
  *settings = raySettings{};
  const int ok = parseWords(argc, argv, *settings, program);
  raySettings &s = *settings;
  // zrrayf never traces fields.
  const int fields = program == RAY_IMAGES ? s.interlace : 0;
  if (s.adaptive)
    traceSetAntialiasAdaptive(s.adaptiveLevel, s.adaptiveSpread, s.adaptiveContrast, fields, 0,
                              &s.antialias);
  else
    traceSetAntialias(s.antialiasLevel, fields, &s.antialias);
  return ok;
}

void rayUsage(void) {
  messageTell("qvmsg", MSG_INFO, 257, toolProgramName());
  for (int number : kImageUsage) messageTell("qvmsg", MSG_INFO, number);
}

void rayfUsage(void) {
  messageTell("qvmsg", MSG_INFO, 257, toolProgramName());
  for (int number : kValueUsage) messageTell("qvmsg", MSG_INFO, number);
}
