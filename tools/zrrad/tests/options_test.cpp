// zrrad's option table: values, their limits and the parse results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"
#include "qvmessage.h"
#include "tool.h"

namespace {
namespace options_test {

// Feeds command lines to radParseOptions and checks three things: the returned result, the fields
// set in radSettings and the message left behind. The tests go through parse, which clears the
// last error first, so a message found afterwards belongs to that call. Table cases start from a
// fresh radSettings, so no value carries over from one row to the next. The flags behind -v and
// -nr live outside radSettings and outlast a parse.
constexpr int kNever = 2147483647;

// Takes the words by value because argv needs writable characters; the pointers last only until
// the return.
radParseResult parse(std::vector<std::string> words, radSettings &settings) {
  words.insert(words.begin(), "zrrad");
  std::vector<char *> argv;
  // The pointers are taken after the insert above, which may move the strings, and by reference,
  // so they point into words itself.
  for (std::string &w : words) argv.push_back(w.data());
  messageClearError();
  return radParseOptions(static_cast<int>(argv.size()), argv.data(), &settings);
}

TEST(ZrradOptions, ValuesAndTheirLimits) {
  struct Case {
    std::vector<std::string> words;
    int radSettings::*field;
    int expected;
  };
  // Times are given in minutes and kept as whole seconds: 2.5 * 60 = 150. A -termt of 0.001 is
  // 0.06 s and becomes 0, while a checkpoint interval that comes to 0 becomes kNever.
  const Case cases[] = {
      {{"-cp", "5"}, &radSettings::checkpointSteps, 5},
      {{"-cp", "0"}, &radSettings::checkpointSteps, kNever},
      {{"-cpt", "2.5"}, &radSettings::checkpointSeconds, 150},
      {{"-cpt", "0.01"}, &radSettings::checkpointSeconds, kNever},  // 0.6 s: below 1 s
      {{"-term", "12"}, &radSettings::stepLimit, 12},
      {{"-term", "0"}, &radSettings::stepLimit, 0},
      {{"-termt", "0.5"}, &radSettings::timeLimitSeconds, 30},
      {{"-termt", "0.001"}, &radSettings::timeLimitSeconds, 0},
      {{"-sh", "direct"}, &radSettings::visibilityMode, 1},
      {{"-sh", "none"}, &radSettings::visibilityMode, 2},
      {{"-ac"}, &radSettings::changesRequest, 1},
      {{"-nac"}, &radSettings::changesRequest, 0},
      {{"-pm"}, &radSettings::boundedSubdivision, 1},
      {{"-nopm"}, &radSettings::boundedSubdivision, 0},
      {{"-r", "-do"}, &radSettings::directOnly, 1},
      {{"-i", "-q", "-time"}, &radSettings::askOverwrite, 1},
  };
  for (const Case &c : cases) {
    radSettings settings;
    std::vector<std::string> words = c.words;
    // The input name goes last: an option after it is refused, as ResultsAndErrors checks.
    words.push_back("room.zm");
    EXPECT_EQ(parse(words, settings), RAD_OPTIONS_OK) << c.words[0];
    EXPECT_EQ(settings.*c.field, c.expected) << c.words[0] << " " << c.words.back();
    EXPECT_EQ(settings.input, "room.zm");
  }
}

TEST(ZrradOptions, ShootPercentage) {
  struct Case { const char *percent; float fraction; };
  // Both ends of the range, 0 and 100, are valid.
  const Case cases[] = {{"100", 1.0f}, {"0", 0.0f}, {"99", 0.99f}, {"12.5", 0.125f}};
  for (const Case &c : cases) {
    radSettings settings;
    ASSERT_EQ(parse({"-termp", c.percent, "room.zm"}, settings), RAD_OPTIONS_OK);
    EXPECT_FLOAT_EQ(settings.shootFraction, c.fraction) << c.percent;
  }
}

// A number option given a word, or a value outside its range, is refused:
// a word read as 0 would run no step and still write a solution.
TEST(ZrradOptions, ValuesThatAreNotValuesAreRefused) {
  // "12x" starts like a number, "nan" compares false with both limits, and 1e12 minutes is 6e13
  // seconds, too many for an int.
  const std::vector<std::vector<std::string>> cases = {
      {"-term", "abc"}, {"-term", "-1"},  {"-term", "12x"},  {"-termt", "nan"},
      {"-termt", "-2"}, {"-termp", "abc"}, {"-termp", "150"}, {"-termp", "-5"},
      {"-cp", "-3"},    {"-cp", "five"},  {"-cpt", "1e12"},  {"-sh", "bogus"},
  };
  for (const std::vector<std::string> &words : cases) {
    radSettings settings;
    std::vector<std::string> all = words;
    all.push_back("room.zm");
    messageClearError();
    EXPECT_EQ(parse(all, settings), RAD_OPTIONS_BAD) << words[0] << " " << words[1];
    // The message must quote the refused value.
    EXPECT_NE(std::string(messageGetLastError()).find(words[1]), std::string::npos)
        << words[0] << " " << words[1] << ": " << messageGetLastError();
  }
}

TEST(ZrradOptions, ResultsAndErrors) {
  struct Case { std::vector<std::string> words; radParseResult result; bool pending; };
  // A bad command line leaves a message, an unknown option does not.
  const Case cases[] = {
      {{"-o", "out", "-df", "a.df", "-lf", "b.lay", "room.zr"}, RAD_OPTIONS_OK, false},
      {{"-bogus", "room.zm"}, RAD_OPTIONS_UNKNOWN, false},
      {{"-q"}, RAD_OPTIONS_BAD, true},
      {{"room.zm", "more.zm"}, RAD_OPTIONS_BAD, true},
      {{"room.zm", "-q"}, RAD_OPTIONS_BAD, true},
      {{"room.zm", "-o"}, RAD_OPTIONS_BAD, true},
      {{"-term"}, RAD_OPTIONS_BAD, true},
  };
  for (const Case &c : cases) {
    radSettings settings;
    EXPECT_EQ(parse(c.words, settings), c.result) << c.words[0];
    EXPECT_EQ(messageHasError() != 0, c.pending) << c.words[0];
  }
  radSettings settings;
  ASSERT_EQ(parse({"-o", "out", "-df", "a.df", "-lf", "b.lay", "room.zr"}, settings), RAD_OPTIONS_OK);
  EXPECT_EQ(settings.outputName, "out");
  EXPECT_EQ(settings.defaultsFile, "a.df");
  EXPECT_EQ(settings.layerFile, "b.lay");
  // Cleared first, so that a 1 below can only come from this parse.
  toolSetVerbose(0);
  toolSetNoRunningLine(0);
  ASSERT_EQ(parse({"-v", "-nr", "room.zm"}, settings), RAD_OPTIONS_OK);
  EXPECT_EQ(toolIsVerbose(), 1);
  EXPECT_EQ(toolHasNoRunningLine(), 1);
}

}  // namespace options_test
}  // namespace
