// The option table of zrray and zrrayf: each entry names an option, its
// value words, the message recorded when they are missing, which of the
// programs knows it, and how it changes the settings.
#include "rayoptions.h"

#include <cerrno>
#include <cstring>

#include "qvmessage.h"
#include "sample.h"
#include "tool.h"
#include "tooloptiontable.h"
#include "tooloptions.h"

namespace {

using Option = ToolOption<raySettings>;
using S = raySettings;

// The programs of the table: options that only one of them knows.
constexpr unsigned kImages = 1u << RAY_IMAGES;
constexpr unsigned kValues = 1u << RAY_VALUES;

struct FogWord {
  const char *word;
  int function;
};
constexpr FogWord kFogWords[] = {{"none", 0}, {"linear", 1}, {"fog", 2}, {"haze", 3}};

// Options whose values are held within their range rather than refused.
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

bool setFogFunction(S &s, ToolOptionWords &w) {
  const char *word = w.next();
  for (const FogWord &f : kFogWords)
    if (std::strcmp(word, f.word) == 0) {
      s.fogFunction = f.function;
      return true;
    }
  s.fogFunction = 0;
  messageSetLastError("qvmsg", 235, word);
  return false;
}

// The words after "-svf" up to "-evf" or the end.
bool setViewList(S &s, ToolOptionWords &w) {
  s.viewList = true;
  w.wordsUntil("-evf", &s.viewFiles);
  return true;
}

// "-roi x0 y0 x1 y1": a region whose last column or row comes before its
// first holds no pixel, and would trace nothing.
bool setRegion(S &s, ToolOptionWords &w) {
  rayRegion r;
  if (!w.integer(-kRegionBound, kRegionBound, &r.xmin) ||
      !w.integer(-kRegionBound, kRegionBound, &r.ymin) ||
      !w.integer(-kRegionBound, kRegionBound, &r.xmax) ||
      !w.integer(-kRegionBound, kRegionBound, &r.ymax))
    return false;
  if (r.xmax < r.xmin || r.ymax < r.ymin) {
    errno = 0;
    toolRefuseOption(w.option(), 0, messageFormat("qvmsg", 27010, r.xmin, r.ymin, r.xmax, r.ymax));
    return false;
  }
  s.region = r;
  return true;
}

// Every number is read whole and within its range; a refused one names the option.
const Option kOptions[] = {
    {"-aa", 1, 229, 0, toolInt<&S::antialiasLevel, 1, 10>},
    {"-aaa", 3, 229, 0, [](S &s, ToolOptionWords &w) {
       s.adaptive = true;
       return w.real(0.0, kTraceMaxAdaptiveContrast, &s.adaptiveContrast) &&
              w.integer(1, kTraceMaxAdaptiveLevel, &s.adaptiveLevel) &&
              w.real(0.0, kTraceMaxAdaptiveSpread, &s.adaptiveSpread);
     }},
    {"-af", 1, 231, 0, toolText<&S::animationFile>},
    {"-recover", 1, 232, 0, toolText<&S::recoverFile>, kImages},
    {"-fogc", 3, 233, 0, [](S &s, ToolOptionWords &w) {
       s.hasFogColor = true;
       return w.integers(3, 0, 255, s.fogColor);
     }, kImages},
    {"-fogd", 1, 234, 0, [](S &s, ToolOptionWords &w) {
       s.hasFogDensity = true;
       return w.real(0.0, kToolMaxFogDensity, &s.fogDensity);
     }, kImages},
    {"-fogf", 1, 236, 0, setFogFunction, kImages},
    {"-fps", 1, 237, 0, toolFloat<&S::fps, kToolFpsRange>},
    {"-il", 0, 0, 0, [](S &s, ToolOptionWords &) { s.interlace = 1, s.evenFirst = 1; return true; }, kImages},
    {"-odd", 0, 0, 0, [](S &s, ToolOptionWords &) { s.interlace = 1, s.evenFirst = 0; return true; }, kImages},
    {"-amb", 1, 238, 0, toolInt<&S::ambient, 0, 200>, kImages},
    {"-bri", 1, 239, 0, toolInt<&S::brightness, 0, 200>, kImages},
    {"-contr", 1, 240, 0, toolInt<&S::contrast, 0, 100>, kImages},
    {"-bg", 3, 241, 0, [](S &s, ToolOptionWords &w) { return w.integers(3, 0, 255, s.background); }, kImages},
    {"-sf", 1, 242, 0, toolInt<&S::firstFrame, 0, kToolMaxFrame>},
    {"-ef", 1, 243, 0, toolInt<&S::lastFrame, 0, kToolMaxFrame>},
    {"-ff", 1, 221, 0, [](S &s, ToolOptionWords &w) {
       s.hasFrameList = true;
       return w.text(&s.frameListFile);
     }, kImages},
    // A step below 1 would make every frame, which is not what was asked.
    {"-step", 1, 244, 244, toolInt<&S::step, 1, kToolMaxFrame>},
    {"-alpha", 0, 0, 0, toolSet<&S::alpha, 1>, kImages},
    {"-df", 1, 245, 0, toolText<&S::defaultsFile>},
    {"-w", 0, 0, 0, toolSet<&S::window, 1>, kImages},
    {"-wp", 2, 246, 0, [](S &s, ToolOptionWords &w) {
       s.window = 1;
       // From kRayNoPosition up a coordinate asks for a centred window.
       return w.integer(-kToolMaxSide, kIntHighest, &s.windowX) &&
              w.integer(-kToolMaxSide, kIntHighest, &s.windowY);
     }, kImages},
    {"-nc", 0, 0, 0, toolSet<&S::cullBackFaces, 0>},
    {"-rb", 1, 247, 0, [](S &s, ToolOptionWords &w) {
       return w.integer(0, kMaxReflectionDepth, &s.reflectionDepth);
     }},
    {"-alls", 0, 0, 0, toolSet<&S::allLayers, 1>},
    {"-soft", 0, 0, 0, toolSet<&S::softShadows, 1>},
    {"-sh", 0, 0, 0, toolSet<&S::shadowLights, 1>},
    {"-nt", 0, 0, 0, toolSet<&S::textures, 0>},
    {"-gl", 0, 0, 0, toolSet<&S::shadeMode, 1>, kImages},
    {"-v", 0, 0, 0, toolVerboseSwitch<S>},
    {"-nr", 0, 0, 0, toolNoRunningLineSwitch<S>, kImages},
    {"-time", 0, 0, 0, toolSet<&S::stopwatch, 1>},
    {"-vf", 1, 248, 0, [](S &s, ToolOptionWords &w) {
       s.viewFiles.assign(1, w.next());
       s.viewList = false;
       return true;
     }},
    {"-svf", 1, 249, 0, setViewList},
    {"-lf", 1, 250, 0, toolText<&S::layerFile>},
    {"-rf", 1, 251, 0, toolText<&S::rayFile>},
    {"-x", 1, 252, 0, toolInt<&S::width, 1, kToolMaxSide>},
    {"-y", 1, 253, 0, toolInt<&S::height, 1, kToolMaxSide>},
    {"-bd", 1, 311, 0, toolInt<&S::bitsPerPixel, 1, kMaxBitsPerPixel>, kImages},
    {"-roi", 4, 254, 0, setRegion},
    {"-b", 0, 0, 0, toolSet<&S::binary, 1>, kValues},
    {"-rgb", 0, 0, 0, toolSet<&S::threeValues, 1>, kValues},
};

int parseWords(int argc, char **argv, raySettings &s, rayProgram program) {
  ToolOptionRules rules;
  rules.program = 1u << program;
  const ToolOptionScan<raySettings> scan = toolScanOptions(kOptions, argc, argv, s, rules);
  const int i = scan.at;
  switch (scan.problem) {
    case TOOL_OPTION_NONE:
      break;
    case TOOL_OPTION_UNKNOWN:
      messageSetLastError("qvmsg", 255, argv[i]);
      return 0;
    case TOOL_OPTION_MISSING:
      messageSetLastError("qvmsg", scan.option->missingMessage);
      return 0;
    case TOOL_OPTION_REPEATED:
    case TOOL_OPTION_REFUSED:
      return 0;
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
