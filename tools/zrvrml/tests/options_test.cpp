// zrvrml's command line: what each option sets and which words are refused.
#include <cstring>
#include <sstream>

#include "feedback.h"
#include "geommat.h"
#include "options.h"
#include "qvmessage.h"
#include "units.h"

namespace {

// The words are taken by value because argv needs writable char pointers; they point into this
// copy, which must not grow or change before the parser returns. The program name goes first,
// since parsing starts after argv[0].
bool parse(std::vector<std::string> words, vrmlToolSettings *settings) {
  std::vector<char *> argv;
  static std::string program = "zrvrml";
  argv.push_back(program.data());
  for (std::string &w : words) argv.push_back(w.data());
  return vrmlToolParseOptions(static_cast<int>(argv.size()), argv.data(), settings);
}

TEST(ZrvrmlOptions, Settings) {
  vrmlToolSettings s;
  ASSERT_TRUE(parse({"-a", "-bf", "5,10", "-c", "-iw", "-ldc", "10, 40", "-ml", "3", "-nt", "-o", "out",
                     "-s", "2.5", "-t", "xyz", "-tem", "-u", "FT", "-url", "http://h", "-vvv", "-v", "-ifoo",
                     "in.zr"},
                    &s));
  EXPECT_EQ(s.activeLayersOnly, 1);
  // The list given is 5,10; vrmlToolParseLodBreaks appends the final 2.
  EXPECT_EQ(s.lodBreaks, (std::vector<int>{5, 10, 2}));
  EXPECT_EQ(s.compact, 0);
  EXPECT_EQ(s.inlineFiles, 0);
  EXPECT_EQ(s.transitions, (std::vector<float>{10, 40}));
  EXPECT_EQ(s.minLod, 3);
  EXPECT_EQ(s.textures, 0);
  EXPECT_EQ(s.output, "out");
  EXPECT_EQ(s.scale, 2.5f);
  // "-t xyz" leaves each axis in place, so the matrix must equal the identity byte for byte; even
  // a -0 in place of 0 would fail memcmp.
  mat4 identity;
  geomMat4Identity(&identity);
  EXPECT_EQ(std::memcmp(&s.axes, &identity, sizeof identity), 0);
  EXPECT_EQ(s.embedTextures, 1);
  EXPECT_EQ(s.unitCode, 4);
  // The base is kept as typed; the closing "/" is added later, in createWriter.
  EXPECT_EQ(s.urlBase, "http://h");
  // Each word adds its length less one: "-vvv" gives 3 and "-v" gives 1, together 4.
  EXPECT_EQ(s.verbosity, 4);
  // "-ifoo" counts as "-i" because isAskWord compares the first two characters only.
  EXPECT_EQ(s.askOverwrite, 1);
  EXPECT_EQ(s.input, "in.zr");
}

// Gives just the two required words, so the other values come from the member initialisers, except
// the axes, which vrmlToolParseOptions sets before it scans the words.
TEST(ZrvrmlOptions, Defaults) {
  vrmlToolSettings s;
  ASSERT_TRUE(parse({"-o", "w", "room.zr"}, &s));
  EXPECT_EQ(s.lodBreaks, (std::vector<int>{2}));
  EXPECT_TRUE(s.transitions.empty());
  EXPECT_EQ(s.compact, 1);
  EXPECT_EQ(s.inlineFiles, 1);
  EXPECT_EQ(s.textures, 1);
  EXPECT_EQ(s.embedTextures, 0);
  EXPECT_EQ(s.unitCode, 0);
  // Kept apart from an empty base: without "-url" writeWorld passes a null pointer, with an empty
  // one it passes "".
  EXPECT_FALSE(s.urlGiven);
  // "x-zy": x stays, model z becomes y, model y becomes -z.
  mat4 expected;
  ASSERT_EQ(geomMat4FromAxes("x-zy", &expected, 0), 1);
  EXPECT_EQ(std::memcmp(&s.axes, &expected, sizeof expected), 0);
}

// Every refusal is told, naming the word that was wrong (the option, its
// value, or the word after the solution file).
TEST(ZrvrmlOptions, RefusedWords) {
  std::ostringstream told;
  std::istringstream none;
  QvStreamFeedbackHandler handler(told, none);
  QvFeedbackHandler &previous = QvFeedbackHandler::GetDefault();
  QvFeedbackHandler::SetDefault(handler);
  // The label is printed when a case fails; the last member is a piece of text that must occur
  // somewhere in the message, not the whole message.
  struct Case {
    const char *name;
    std::vector<std::string> words;
    const char *named;
  };
  // One count plus 31 more makes 32, one above the limit. Each count is a valid 1, so only their
  // number can cause the refusal.
  std::string tooManySplits = "1";
  for (int i = 0; i < 31; ++i) tooManySplits += ",1";
  // The distance cases take two paths. In "0,10" the 0 is within range but not beyond the starting
  // 0, so only the list is told. In "10,1e39" the 10 passes and 1e39 exceeds 3.4e38, so a reason
  // is left pending and the message gives the list, then that reason.
  const Case cases[] = {
      {"unknown option", {"-x", "-o", "w", "in.zr"}, "-x"},
      {"extra letters", {"-ax", "-o", "w", "in.zr"}, "-ax"},
      {"verbosity with another letter", {"-vx", "-o", "w", "in.zr"}, "-vx"},
      {"repeated once-only option", {"-a", "-a", "-o", "w", "in.zr"}, "-a"},
      {"repeated output", {"-o", "w", "-o", "v", "in.zr"}, "-o"},
      {"missing value", {"in.zr", "-o"}, "-o"},
      {"value missing at the end", {"-o"}, "-o"},
      {"second file", {"-o", "w", "a.zr", "b.zr"}, "b.zr"},
      {"option after the file", {"-o", "w", "a.zr", "-a"}, "-a"},
      {"break list with two commas", {"-bf", "4,,3", "-o", "w", "in.zr"}, "4,,3"},
      {"break list with a semicolon", {"-bf", "4;3", "-o", "w", "in.zr"}, "4;3"},
      {"break list ending in a comma", {"-bf", "4,", "-o", "w", "in.zr"}, "4,"},
      {"split count below one", {"-bf", "4,0", "-o", "w", "in.zr"}, "4,0"},
      // 30,000 levels overflowed the stack of the tree's build.
      {"32 split counts", {"-bf", tooManySplits, "-o", "w", "in.zr"}, "-bf"},
      {"a split above 1024", {"-bf", "1025", "-o", "w", "in.zr"}, "1025"},
      {"distances with a blank only", {"-ldc", "10 40", "-o", "w", "in.zr"}, "10 40"},
      {"empty distances", {"-ldc", "", "-o", "w", "in.zr"}, "-ldc"},
      // "-ldc -5" once wrote "range [ -5 ]" into the world.
      {"a distance below 0", {"-ldc", "-5", "-o", "w", "in.zr"}, "-5"},
      {"a distance of 0", {"-ldc", "0,10", "-o", "w", "in.zr"}, "0,10"},
      {"distances farthest first", {"-ldc", "40,10", "-o", "w", "in.zr"}, "40,10"},
      {"a distance twice", {"-ldc", "10,10", "-o", "w", "in.zr"}, "10,10"},
      {"a hexadecimal distance", {"-ldc", "10,0x40", "-o", "w", "in.zr"}, "10,0x40: 0x40 is not a number"},
      {"an infinite distance", {"-ldc", "10,inf", "-o", "w", "in.zr"}, "10,inf: inf is not a number"},
      {"a distance not a number", {"-ldc", "nan", "-o", "w", "in.zr"}, "nan"},
      // "-ldc 1e39" was told as a distance not above 0: the range is told.
      {"a distance too large for a float", {"-ldc", "10,1e39", "-o", "w", "in.zr"}, "10,1e39: 1e39 is not a number from 0 to 3.4e+38"},
      {"a distance beyond the float range", {"-ldc", "1e400", "-o", "w", "in.zr"}, "1e400 is not a number from 0 to"},
      {"a hexadecimal scale", {"-s", "0x10", "-o", "w", "in.zr"}, "0x10"},
      {"an infinite scale", {"-s", "-infinity", "-o", "w", "in.zr"}, "-infinity"},
      {"scale 0", {"-s", "0", "-o", "w", "in.zr"}, "0"},
      {"scale a word", {"-s", "big", "-o", "w", "in.zr"}, "big"},
      {"scale with trailing text", {"-s", "2x", "-o", "w", "in.zr"}, "2x"},
      {"minimum level a word", {"-ml", "two", "-o", "w", "in.zr"}, "two"},
      {"minimum level below 0", {"-ml", "-3", "-o", "w", "in.zr"}, "-3"},
      {"repeated axis", {"-t", "xxz", "-o", "w", "in.zr"}, "xxz"},
      {"unknown unit", {"-u", "parsec", "-o", "w", "in.zr"}, "parsec"},
      {"no input", {"-o", "w"}, "solution"},
      {"no output", {"in.zr"}, "-o"},
  };
  for (const Case &c : cases) {
    // Fresh settings for each case: words ahead of the refused one may already be stored, and a
    // left-over output name would hide the "no output" refusal.
    vrmlToolSettings s;
    // Emptied so that a match cannot come from the message of an earlier case.
    told.str("");
    // EXPECT rather than ASSERT: a failing case must not leave the function before the previous
    // handler is restored.
    EXPECT_FALSE(parse(c.words, &s)) << c.name;
    EXPECT_NE(told.str().find(c.named), std::string::npos) << c.name << ": " << told.str();
  }
  // The handler and its streams are locals, so the default has to be put back before they go out
  // of scope.
  QvFeedbackHandler::SetDefault(previous);
}

// Unit words: names and abbreviations of the core library, any case.
TEST(ZrvrmlOptions, Units) {
  // These are the codes of kUnitOrder, sorted. Each needs both a name and an abbreviation, as a
  // std::string cannot be built from null. The parser returns the first match in its own order, so
  // the round trip also shows that no earlier unit claims the same word.
  for (int code : {1, 2, 3, 4, 5, 11, 12}) {
    std::string name = solUnitsLengthName(code), abbreviation = solUnitsLengthAbbrev(code);
    EXPECT_EQ(vrmlToolParseUnits(name.c_str()), code) << name;
    EXPECT_EQ(vrmlToolParseUnits(abbreviation.c_str()), code) << abbreviation;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char &ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(vrmlToolParseUnits(name.c_str()), code) << name;
  }
  // 0 stands for no match, which the "-u" entry turns into a refusal.
  EXPECT_EQ(vrmlToolParseUnits("furlong"), 0);
}

}  // namespace
