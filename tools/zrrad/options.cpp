// The option table: each entry names an option, whether it takes the next
// word as its value, and how it changes the settings.
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "qvmessage.h"
#include "tool.h"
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

struct Option {
  const char *name;
  bool takesValue;
  bool (*apply)(radSettings &s, const char *value);  // false after recording an error
};

const Option kOptions[] = {
    {"-ac", false, [](radSettings &s, const char *) { s.changesRequest = 1; return true; }},
    {"-nac", false, [](radSettings &s, const char *) { s.changesRequest = 0; return true; }},
    {"-cp", true, [](radSettings &s, const char *v) {
       if (!readSteps("-cp", v, &s.checkpointSteps)) return false;
       s.checkpointSteps = atLeastOneElseNever(s.checkpointSteps);
       return true;
     }},
    {"-cpt", true, [](radSettings &s, const char *v) {
       if (!readMinutesAsSeconds("-cpt", v, &s.checkpointSeconds)) return false;
       s.checkpointSeconds = atLeastOneElseNever(s.checkpointSeconds);
       return true;
     }},
    {"-r", false, [](radSettings &s, const char *) { s.reset = 1; return true; }},
    {"-do", false, [](radSettings &s, const char *) { s.directOnly = 1; return true; }},
    {"-sh", true, setVisibility},
    {"-term", true, [](radSettings &s, const char *v) { return readSteps("-term", v, &s.stepLimit); }},
    {"-termt", true, [](radSettings &s, const char *v) {
       return readMinutesAsSeconds("-termt", v, &s.timeLimitSeconds);
     }},
    {"-termp", true, [](radSettings &s, const char *v) {
       double percent = 100.0;
       if (!toolReadFloat("-termp", 0, v, 0.0, 100.0, &percent)) return false;
       s.shootFraction = static_cast<float>(percent * 0.01);
       return true;
     }},
    {"-df", true, [](radSettings &s, const char *v) { s.defaultsFile = v; return true; }},
    {"-lf", true, [](radSettings &s, const char *v) { s.layerFile = v; return true; }},
    {"-q", false, [](radSettings &s, const char *) { s.reportStatistics = 1; return true; }},
    {"-pm", false, [](radSettings &s, const char *) { s.boundedSubdivision = 1; return true; }},
    {"-nopm", false, [](radSettings &s, const char *) { s.boundedSubdivision = 0; return true; }},
    {"-o", true, [](radSettings &s, const char *v) { s.outputName = v; return true; }},
    {"-v", false, [](radSettings &, const char *) { toolSetVerbose(1); return true; }},
    {"-nr", false, [](radSettings &, const char *) { toolSetNoRunningLine(1); return true; }},
    {"-i", false, [](radSettings &s, const char *) { s.askOverwrite = 1; return true; }},
    {"-time", false, [](radSettings &s, const char *) { s.stopwatch = 1; return true; }},
};

const Option *findOption(const char *word) {
  for (const Option &o : kOptions)
    if (std::strcmp(word, o.name) == 0) return &o;
  return nullptr;
}

// The usage lines, in the order they are printed after message 89.
constexpr int kUsageLines[] = {35, 90, 91, 92, 93, 94, 312, 112, 95, 96, 580,
                               97, 98, 99, 100, 101, 102, 579, 103, 113, 104};

}  // namespace

radParseResult radParseOptions(int argc, char **argv, radSettings *settings) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const Option *option = findOption(argv[i]);
    if (!option) {
      messageTell("qvmsg", MSG_ERROR, 36, argv[i]);
      return RAD_OPTIONS_UNKNOWN;
    }
    const char *value = nullptr;
    if (option->takesValue) {
      if (i + 1 >= argc) {
        errno = 0;  // not a system error: no system text follows
        messageSetLastError("qvmsg", 581, argv[i]);
        return RAD_OPTIONS_BAD;
      }
      value = argv[++i];
    }
    if (!option->apply(*settings, value)) return RAD_OPTIONS_BAD;
  }
  errno = 0;
  if (i >= argc) {
    messageSetLastError("qvmsg", 37);
    return RAD_OPTIONS_BAD;
  }
  settings->input = argv[i];
  if (i + 1 < argc) {
    // "room.zm -o": an option that lost its value, not a second input.
    const Option *late = findOption(argv[i + 1]);
    if (late && late->takesValue && i + 2 >= argc) {
      messageSetLastError("qvmsg", 27005, argv[i + 1]);
      return RAD_OPTIONS_BAD;
    }
    messageSetLastError("qvmsg", 76, argv[i + 1]);
    return RAD_OPTIONS_BAD;
  }
  return RAD_OPTIONS_OK;
}

void radUsage(void) {
  messageTell("qvmsg", MSG_INFO, 89, toolProgramName());
  for (int number : kUsageLines) messageTell("qvmsg", MSG_INFO, number);
}
