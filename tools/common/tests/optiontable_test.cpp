// The shared option table: what a scan sets, where it stops and which
// problem it reports, for tables read with missing values found first and
// as they are read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvmessage.h"
#include "tooloptiontable.h"

namespace {

// Target of the scans below. The defaults differ from the values the tests set, so a field that
// still holds its default shows that no entry wrote to it.
struct Settings {
  int flag = 0;
  int count = 5;
  float scale = 1.0f;
  int colour[3] = {0, 0, 0};
  std::string name;
  std::vector<std::string> list;
  int verbosity = 0;
};
using S = Settings;

// Program marks: -only1 carries kFirst, so a scan run as kSecond must find it unknown, while one
// run as kFirst takes it.
constexpr unsigned kFirst = 1, kSecond = 2;
constexpr ToolRealRange kScaleRange = {0.5, 2.0};

// rfind with position 0 can match only at the start of the word, so "-loud" and "-loudest" pass
// and "x-loud" does not.
bool isLoudWord(const char *word) { return std::string(word).rfind("-loud", 0) == 0; }

// The second column is the number of words an option needs, the third its missingMessage. The
// numbers 11 to 15 are all different, so the cases can tell by them which entry a scan reports.
const ToolOption<S> kTable[] = {
    {"-f", 0, 0, 0, toolSet<&S::flag, 1>},
    {"-n", 1, 11, 0, toolInt<&S::count, 1, 10>},
    {"-s", 1, 12, 0, toolFloat<&S::scale, kScaleRange>},
    {"-c", 3, 13, 0, [](S &s, ToolOptionWords &w) { return w.integers(3, 0, 255, s.colour); }},
    {"-o", 1, 14, 0, toolText<&S::name>, 0, true},
    {"-list", 1, 15, 0, [](S &s, ToolOptionWords &w) {
       // The end word is used up but not stored: "-list a b -end in" leaves the scan at "in",
       // index 5. Without "-end" the list takes every word left.
       w.wordsUntil("-end", &s.list);
       return true;
     }},
    {"-only1", 0, 0, 0, toolSet<&S::flag, 2>, kFirst},
    {"-loud", 0, 0, 0, [](S &s, ToolOptionWords &w) {
       // Takes the length of the word as typed, not of the entry's name: "-loud" gives 5 - 4 = 1,
       // "-loudest" gives 8 - 4 = 4.
       s.verbosity = static_cast<int>(std::string(w.option()).size()) - 4;
       return true;
     }, 0, false, isLoudWord},
};

struct Case {
  const char *name;
  std::vector<std::string> words;  // after the program name
  bool countFirst;
  unsigned program;
  ToolOptionProblem problem;
  // An index into argv, where the program name is 0. For a problem it is the option's own place,
  // not that of its bad value; otherwise it is the first name, or the word count if none is left.
  int at;               // where the scan stopped
  int missingMessage;   // of the problem's option; -1: no option
};

TEST(ToolOptionTable, ScanStopsAtTheFirstProblem) {
  // The "-c 1 x" pair shows what countFirst changes: -c needs three words and has two, so counting
  // first reports a missing value, while reading in order meets "x" first and refuses it.
  const Case cases[] = {
      {"names follow the options", {"-f", "-n", "3", "in", "out"}, true, 0, TOOL_OPTION_NONE, 4, -1},
      {"no options at all", {"in"}, true, 0, TOOL_OPTION_NONE, 1, -1},
      {"unknown word", {"-f", "-x", "in"}, true, 0, TOOL_OPTION_UNKNOWN, 2, -1},
      {"a lone dash is an option", {"-", "in"}, true, 0, TOOL_OPTION_UNKNOWN, 1, -1},
      {"missing value", {"-n"}, true, 0, TOOL_OPTION_MISSING, 1, 11},
      {"missing values, counted first", {"-c", "1", "x"}, true, 0, TOOL_OPTION_MISSING, 1, 13},
      {"bad word before the missing one, read in order", {"-c", "1", "x"}, false, 0,
       TOOL_OPTION_REFUSED, 1, 13},
      {"missing value, read in order", {"-c", "1", "2"}, false, 0, TOOL_OPTION_MISSING, 1, 13},
      {"value out of range", {"-n", "11", "in"}, true, 0, TOOL_OPTION_REFUSED, 1, 11},
      {"decimal out of range", {"-s", "3", "in"}, true, 0, TOOL_OPTION_REFUSED, 1, 12},
      {"not a number", {"-n", "3x", "in"}, true, 0, TOOL_OPTION_REFUSED, 1, 11},
      {"repeated once-only option", {"-o", "a", "-o", "b"}, true, 0, TOOL_OPTION_REPEATED, 3, 14},
      {"repeated option, later wins", {"-n", "2", "-n", "4", "in"}, true, 0, TOOL_OPTION_NONE, 5, -1},
      {"list up to its end word", {"-list", "a", "b", "-end", "in"}, true, 0, TOOL_OPTION_NONE, 5, -1},
      {"list up to the end", {"-list", "a", "b"}, true, 0, TOOL_OPTION_NONE, 4, -1},
      {"list needs a word", {"-list"}, true, 0, TOOL_OPTION_MISSING, 1, 15},
      {"another program's option", {"-only1", "in"}, true, kSecond, TOOL_OPTION_UNKNOWN, 1, -1},
      {"the program's own option", {"-only1", "in"}, true, kFirst, TOOL_OPTION_NONE, 2, -1},
      {"other words an entry answers to", {"-loudest", "in"}, true, 0, TOOL_OPTION_NONE, 2, -1},
  };
  for (const Case &c : cases) {
    std::vector<std::string> words = {"prog"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<char *> argv;
    // argv points into the strings' own buffers, so words must be complete before this loop and
    // stay unchanged until the scan is done.
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    Settings settings;
    ToolOptionRules rules;
    rules.countFirst = c.countFirst;
    rules.program = c.program;
    // A refused case leaves its error pending, which would make the messageHasError check fail for
    // a following case that expects none.
    messageClearError();
    const ToolOptionScan<S> scan =
        toolScanOptions(kTable, static_cast<int>(words.size()), argv.data(), settings, rules);
    EXPECT_EQ(scan.problem, c.problem) << c.name;
    EXPECT_EQ(scan.at, c.at) << c.name;
    // The scan has no option to report after an unknown word or a full success, hence the -1.
    EXPECT_EQ(scan.option ? scan.option->missingMessage : -1, c.missingMessage) << c.name;
    // Only a refused value leaves the reader's reason pending.
    EXPECT_EQ(messageHasError() != 0, c.problem == TOOL_OPTION_REFUSED) << c.name;
  }
}

// One command line goes through every entry except -only1, which writes to the same flag as -f.
TEST(ToolOptionTable, ScanSetsWhatTheEntriesSay) {
  std::vector<std::string> words = {"prog", "-f",    "-n",   "7",     "-s",      "1.5", "-c",
                                    "1",    "2",     "255",  "-o",    "pic",     "-list", "a",
                                    "b",    "-end",  "-loudest", "in"};
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  Settings s;
  // No closing null is added to argv here, so its size is the word count itself.
  const ToolOptionScan<S> scan = toolScanOptions(kTable, static_cast<int>(argv.size()), argv.data(), s);
  ASSERT_EQ(scan.problem, TOOL_OPTION_NONE);
  EXPECT_STREQ(argv[scan.at], "in");
  EXPECT_EQ(s.flag, 1);
  EXPECT_EQ(s.count, 7);
  EXPECT_EQ(s.scale, 1.5f);
  EXPECT_EQ(s.colour[0], 1);
  EXPECT_EQ(s.colour[1], 2);
  // 255 is the upper limit given to integers(), so this also shows that the range includes its
  // end.
  EXPECT_EQ(s.colour[2], 255);
  EXPECT_EQ(s.name, "pic");
  EXPECT_EQ(s.list, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.verbosity, 4);
}

// 0 lies just below the range 1 to 10 of -n. The count must still be its default 5, so a refused
// value may not be stored first.
TEST(ToolOptionTable, RefusedNumberNamesTheOptionAndKeepsTheSetting) {
  std::vector<std::string> words = {"prog", "-n", "0", "in"};
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  Settings s;
  messageClearError();
  const ToolOptionScan<S> scan = toolScanOptions(kTable, 4, argv.data(), s);
  EXPECT_EQ(scan.problem, TOOL_OPTION_REFUSED);
  EXPECT_EQ(s.count, 5);
  EXPECT_NE(std::string(messageGetLastError()).find("-n"), std::string::npos);
  // Leaves no pending error behind for tests that run later in the same process.
  messageClearError();
}

}  // namespace
