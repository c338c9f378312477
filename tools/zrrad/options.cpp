// The option table: each entry names an option, whether it takes the next
// word as its value, and how it changes the settings.
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "qvmessage.h"
#include "tool.h"

namespace {

constexpr int kNever = 2147483647;

int readInteger(const char *word) {
  int value = 0;
  return std::sscanf(word, "%d", &value) == 1 ? value : 0;
}

// Minutes read with "%f", kept as whole seconds.
int readMinutesAsSeconds(const char *word) {
  float minutes = 0.0f;
  if (std::sscanf(word, "%f", &minutes) != 1) return 0;
  double seconds = static_cast<double>(minutes) * 60.0;
  if (!(seconds >= 0.0)) return -1;  // negative, or not a number
  return seconds >= kNever ? kNever : static_cast<int>(seconds);
}

int atLeastOneElseNever(int value) { return value < 1 ? kNever : value; }
int atLeastOneElseZero(int value) { return value < 1 ? 0 : value; }

struct VisibilityWord {
  const char *word;
  int mode;
};
constexpr VisibilityWord kVisibilityWords[] = {{"all", 0}, {"direct", 1}, {"none", 2}};

void setVisibility(radSettings &s, const char *word) {
  for (const VisibilityWord &v : kVisibilityWords)
    if (std::strcmp(word, v.word) == 0) {
      s.visibilityMode = v.mode;
      return;
    }
  messageTell("qvmsg", MSG_WARNING, 105, word);
  radUsage();
  s.visibilityMode = 0;
}

struct Option {
  const char *name;
  bool takesValue;
  void (*apply)(radSettings &s, const char *value);
};

const Option kOptions[] = {
    {"-ac", false, [](radSettings &s, const char *) { s.changesRequest = 1; }},
    {"-nac", false, [](radSettings &s, const char *) { s.changesRequest = 0; }},
    {"-cp", true, [](radSettings &s, const char *v) { s.checkpointSteps = atLeastOneElseNever(readInteger(v)); }},
    {"-cpt", true, [](radSettings &s, const char *v) { s.checkpointSeconds = atLeastOneElseNever(readMinutesAsSeconds(v)); }},
    {"-r", false, [](radSettings &s, const char *) { s.reset = 1; }},
    {"-do", false, [](radSettings &s, const char *) { s.directOnly = 1; }},
    {"-sh", true, setVisibility},
    {"-term", true, [](radSettings &s, const char *v) { s.stepLimit = atLeastOneElseZero(readInteger(v)); }},
    {"-termt", true, [](radSettings &s, const char *v) { s.timeLimitSeconds = atLeastOneElseZero(readMinutesAsSeconds(v)); }},
    {"-termp", true, [](radSettings &s, const char *v) {
       float percent = 100.0f;
       std::sscanf(v, "%f", &percent);
       float fraction = percent * 0.01f;
       s.shootFraction = fraction > 1.0f ? 1.0f : (fraction > 0.0f ? fraction : 0.0f);
     }},
    {"-df", true, [](radSettings &s, const char *v) { s.defaultsFile = v; }},
    {"-lf", true, [](radSettings &s, const char *v) { s.layerFile = v; }},
    {"-q", false, [](radSettings &s, const char *) { s.reportStatistics = 1; }},
    {"-pm", false, [](radSettings &s, const char *) { s.boundedSubdivision = 1; }},
    {"-nopm", false, [](radSettings &s, const char *) { s.boundedSubdivision = 0; }},
    {"-o", true, [](radSettings &s, const char *v) { s.outputName = v; }},
    {"-v", false, [](radSettings &, const char *) { toolSetVerbose(1); }},
    {"-nr", false, [](radSettings &, const char *) { toolSetNoRunningLine(1); }},
    {"-i", false, [](radSettings &s, const char *) { s.askOverwrite = 1; }},
    {"-time", false, [](radSettings &s, const char *) { s.stopwatch = 1; }},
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
    option->apply(*settings, value);
  }
  errno = 0;
  if (i >= argc) {
    messageSetLastError("qvmsg", 37);
    return RAD_OPTIONS_BAD;
  }
  settings->input = argv[i];
  if (i + 1 < argc) {
    messageSetLastError("qvmsg", 76, argv[i + 1]);
    return RAD_OPTIONS_BAD;
  }
  return RAD_OPTIONS_OK;
}

void radUsage(void) {
  messageTell("qvmsg", MSG_INFO, 89, toolProgramName());
  for (int number : kUsageLines) messageTell("qvmsg", MSG_INFO, number);
}
