// zrrad's option table: each entry names an option, its value words and
// how it changes the settings.
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "qvmessage.h"
#include "tool.h"
#include "tooloptiontable.h"
#include "tooloptions.h"

namespace {

constexpr int kNever = 2147483647;

// Whole numbers of steps; 0 keeps its meaning of the option (no step, or never).
bool readSteps(const char *option, const char *word, int *out) {
  return toolReadInt(option, 0, word, 0, kNever, out) != 0;
}

// Minutes, kept as whole seconds.
bool readMinutesAsSeconds(const char *option, const char *word, int *out) {
  double minutes = 0.0;
  if (!toolReadFloat(option, 0, word, 0.0, kNever / 60.0, &minutes)) return false;
  *out = static_cast<int>(minutes * 60.0);
  return true;
}

int atLeastOneElseNever(int value) { return value < 1 ? kNever : value; }

struct VisibilityWord {
  const char *word;
  int mode;
};
constexpr VisibilityWord kVisibilityWords[] = {{"all", 0}, {"direct", 1}, {"none", 2}};

bool setVisibility(radSettings &s, const char *word) {
  for (const VisibilityWord &v : kVisibilityWords)
    if (std::strcmp(word, v.word) == 0) {
      s.visibilityMode = v.mode;
      return true;
    }
  errno = 0;
  messageSetLastError("qvmsg", 27007, word);
  return false;
}

using Option = ToolOption<radSettings>;
using S = radSettings;

// Missing values are one message for every option (581), told with its word.
const Option kOptions[] = {
    {"-ac", 0, 0, 0, toolSet<&S::changesRequest, 1>},
    {"-nac", 0, 0, 0, toolSet<&S::changesRequest, 0>},
    {"-cp", 1, 0, 0, [](S &s, ToolOptionWords &w) {
       if (!readSteps("-cp", w.next(), &s.checkpointSteps)) return false;
       s.checkpointSteps = atLeastOneElseNever(s.checkpointSteps);
       return true;
     }},
    {"-cpt", 1, 0, 0, [](S &s, ToolOptionWords &w) {
       if (!readMinutesAsSeconds("-cpt", w.next(), &s.checkpointSeconds)) return false;
       s.checkpointSeconds = atLeastOneElseNever(s.checkpointSeconds);
       return true;
     }},
    {"-r", 0, 0, 0, toolSet<&S::reset, 1>},
    {"-do", 0, 0, 0, toolSet<&S::directOnly, 1>},
    {"-sh", 1, 0, 0, [](S &s, ToolOptionWords &w) { return setVisibility(s, w.next()); }},
    {"-term", 1, 0, 0, [](S &s, ToolOptionWords &w) { return readSteps("-term", w.next(), &s.stepLimit); }},
    {"-termt", 1, 0, 0, [](S &s, ToolOptionWords &w) {
       return readMinutesAsSeconds("-termt", w.next(), &s.timeLimitSeconds);
     }},
    {"-termp", 1, 0, 0, [](S &s, ToolOptionWords &w) {
       double percent = 100.0;
       if (!toolReadFloat("-termp", 0, w.next(), 0.0, 100.0, &percent)) return false;
       s.shootFraction = static_cast<float>(percent * 0.01);
       return true;
     }},
    {"-df", 1, 0, 0, toolText<&S::defaultsFile>},
    {"-lf", 1, 0, 0, toolText<&S::layerFile>},
    {"-q", 0, 0, 0, toolSet<&S::reportStatistics, 1>},
    {"-pm", 0, 0, 0, toolSet<&S::boundedSubdivision, 1>},
    {"-nopm", 0, 0, 0, toolSet<&S::boundedSubdivision, 0>},
    {"-o", 1, 0, 0, toolText<&S::outputName>},
    {"-v", 0, 0, 0, toolVerboseSwitch<S>},
    {"-nr", 0, 0, 0, toolNoRunningLineSwitch<S>},
    {"-i", 0, 0, 0, toolSet<&S::askOverwrite, 1>},
    {"-time", 0, 0, 0, toolSet<&S::stopwatch, 1>},
};

// The usage lines, in the order they are printed after message 89.
constexpr int kUsageLines[] = {35, 90, 91, 92, 93, 94, 312, 112, 95, 96, 580,
                               97, 98, 99, 100, 101, 102, 579, 103, 113, 104};

}  // namespace

radParseResult radParseOptions(int argc, char **argv, radSettings *settings) {
  const ToolOptionScan<radSettings> scan = toolScanOptions(kOptions, argc, argv, *settings);
  const int i = scan.at;
  switch (scan.problem) {
    case TOOL_OPTION_NONE:
      break;
    case TOOL_OPTION_UNKNOWN: {
      // In the words of every program's option errors.
      toolTellUnknownOption(argv[i]);
      return RAD_OPTIONS_UNKNOWN;
    }
    case TOOL_OPTION_MISSING:
      errno = 0;  // not a system error: no system text follows
      messageSetLastError("qvmsg", 581, argv[i]);
      return RAD_OPTIONS_BAD;
    case TOOL_OPTION_REPEATED:
    case TOOL_OPTION_REFUSED:
      return RAD_OPTIONS_BAD;
  }
  errno = 0;
  if (i >= argc) {
    messageSetLastError("qvmsg", 37, argv[argc - 1]);
    return RAD_OPTIONS_BAD;
  }
  settings->input = argv[i];
  if (i + 1 < argc) {
    // A second input, an option after the input ("room.zm -term 2"), or
    // one that lost its value there ("room.zm -o").
    messageSetLastError("qvmsg", 76, argv[i + 1], argv[i]);
    return RAD_OPTIONS_BAD;
  }
  return RAD_OPTIONS_OK;
}

void radUsage(void) {
  messageTell("qvmsg", MSG_INFO, 89, toolProgramName());
  for (int number : kUsageLines) messageTell("qvmsg", MSG_INFO, number);
}
