// Literals and keywords of the scene files matched in the bytes read ahead:
// the same result and the same position as the scanf formats they stand for.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "scenefile.h"

namespace {

// A stream over text that reads ahead bufferSize bytes at a time (0: the
// stream's own buffer), with its first bytes read ahead already.
FILE *openText(std::string &text, size_t bufferSize) {
  FILE *f = fmemopen(text.data(), text.size() ? text.size() : 1, "r");
  if (bufferSize) setvbuf(f, nullptr, _IOFBF, bufferSize);
  const int first = std::fgetc(f);
  if (!text.empty()) std::ungetc(first, f);  // else an empty stream
  return f;
}

// Texts before a tail long enough that the bytes read ahead hold the whole
// match, and alone, where they end inside it.
const char *const kTails[] = {"", " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"};
const size_t kBufferSizes[] = {0, 1, 2, 4, 7, 64};

template <std::size_t N>
void checkLiteral(const char *text, const char (&literal)[N]) {
  for (const char *tail : kTails)
    for (size_t bufferSize : kBufferSizes) {
      SCOPED_TRACE(std::string("\"") + text + tail + "\" for \"" + literal + "\", buffer " +
                   std::to_string(bufferSize));
      std::string a = std::string(text) + tail, b = a;
      FILE *fa = openText(a, 0);
      FILE *fb = openText(b, bufferSize);
      const std::string format = std::string(literal) + "%n";
      int matched = -1;
      std::fscanf(fa, format.c_str(), &matched);
      EXPECT_EQ(sceneScanLiteral(fb, literal), matched >= 0 ? 1 : 0);
      EXPECT_EQ(std::ftell(fa), std::ftell(fb));
      EXPECT_EQ(std::fgetc(fa), std::fgetc(fb));
      std::fclose(fa);
      std::fclose(fb);
    }
}

TEST(SceneFile, LiteralsMatchAsScanfFormats) {
  const char *const texts[] = {
      "\n\t\tPnt1: 1",  "Pnt1:1",    "  Pnt2: 1",       "\n\t\tPnt",     "",
      "\n\t\tSub Factor: 1", "Sub  Factor: 1", "Sub\n\tFactor: 1", "SubFactor: 1", "Sub Factors",
      "\tPlane EQ: 0", "Plane XY: 0", "\tFlags: 0x14", "Flags:0x14", "Flags: 0X14",
  };
  for (const char *text : texts) {
    checkLiteral(text, " Pnt1:");
    checkLiteral(text, " Sub Factor:");
    checkLiteral(text, " Plane EQ:");
    checkLiteral(text, " Flags: 0x");
  }
}

// A keyword is taken only when the word that " %s" reads is that keyword;
// otherwise nothing is consumed.
TEST(SceneFile, KeywordsAreWholeWords) {
  struct Case {
    const char *text;
    bool taken;
  };
  const Case cases[] = {
      {"Entity:\n", true},      {"\n\n  Entity:\tFlags", true}, {"Entity:x ", false},
      {"Entity ", false},       {"Entit", false},               {"entity: ", false},
      {"  \n", false},          {"", false},                    {"Entity:", false},
      {"XEntity: ", false},     {"Entity:Entity: ", false},
  };
  for (const Case &c : cases)
    for (const char *tail : {"", " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18"})
      for (size_t bufferSize : kBufferSizes) {
        std::string text = std::string(c.text) + tail;
        SCOPED_TRACE("\"" + text + "\", buffer " + std::to_string(bufferSize));
        std::string a = text, b = text;
        FILE *fa = openText(a, 0);
        FILE *fb = openText(b, bufferSize);
        char word[128] = "";
        int end = -1;
        const bool isKeyword = std::fscanf(fa, " %127s%n", word, &end) == 1 &&
                               std::string(word) == "Entity:";
        const long start = std::ftell(fb);
        const bool taken = sceneTakeKeyword(fb, "Entity:");
        // A keyword at the very end of the file (no blank after it) or past
        // the bytes read ahead is left to the general way.
        if (!isKeyword) {
          EXPECT_FALSE(taken);
        }
        if (c.taken && *tail && (bufferSize == 0 || bufferSize == 64)) {
          EXPECT_TRUE(taken);
        }
        EXPECT_EQ(std::ftell(fb), taken ? long(end) : start);
        std::fclose(fa);
        std::fclose(fb);
      }
}

}  // namespace
