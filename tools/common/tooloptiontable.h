// The option table every program reads its command line through: an entry
// names an option, the words of value it takes, how they are read and what
// they set. The scan stops at the first word that does not start with "-"
// (the names that follow are the program's) or at the first problem, which
// it reports for the program to tell in its own words.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "tool.h"
#include "tooloptions.h"

// The value words of one option, read in order. The numbers go through the
// shared readers (tooloptions.h) with the option's word and message.
class ToolOptionWords {
 public:
  ToolOptionWords(int argc, char **argv, int at, int badMessage)
      : argc_(argc), argv_(argv), at_(at), next_(at + 1), badMessage_(badMessage) {}

  const char *option() const { return argv_[at_]; }
  // The next word, or null when none is left (missing() is then true).
  const char *next();
  // The next word without taking it; null at the end.
  const char *peek() const { return next_ < argc_ ? argv_[next_] : nullptr; }
  bool missing() const { return missing_; }
  // Words taken so far.
  int used() const { return next_ - at_ - 1; }

  // false after the reader recorded why (or when the word is missing).
  bool integer(long min, long max, int *out);
  bool integers(int count, long min, long max, int *out);
  bool real(double min, double max, float *out);
  bool reals(int count, double min, double max, float *out);
  bool text(std::string *out);
  // The words up to `end` (taken too) or the last word, in place of `out`'s.
  void wordsUntil(const char *end, std::vector<std::string> *out);

 private:
  int argc_;
  char **argv_;
  int at_, next_;
  int badMessage_;
  bool missing_ = false;
};

template <class Settings>
struct ToolOption {
  const char *word;
  int values;          // words of value that must follow it
  int missingMessage;  // the program's message when they are missing
  int badMessage;      // the readers' message for a refused number (0: names the option)
  bool (*apply)(Settings &settings, ToolOptionWords &words);  // false after recording why
  unsigned only = 0;   // the programs that know it, when several share the table (0: all)
  bool once = false;   // a second one is refused
  bool (*matches)(const char *word) = nullptr;  // other words it answers to
};

enum ToolOptionProblem {
  TOOL_OPTION_NONE,
  TOOL_OPTION_UNKNOWN,   // no entry has the word
  TOOL_OPTION_MISSING,   // the option's value words are missing
  TOOL_OPTION_REPEATED,  // a second one of a once-only option
  TOOL_OPTION_REFUSED,   // its apply refused a value, after recording why
};

template <class Settings>
struct ToolOptionScan {
  ToolOptionProblem problem = TOOL_OPTION_NONE;
  int at = 1;  // the word of the problem, or the first word after the options
  const ToolOption<Settings> *option = nullptr;  // the problem's option
};

struct ToolOptionRules {
  unsigned program = 0;    // which of the table's programs reads it
  bool countFirst = true;  // missing values found before any is read; else as they are read
};

// The entry of the word for the program; exact words before other matches.
template <class Settings, std::size_t N>
const ToolOption<Settings> *toolFindOption(const ToolOption<Settings> (&table)[N], const char *word,
                                           unsigned program = 0) {
  auto known = [program](const ToolOption<Settings> &o) { return !o.only || (o.only & program); };
  for (const ToolOption<Settings> &o : table)
    if (known(o) && std::strcmp(word, o.word) == 0) return &o;
  for (const ToolOption<Settings> &o : table)
    if (known(o) && o.matches && o.matches(word)) return &o;
  return nullptr;
}

// Reads the options from argv[1] on into the settings.
template <class Settings, std::size_t N>
ToolOptionScan<Settings> toolScanOptions(const ToolOption<Settings> (&table)[N], int argc,
                                         char **argv, Settings &settings,
                                         ToolOptionRules rules = {}) {
  ToolOptionScan<Settings> scan;
  bool seen[N] = {};
  int &i = scan.at;
  while (i < argc && argv[i][0] == '-') {
    const ToolOption<Settings> *option = toolFindOption(table, argv[i], rules.program);
    scan.option = option;
    if (!option) return scan.problem = TOOL_OPTION_UNKNOWN, scan;
    if (option->once && seen[option - table]) return scan.problem = TOOL_OPTION_REPEATED, scan;
    seen[option - table] = true;
    if (rules.countFirst && argc - i - 1 < option->values)
      return scan.problem = TOOL_OPTION_MISSING, scan;
    ToolOptionWords words(argc, argv, i, option->badMessage);
    if (!option->apply(settings, words))
      return scan.problem = words.missing() ? TOOL_OPTION_MISSING : TOOL_OPTION_REFUSED, scan;
    i += 1 + (words.used() > option->values ? words.used() : option->values);
  }
  scan.option = nullptr;
  return scan;
}

// Appliers for the common entries: a field set to a value, or read as a
// number within a range, or as the word itself.
template <class Member>
struct ToolMemberOf;
template <class Settings, class Type>
struct ToolMemberOf<Type Settings::*> {
  using settings = Settings;
};
template <auto Field>
using ToolSettingsOf = typename ToolMemberOf<decltype(Field)>::settings;

template <auto Field, auto Value>
bool toolSet(ToolSettingsOf<Field> &s, ToolOptionWords &) {
  s.*Field = Value;
  return true;
}
template <auto Field, long Min, long Max>
bool toolInt(ToolSettingsOf<Field> &s, ToolOptionWords &w) {
  return w.integer(Min, Max, &(s.*Field));
}
template <auto Field, const ToolRealRange &Range>
bool toolFloat(ToolSettingsOf<Field> &s, ToolOptionWords &w) {
  return w.real(Range.min, Range.max, &(s.*Field));
}
template <auto Field>
bool toolText(ToolSettingsOf<Field> &s, ToolOptionWords &w) {
  return w.text(&(s.*Field));
}
// "-v" and "-nr": the shared switches.
template <class Settings>
bool toolVerboseSwitch(Settings &, ToolOptionWords &) {
  toolSetVerbose(1);
  return true;
}
template <class Settings>
bool toolNoRunningLineSwitch(Settings &, ToolOptionWords &) {
  toolSetNoRunningLine(1);
  return true;
}
