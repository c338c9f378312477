// QvString: shared records and copy on write, growth, searches, numbers,
// case and comparison.
#include <gtest/gtest.h>

#include <clocale>

#include "qvstring.h"

namespace {

TEST(QvString, CopiesShareUntilOneChanges) {
  QvString first("shared");
  QvString second = first;
  EXPECT_EQ(static_cast<const char *>(first), static_cast<const char *>(second));
  second += "!";
  EXPECT_STREQ(first, "shared");
  EXPECT_STREQ(second, "shared!");
  EXPECT_EQ(second.capacity(), 7);  // a private copy with room for the change
  QvString third = first;
  third[0] = 'S';
  EXPECT_STREQ(first, "shared");
  EXPECT_STREQ(third, "Shared");
  third[6] = 'x';  // the separate zero byte
  EXPECT_STREQ(third, "Shared");
  QvString &same = third;  // through a reference, so that clang does not refuse a self-assignment
  third = same;
  EXPECT_STREQ(third, "Shared");
  QvString fourth = first;
  fourth.toUpper();
  EXPECT_STREQ(first, "shared");
  EXPECT_STREQ(fourth, "SHARED");
  QvString self("ab");
  self += self;
  EXPECT_STREQ(self, "abab");
}

TEST(QvString, GrowthFollowsTheMemoryHint) {
  struct Case {
    QvString::MemoryHint hint;
    int capacity;
  } cases[] = {{QvString::EXACT, 15}, {QvString::DOUBLE, 30}};
  for (const Case &c : cases) {
    QvString s("0123456789");
    EXPECT_EQ(s.capacity(), 10);
    s.setMemoryHint(c.hint);
    s += "abcde";
    EXPECT_EQ(s.capacity(), c.capacity);
    EXPECT_STREQ(s, "0123456789abcde");
  }
  QvString hinted("abc");
  hinted.setLengthHint(2);
  EXPECT_EQ(hinted.capacity(), 3);
  hinted.setLengthHint(64);
  EXPECT_EQ(hinted.capacity(), 64);
  hinted += "def";
  EXPECT_EQ(hinted.capacity(), 64);
}

TEST(QvString, ConstructionFromCharactersAndNumbers) {
  struct Case {
    QvString value;
    const char *text;
  } cases[] = {{QvString(3.0), "3"},       {QvString(-42), "-42"},     {QvString(0.1), "0.1"},
               {QvString('x'), "x"},       {QvString(nullptr), ""},    {QvString(), ""},
               {QvString(1e300), "1e+300"}, {QvString(2.0 / 3), "0.666666666666667"}};
  for (const Case &c : cases) EXPECT_STREQ(c.value, c.text) << c.text;
}

TEST(QvString, EditingAndSlicing) {
  QvString s("hello world");
  QvString t = s;
  s.set(0, 5, "goodbye");
  EXPECT_STREQ(s, "goodbye world");
  EXPECT_STREQ(t, "hello world");
  s.set(100, 3, "!");
  EXPECT_STREQ(s, "goodbye world!");
  EXPECT_STREQ(s.get(8), "world!");
  EXPECT_STREQ(s.get(8, 3), "wor");
  EXPECT_STREQ(s.get(-4, 2), "go");
  EXPECT_STREQ(s.get(8, 99), "world!");
  EXPECT_STREQ(QvString("ab") + QvString("cd"), "abcd");
}

TEST(QvString, Searches) {
  QvString banana("banana"), abacus("abacus");
  struct Case {
    const char *what;
    int got, expected;
  } cases[] = {
      {"a from the end", banana.find('a', 0, 1), 5},
      {"a from the end, start 1", banana.find('a', 1, 1), 3},
      {"a forward from 2", banana.find('a', 2), 3},
      {"start out of range", banana.find('a', 6), -1},
      {"absent", banana.find('x'), -1},
      {"text", banana.find(QvString("nan")), 2},
      {"text from 3", banana.find(QvString("na"), 3), 4},
      {"empty text", banana.find(QvString("")), -1},
      {"ignoring case", banana.findC('N'), 2},
      {"text ignoring case", banana.findC(QvString("ANA"), 2), 3},
      {"in set ab", abacus.findInSet("ab"), 3},
      {"not in set c", abacus.findNotInSet("c"), 3},
      {"in set, start at end", abacus.findInSet("ab", 6), 0},
      {"in set ignoring case", abacus.findInSetC("AB"), 3},
      {"not in set ignoring case", abacus.findNotInSetC("C"), 3},
      {"high bytes", QvString("\xe9\xe9x").findInSet("\xe9"), 2},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(QvString, Numbers) {
  QvString s("x 42 -1.5e3 rest");
  int end = 0;
  EXPECT_EQ(s.getInt(1, end), 42);
  EXPECT_EQ(end, 4);
  EXPECT_DOUBLE_EQ(s.getDouble(4, end), -1500.0);
  EXPECT_EQ(end, 11);
  EXPECT_EQ(s.getInt(0, end), 0);
  EXPECT_EQ(end, 0);
  EXPECT_EQ(static_cast<int>(QvString("17")), 17);
  EXPECT_DOUBLE_EQ(static_cast<double>(QvString("2.5")), 2.5);
}

TEST(QvString, ComparisonAndHash) {
  EXPECT_LT(QvString("A").compare("a"), 0);
  EXPECT_EQ(QvString("A").compareC("a"), 0);
  EXPECT_LT(QvString("ab").compare("abc"), 0);
  EXPECT_GT(QvString("b").compare("abc"), 0);
  EXPECT_LT(QvString("\x80").compare("a"), 0);  // bytes compare signed
  QvString s("same");
  EXPECT_TRUE(s == s);
  EXPECT_FALSE(s < s);
  EXPECT_TRUE(s <= QvString("same"));
  EXPECT_TRUE(s != "other");
  EXPECT_TRUE(s == "same");
  EXPECT_TRUE(QvString("a") < QvString("b"));
  EXPECT_TRUE(QvString("b") >= QvString("a"));
  EXPECT_EQ(QvString("").hash(), 0u);
  // h = (h << 4) + c, folding the top nibble.
  unsigned h = 0;
  for (char c : std::string("a fairly long text")) {
    h = (h << 4) + static_cast<unsigned>(static_cast<signed char>(c));
    unsigned g = h & 0xF0000000u;
    if (g) h = h ^ (g >> 24) ^ g;
  }
  EXPECT_EQ(QvString("a fairly long text").hash(), h);
  EXPECT_EQ(QvString("ab").hash(), 97u * 16 + 98);
}

TEST(QvString, CaseByCharacters) {
  QvString ascii("MiXeD 1");
  ascii.toLower();
  EXPECT_STREQ(ascii, "mixed 1");
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no UTF-8 locale";
  QvString text("straße äö");
  text.toUpper();
  EXPECT_STREQ(text, "STRAßE ÄÖ");
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
