// The option table of zrvrml: each entry names an option, its value word,
// whether it may be given once only, and what it sets.
#include "options.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "geommat.h"
#include "qvmessage.h"
#include "tool.h"
#include "tooloptions.h"
#include "tooloptiontable.h"
#include "units.h"
#include "vrmllists.h"
#include "vrmlwriter.h"

namespace {

constexpr const char *kDefaultAxes = "x-zy";
constexpr int kUnitOrder[] = {1, 2, 3, 11, 5, 4, 12};

// Levels beyond the mesh's deepest keep every level; a scale is a float.
constexpr long kMaxMinLod = 2147483647;
constexpr double kLargestScale = 3.4e38;

bool tell(int number, const char *word) {
  messageTell("qvmsg", MSG_ERROR, number, toolProgramName(), word);
  return false;
}

// A number refused by the shared reader: its text names the option.
bool tellRefusedNumber() {
  messageTell("qvmsg", MSG_ERROR, 308, toolProgramName(), messageGetLastError());
  messageClearError();
  return false;
}

using Option = ToolOption<vrmlToolSettings>;
using S = vrmlToolSettings;

// "-v" and "-vv...": one more for every letter v.
bool isVerbosityWord(const char *word) {
  if (std::strncmp(word, "-v", 2) != 0) return false;
  for (const char *p = word + 1; *p; ++p)
    if (*p != 'v') return false;
  return true;
}

// Any other word beginning "-i" asks before overwriting.
bool isAskWord(const char *word) { return std::strncmp(word, "-i", 2) == 0; }

// A refused value is told at once, naming the program and the word.
const Option kOptions[] = {
    {"-a", 0, 0, 0, toolSet<&S::activeLayersOnly, 1>, 0, true},
    {"-bf", 1, 0, 0, [](S &s, ToolOptionWords &w) {
       const char *v = w.next();
       return vrmlToolParseLodBreaks(v, &s.lodBreaks) ? true : tell(21173, v);
     }, 0, true},
    {"-c", 0, 0, 0, toolSet<&S::compact, 0>},
    {"-iw", 0, 0, 0, toolSet<&S::inlineFiles, 0>},
    {"-ldc", 1, 0, 0, [](S &s, ToolOptionWords &w) {
       const char *v = w.next();
       if (vrmlToolParseTransitions(v, &s.transitions)) return true;
       if (!messageHasError()) return tell(21174, v);
       // A distance that is no number in range: which, and the range.
       messageTell("qvmsg", MSG_ERROR, 27567, toolProgramName(), v, messageGetLastError());
       messageClearError();
       return false;
     }, 0, true},
    {"-ml", 1, 0, 0, [](S &s, ToolOptionWords &w) {
       return w.integer(0, kMaxMinLod, &s.minLod) ? true : tellRefusedNumber();
     }},
    {"-nt", 0, 0, 0, toolSet<&S::textures, 0>, 0, true},
    {"-o", 1, 0, 0, toolText<&S::output>, 0, true},
    {"-s", 1, 0, 0, [](S &s, ToolOptionWords &w) {
       const char *v = w.peek();
       if (!w.real(-kLargestScale, kLargestScale, &s.scale)) return tellRefusedNumber();
       return s.scale != 0.0f ? true : tell(358, v);
     }, 0, true},
    {"-t", 1, 0, 0, [](S &s, ToolOptionWords &w) {
       const char *v = w.next();
       return geomMat4FromAxes(v, &s.axes, 0) ? true : tell(359, v);
     }, 0, true},
    {"-tem", 0, 0, 0, toolSet<&S::embedTextures, 1>},
    {"-u", 1, 0, 0, [](S &s, ToolOptionWords &w) {
       const char *v = w.next();
       s.unitCode = vrmlToolParseUnits(v);
       return s.unitCode ? true : tell(360, v);
     }, 0, true},
    {"-url", 1, 0, 0, [](S &s, ToolOptionWords &w) {
       s.urlGiven = true;
       return w.text(&s.urlBase);
     }, 0, true},
    {"-v", 0, 0, 0, [](S &s, ToolOptionWords &w) {
       s.verbosity += static_cast<int>(std::strlen(w.option())) - 1;
       return true;
     }, 0, false, isVerbosityWord},
    {"-i", 0, 0, 0, toolSet<&S::askOverwrite, 1>, 0, false, isAskWord},
};

constexpr int kUsageLines[] = {35,  338, 339, 340, 341, 342, 343, 344, 345, 346, 347,
                               348, 349, 350, 351, 352, 353, 354, 355, 356, 21153, 357};

}  // namespace

