// The template rules, shown through number 0 (the key is the template).
#include <gtest/gtest.h>

#include <string>

#include "qvmessage.h"

namespace {

TEST(MessageFormat, TemplatesOfOneOrTwoArguments) {
  EXPECT_STREQ(messageFormat("Error %1!d! in %2", 0, 42, "a.zm"), "Error 42 in a.zm");
  EXPECT_STREQ(messageFormat("%2 before %1", 0, "x", "y"), "y before x");
  EXPECT_STREQ(messageFormat("%1 is 100%%", 0, "x"), "x is 100%");
  // "%!" gives a plain exclamation mark, so it doesn't open a conversion for %1.
  EXPECT_STREQ(messageFormat("%1%!", 0, "x"), "x!");
  EXPECT_STREQ(messageFormat("%1%. %1", 0, "x"), "");  // %1 twice
  // Width 5 with two decimals pads the four characters of 3.14 by one blank.
  EXPECT_STREQ(messageFormat("%1!5.2f!", 0, 3.14159), " 3.14");
  EXPECT_STREQ(messageFormat("%1!-4s!|", 0, "ab"), "ab  |");
  // 65537 is 65536 + 1, and the h length keeps the low 16 bits, which leaves 1.
  EXPECT_STREQ(messageFormat("%1!hd! %2!x!", 0, 65537, 255), "1 ff");
  EXPECT_STREQ(messageFormat("%1!ld!", 0, 1234567890123L), "1234567890123");
}

TEST(MessageFormat, TemplatesWithoutReferencesStandAsTheyAre) {
  EXPECT_STREQ(messageFormat("50% done", 0), "50% done");
  // Without a numbered reference the template is returned as written, so both signs stay, whereas
  // "%1 is 100%%" above gives one. It is still checked: "%a" below comes out empty.
  EXPECT_STREQ(messageFormat("100%% done", 0), "100%% done");
  EXPECT_STREQ(messageFormat("Cannot open %1", 0, "f"), "Cannot open f");
}

TEST(MessageFormat, BrokenTemplatesGiveTheEmptyText) {
  // Among the cases are numbers outside 1..99, a skipped number, a repeated one and an unclosed
  // conversion. The arguments are ints although a bare %1 takes a string, so these templates must
  // be refused before an argument is read.
  const char *broken[] = {"%1!!", "%1!*d!", "%0", "%100", "%1 %3", "%1 %1",
                          "ends in %", "%1!d", "%1!Lf!", "%1!n!", "%1!1$d!", "%a"};
  for (const char *tmpl : broken) EXPECT_STREQ(messageFormat(tmpl, 0, 1, 2, 3), "") << tmpl;
}

TEST(MessageFormat, LongArgumentsAreNotCut) {
  std::string longName(5000, 'n');
  EXPECT_EQ(std::string(messageFormat("<%1>", 0, longName.c_str())), "<" + longName + ">");
}

TEST(MessageFormat, TwoDigitReferences) {
  // "%10" has to be read as ten, not as %1 followed by a 0, and arguments are placed by number, so
  // the tenth comes first.
  EXPECT_STREQ(messageFormat("%10%9%8%7%6%5%4%3%2%1", 0, "a", "b", "c", "d", "e", "f", "g",
                             "h", "i", "j"),
               "jihgfedcba");
}

TEST(MessageFormat, NullOrEmptyKeyAndTestTemplate) {
  EXPECT_STREQ(messageFormat(nullptr, 0), "");
  EXPECT_STREQ(messageFormat("", 0), "");
  // Only number 0 makes the key the template; -1 is looked up in the catalogue, finds nothing and
  // doesn't give "zrhalo".
  EXPECT_STREQ(messageFormat("zrhalo", -1, "x"), "");
}

TEST(MessageFormat, CatalogueLookup) {
  EXPECT_STREQ(messageFormat("zrhalo", 2, "abc"), "Bad locale entry: \"abc\"");
  EXPECT_STREQ(messageFormat("zrhalo", 999999), "");
  EXPECT_STREQ(messageFormat("no-such-catalogue", 1), "");
  // A key with a directory part gives the empty text, though plain "zrhalo" has a message 2.
  EXPECT_STREQ(messageFormat("../lib/zrhalo", 2, "x"), "");
}

TEST(MessageFormat, MessageObjects) {
  QvMessage a("Value %1!d!", 0, 7);
  QvMessage b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.Length(), 7);
  EXPECT_EQ(a.MBLength(), 1);
  // Text made by FromText keeps its %1, and assignment replaces the formatted text.
  b = QvMessage::FromText("%1 stays");
  EXPECT_NE(a, b);
  EXPECT_STREQ(static_cast<const char *>(b), "%1 stays");
}

}  // namespace
