// Wildcard patterns: whole-name matching, classes, escapes, multibyte
// characters and the program limits.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "patmatch.h"

namespace {

struct Case {
  const char *wildcard;
  const char *text;
  int matches;
};

// Compiles and matches each case in turn. A failed ASSERT leaves only this function, so the rest
// of that table is skipped while the calling test goes on.
void expectCases(const Case *begin, const Case *end) {
  for (const Case *c = begin; c != end; ++c) {
    char program[PATTERN_PROGRAM_SIZE];
    ASSERT_NE(patternCompileWildcard(c->wildcard, program), 0) << c->wildcard;
    EXPECT_EQ(patternMatch(c->text, program), c->matches) << c->wildcard << " on " << c->text;
  }
}

// Letter case counts, and a backslash makes the next character literal except in "\t", which is a
// tab. Escaping only the opening bracket makes the closing one literal too.
TEST(PatternMatch, WildcardsMatchWholeNames) {
  const Case cases[] = {
      {"L*", "L1", 1},           {"L*", "Layer", 1},        {"L*", "aL", 0},
      {"*wall*", "Outer wall 2", 1}, {"wall*", "Wall", 0},  {"", "", 1},
      {"", "a", 0},              {"L?", "L1", 1},           {"L?", "L", 0},
      {"L?", "L12", 0},          {"*", "", 1},              {"a*b*c", "aXbYbZc", 1},
      {"a*b*c", "aXbYbZ", 0},    {"\\?", "?", 1},           {"\\?", "x", 0},
      {"a\\tb", "a\tb", 1},      {"\\[x]", "[x]", 1},
  };
  expectCases(std::begin(cases), std::end(cases));
}

// "~" negates a class, so "[~]" excludes nothing while "[]" matches nothing. In a range that runs
// backwards, such as "[c-a]", the dash is a plain character.
TEST(PatternMatch, ClassesAndRanges) {
  const Case cases[] = {
      {"[0-9]*", "7x", 1}, {"[0-9]*", "x7", 0}, {"[~a]*", "b", 1}, {"[~a]*", "a", 0},
      {"[a-c]", "b", 1},   {"[a-c]", "d", 0},   {"[c-a]", "-", 1}, {"[c-a]", "b", 0},
      {"[a-]", "-", 1},    {"[x\\]]", "]", 1},  {"[]", "a", 0},    {"[~]", "a", 1},
      {"[A-Z]*[0-9]", "Wall7", 1}, {"[A-Z]*[0-9]", "wall7", 0},
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(PatternMatch, MultibyteCharactersAreWhole) {
  // In UTF-8 "ö" is two bytes; without such a locale a class or "?" could not take it as one
  // character.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8") && !std::setlocale(LC_CTYPE, "en_US.UTF-8"))
    GTEST_SKIP() << "no UTF-8 locale";
  const Case cases[] = {
      {"Wänd*", "Wände", 1}, {"Wänd*", "Wande", 0}, {"[äö]x", "öx", 1},
      {"[äö]x", "ax", 0},    {"[~ä]x", "öx", 1},    {"[~ä]x", "äx", 0},
      {"*ö", "Föö", 1},
  };
  expectCases(std::begin(cases), std::end(cases));
  // The locale is the process's, so it is put back for the tests that follow.
  std::setlocale(LC_CTYPE, "C");
}

TEST(PatternMatch, RefusesWhatExceedsItsLimits) {
  char program[PATTERN_PROGRAM_SIZE];
  EXPECT_EQ(patternCompileWildcard("[ab", program), 0);
  EXPECT_EQ(patternCompileWildcard(std::string(300, 'a').c_str(), program), 0);
  // 2 * 253 bytes of literals, "^" and "$" and the terminator: 509 bytes fit.
  EXPECT_NE(patternCompileWildcard(std::string(253, 'a').c_str(), program), 0);
  EXPECT_EQ(patternMatch(std::string(253, 'a').c_str(), program), 1);
  // The limit is on the compiled program, not the text: these 47 characters are refused where 253
  // letters fit.
  EXPECT_EQ(patternCompileWildcard("[a-zA-Z0-9a-zA-Z0-9a-zA-Z0-9a-zA-Z0-9a-zA-Z0-9]", program), 0);
  ASSERT_NE(patternCompileWildcard("*", program), 0);
  // Names have a limit of their own: at 511 bytes even "*" no longer matches.
  EXPECT_EQ(patternMatch(std::string(510, 'x').c_str(), program), 1);
  EXPECT_EQ(patternMatch(std::string(511, 'x').c_str(), program), 0);
  EXPECT_EQ(patternMatch(nullptr, program), 0);
  EXPECT_EQ(patternCompileWildcard(nullptr, program), 0);
}

}  // namespace