int vrmlToolParseUnits(const char *word) {
  for (int code : kUnitOrder) {
    const char *name = solUnitsLengthName(code);
    if (name && strcasecmp(word, name) == 0) return code;
    const char *abbreviation = solUnitsLengthAbbrev(code);
    if (abbreviation && strcasecmp(word, abbreviation) == 0) return code;
  }
  return 0;
}

bool vrmlToolParseLodBreaks(const char *text, std::vector<int> *breaks) {
  std::vector<int> values;
  if (!vrmlReadSplitCounts(text, &values)) return false;
  // A cell split fewer than once is no split.
  for (int v : values)
    if (v < 1) return false;
  values.push_back(2);
  *breaks = std::move(values);
  return true;
}

bool vrmlToolParseTransitions(const char *text, std::vector<float> *distances) {
  std::vector<std::string> items;
  if (!vrmlSplitList(text, &items)) return false;
  // The range of a level-of-detail node: distances ahead of the viewer, nearest first.
  std::vector<float> values;
  float previous = 0.0f;
  for (const std::string &item : items) {
    float distance = 0.0f;
    if (!toolReadFloatAsFloat("-ldc", 0, item.c_str(), 0.0, kLargestScale, &distance)) {
      char largest[32];
      std::snprintf(largest, sizeof largest, "%g", kLargestScale);
      errno = 0;
      messageSetLastError("qvmsg", 27002, item.c_str(), "0", largest);
      return false;
    }
    if (!(distance > previous)) return false;
    values.push_back(distance);
    previous = distance;
  }
  *distances = std::move(values);
  return true;
}

bool vrmlToolParseOptions(int argc, char **argv, vrmlToolSettings *settings) {
  geomMat4FromAxes(kDefaultAxes, &settings->axes, 0);
  const ToolOptionScan<vrmlToolSettings> scan = toolScanOptions(kOptions, argc, argv, *settings);
  int i = scan.at;
  switch (scan.problem) {
    case TOOL_OPTION_NONE:
      break;
    case TOOL_OPTION_UNKNOWN:
      toolTellUnknownOption(argv[i]);
      return false;
    case TOOL_OPTION_REPEATED:
      return tell(21171, argv[i]);
    case TOOL_OPTION_MISSING:
      return tell(21172, argv[i]);
    case TOOL_OPTION_REFUSED:
      return false;
  }
  if (i < argc) settings->input = argv[i++];
  // A second file name, or an option after the file.
  if (i < argc) {
    messageTell("qvmsg", MSG_ERROR, 21175, toolProgramName(), argv[i], settings->input.c_str());
    return false;
  }
  if (settings->input.empty()) {
    messageTell("qvmsg", MSG_ERROR, 361, toolProgramName());
    return false;
  }
  if (settings->output.empty()) {
    messageTell("qvmsg", MSG_ERROR, 362, toolProgramName());
    return false;
  }
  return true;
}

void vrmlToolApplySettings(vrmlWriter *w, const vrmlToolSettings &s) {
  vrmlWriterChoices c{};
  c.compact = s.compact;
  c.inlineFiles = s.inlineFiles;
  c.embedTextures = s.embedTextures;
  c.textures = s.textures;
  c.activeLayersOnly = s.activeLayersOnly;
  c.lodBreakCount = static_cast<int>(s.lodBreaks.size());
  c.lodBreaks = s.lodBreaks.data();
  c.minLod = s.minLod;
  // No distance given: no versions.
  c.transitionCount = static_cast<int>(s.transitions.size()) + (s.transitions.empty() ? 0 : 1);
  c.transitions = s.transitions.data();
  c.scale = s.scale;
  c.axes = &s.axes;
  c.unitCode = s.unitCode;
  c.verbosity = s.verbosity;
  c.browser = nullptr;
  vrmlWriterConfigure(w, &c);
}

void vrmlToolUsage(void) {
  messageTell("qvmsg", MSG_INFO, 374, toolProgramName());
  for (int number : kUsageLines) messageTell("qvmsg", MSG_INFO, number);
}
