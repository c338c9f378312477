// The tokens of animation files: numbers, times, timecodes, words, braces.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "animlexer.h"

namespace {

struct Token {
  AnimToken kind;
  std::string text;
};

std::vector<Token> tokens(const std::string &input, int fps = 30) {
  std::istringstream in(input);
  AnimationLexer lexer(in);
  lexer.SetFramesPerSecond(fps);
  std::vector<Token> out;
  // The limit ends the loop even if the lexer did not reach its end token. An input with more than
  // twenty tokens would be cut off here.
  for (int n = 0; n < 20; n++) {
    AnimToken kind = lexer.animTokenNext();
    if (kind == ANIM_END) break;
    out.push_back({kind, lexer.Text()});
  }
  return out;
}

std::string show(const std::vector<Token> &list) {
  std::string text;
  // The text of an error token is left out, so the tables below fix its kind and place but not its
  // text.
  for (const Token &t : list) text += std::to_string(t.kind) + (t.kind == ANIM_ERROR ? "" : ":" + t.text) + " ";
  return text;
}

}  // namespace

TEST(AnimationLexer, SplitsInputIntoTokens) {
  const AnimToken E = ANIM_ERROR, P = ANIM_PUNCT, I = ANIM_INTEGER, R = ANIM_REAL, T = ANIM_TIME,
                  W = ANIM_WORD, O = ANIM_OPEN, C = ANIM_CLOSE;
  // In the rows, 90f at the default rate is 90 / 30 = 3. Frames must be whole, so 1.5f is a real
  // and then a word. "2ex" splits before the e, but "1e+x" has gone too far to split and is an
  // error. The literal "a\x80" "b c" is in two pieces because b would otherwise be read as part of
  // the hex escape.
  struct Case {
    const char *input;
    std::vector<Token> expected;
  } cases[] = {
      {"1h 2m 3s 90f", {{T, "3600"}, {T, "120"}, {T, "3"}, {T, "3"}}},
      {"1:02:03.15", {{T, "3723.5"}}},
      {"0:00:10", {{T, "10"}}},
      {"1.5m", {{T, "90"}}},
      {"1.5f", {{R, "1.5"}, {W, "f"}}},
      {"50f", {{T, "1.66667"}}},
      {"1e-05 1.5e+03 -.5 +.5 12 -7 3.", {{R, "1e-05"}, {R, "1.5e+03"}, {R, "-.5"}, {R, "+.5"}, {I, "12"}, {I, "-7"}, {R, "3."}}},
      {"-a", {{P, "-"}, {W, "a"}}},
      {". ,", {{P, "."}, {P, ","}}},
      {"12:3", {{E, ""}}},
      {"1:02", {{E, ""}}},
      {"1:02:034", {{E, ""}}},
      {"1:02:03.4x", {{E, ""}, {W, "x"}}},
      {"-5:30", {{I, "-5"}, {P, ":"}, {I, "30"}}},
      {"path{", {{W, "path"}, {O, "{"}}},
      {"QVA02A\tx_y}", {{W, "QVA02A"}, {W, "x"}, {P, "_"}, {W, "y"}, {C, "}"}}},
      {"2ex", {{I, "2"}, {W, "ex"}}},
      {"2.5E3s", {{T, "2500"}}},
      {"1e+x", {{E, ""}, {W, "x"}}},
      {"-.x", {{E, ""}, {W, "x"}}},
      {"\x80 \x01", {{E, "\x80"}, {E, "\x01"}}},
      {"a\x80" "b c", {{W, "a\x80" "b"}, {W, "c"}}},
      {"1,2", {{I, "1"}, {P, ","}, {I, "2"}}},
      {"\n\r\v\f", {}},
  };
  for (const Case &c : cases) {
    std::vector<Token> got = tokens(c.input);
    // Both lists are compared as text, so a failure prints the complete sequences side by side.
    EXPECT_EQ(show(got), show(c.expected)) << c.input;
  }
}

TEST(AnimationLexer, FramesFollowTheFrameRate) {
  // At 25 frames a second 50f is 2 seconds, and the last part of the timecode adds 5 / 25 = 0.2.
  EXPECT_EQ(show(tokens("50f 1:00:00.05", 25)), show({{ANIM_TIME, "2"}, {ANIM_TIME, "3600.2"}}));
}

TEST(AnimationLexer, LongTokensAreErrors) {
  std::string word(AnimationLexer::kMaxToken, 'w');
  EXPECT_EQ(show(tokens(word)), show({{ANIM_WORD, word}}));
  // A word of exactly the maximum length is still good; one character more makes it an error.
  EXPECT_EQ(tokens(word + "w")[0].kind, ANIM_ERROR);
  std::string digits(AnimationLexer::kMaxToken + 10, '1');
  std::vector<Token> got = tokens(digits + " 2");
  // The overlong number is consumed whole as one error, so reading goes on cleanly with the 2
  // instead of with leftover digits.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, ANIM_ERROR);
  EXPECT_EQ(got[1].text, "2");
}

TEST(AnimationLexer, PushedBackTokenComesAgainAndLinesAreCounted) {
  std::istringstream in("a\nb\n\nc");
  AnimationLexer lexer(in);
  EXPECT_EQ(lexer.animTokenNext(), ANIM_WORD);
  // The token given back returns with the same kind and text, and the one after it is not lost.
  lexer.PushBack();
  EXPECT_EQ(lexer.animTokenNext(), ANIM_WORD);
  EXPECT_EQ(lexer.Text(), "a");
  lexer.animTokenNext();
  EXPECT_EQ(lexer.Text(), "b");
  EXPECT_EQ(lexer.Line(), 2);  // the line of b: a line break looked at and given back does not count
  lexer.animTokenNext();
  EXPECT_EQ(lexer.Line(), 4);
  EXPECT_EQ(lexer.animTokenNext(), ANIM_END);
  // The end token repeats, so a caller may ask again after the end.
  EXPECT_EQ(lexer.animTokenNext(), ANIM_END);
}
