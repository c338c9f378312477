// The locale-entry registry and its stream reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "feedback.h"
#include "message_registry.h"

namespace {

struct Captured {
  std::ostringstream out;
  std::istringstream in;
  // Declared last because it is built on the two streams above.
  QvStreamFeedbackHandler handler{out, in};
};

TEST(MessageRegistry, EmptyLocaleMeansLangOrC) {
  unsetenv("LANG");
  std::istringstream entries("LOCALE_ENTRY(\"app\", \"12\", \"\", \"Hello\");\n");
  Captured log;
  QvMessageRegistry::RegisterStream(entries, log.handler);
  // The entry was written as "app" with an empty locale; it is found as "APP" under "C" because
  // case is ignored and LANG was unset when it was registered.
  EXPECT_EQ(QvMessageRegistry::Lookup("APP", "12", "C"), "Hello");
  EXPECT_EQ(log.out.str(), "");

  setenv("LANG", "de_DE.UTF-8", 1);
  // The text comes before the locale in this call, unlike the order in a LOCALE_ENTRY line. The
  // empty locale is replaced by LANG at this moment.
  QvMessageRegistry::Register("app", "13", "Hallo", "");
  EXPECT_EQ(QvMessageRegistry::Lookup("app", "13", "DE_de.utf-8"), "Hallo");
  unsetenv("LANG");
}

TEST(MessageRegistry, SecondEntryWinsAndUnknownKeys) {
  QvMessageRegistry::Register("m", "1", "first", "en");
  QvMessageRegistry::Register("m", "1", "second", "en");
  EXPECT_EQ(QvMessageRegistry::Lookup("m", "1", "en"), "second");
  EXPECT_EQ(QvMessageRegistry::Lookup("m", "2", "en"), "<unknown message lookup>");
}

TEST(MessageRegistry, FieldsAndTextsAsWritten) {
  // Text before LOCALE_ENTRY in a piece is skipped, even a comment mark, so the first line counts
  // as an entry. Blanks and tabs may surround the fields, and commas inside the quotes belong to
  // the text.
  std::istringstream entries(
      "// comment LOCALE_ENTRY ( \"mod\" , \"7\",\t\"fr\" , \"a, b, c\" ) ;  \n"
      "LOCALE_ENTRY(\"mod\", \"8\", \"fr\", \"plain\");\n");
  Captured log;
  QvMessageRegistry::RegisterStream(entries, log.handler);
  EXPECT_EQ(QvMessageRegistry::Lookup("mod", "7", "fr"), "a, b, c");
  EXPECT_EQ(QvMessageRegistry::Lookup("mod", "8", "fr"), "plain");
  EXPECT_EQ(log.out.str(), "");
}

TEST(MessageRegistry, BadPieceEndsReadingWithMessage) {
  std::istringstream entries(
      "LOCALE_ENTRY(\"m\", \"1\", \"x\", \"kept\");\n"
      "\nnot an entry(\"m\", \"2\", \"x\", \"lost\");\n");
  Captured log;
  QvMessageRegistry::RegisterStream(entries, log.handler);
  // Entries last for the whole process, so locale "x" keeps these lookups apart from the "m", "1"
  // entry stored under "en" by another test.
  EXPECT_EQ(QvMessageRegistry::Lookup("m", "1", "x"), "kept");
  EXPECT_EQ(QvMessageRegistry::Lookup("m", "2", "x"), "<unknown message lookup>");
  // The reported piece runs up to the opening parenthesis. It keeps the newline of the blank line,
  // but not the line end that closed the good entry.
  EXPECT_EQ(log.out.str(), "Bad locale entry: \"\nnot an entry\"\n");
  int warnings = 0, errors = 0;
  log.handler.GetStatus(warnings, errors);
  EXPECT_EQ(errors, 1);
}

class Named : public QvMRegistered {
 public:
  std::string Name() const override { return "n"; }
  std::string Kind() const override { return "k"; }
  void Print(std::ostream &out) const override { out << "n"; }
};

TEST(MessageRegistry, RegisteredObjectsLeaveTheMapsWhenDestroyed) {
  {
    Named object;
    // Constructing the object doesn't enter it in the maps, so the test does. They hold plain
    // pointers, which would dangle if the destructor at the end of this block left them behind.
    QvMRegistered::ByName().emplace(object.Name(), &object);
    QvMRegistered::ByKind().emplace(object.Kind(), &object);
    EXPECT_EQ(QvMRegistered::ByName().size(), 1u);
  }
  EXPECT_TRUE(QvMRegistered::ByName().empty());
  EXPECT_TRUE(QvMRegistered::ByKind().empty());
}

}  // namespace
