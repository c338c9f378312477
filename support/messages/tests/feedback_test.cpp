// Feedback handlers: verbosity, status and counts, end of line, prompts.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "feedback.h"
#include "qvmessage.h"

namespace {

using Handler = QvStreamFeedbackHandler;

TEST(Feedback, VerbosityHidesLowCategoriesButCountsThem) {
  std::ostringstream out;
  std::istringstream in;
  Handler handler(out, in);
  handler.TellUser(QvFeedbackHandler::Verbose, QvMessage::FromText("hidden"));
  EXPECT_EQ(handler.GetStatus(), QvFeedbackHandler::Verbose);
  handler.TellUser(QvFeedbackHandler::Detail, QvMessage::FromText("shown"));
  EXPECT_EQ(out.str(), "shown\n");
}

TEST(Feedback, StatusAndCounts) {
  std::ostringstream out;
  std::istringstream in;
  Handler handler(out, in);
  handler.ResetStatus();
  for (int c : {4, 5, 6, 6, 4})
    handler.TellUser(static_cast<QvFeedbackHandler::Category>(c), QvMessage::FromText("m"));
  int warnings = 0, errors = 0;
  EXPECT_EQ(handler.GetStatus(warnings, errors), QvFeedbackHandler::Error);
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(errors, 2);
  handler.ResetStatus();
  EXPECT_EQ(handler.GetStatus(warnings, errors), QvFeedbackHandler::Trace);
  EXPECT_EQ(warnings + errors, 0);
}

TEST(Feedback, EndOfLineFlagAndCopies) {
  std::ostringstream out;
  std::istringstream in;
  Handler handler(out, in);
  handler.SetEOLN(0);
  Handler copy(handler);
  EXPECT_EQ(copy.GetEOLN(), 0);
  copy.TellUser(QvFeedbackHandler::Info, QvMessage::FromText("one "));
  copy.TellUser(QvFeedbackHandler::Info, QvMessage::FromText("two"));
  EXPECT_EQ(out.str(), "one two");
}

// A running line (told without a line end, rewritten from its start by
// "\r") once had the next message glued to it: "Row 20zrray: stopped".
TEST(Feedback, ARunningLineEndsBeforeTheNextMessage) {
  struct Told {
    const char *text;
    int eoln;
  };
  struct Case {
    const char *name;
    std::vector<Told> told;
    const char *expected;
  } cases[] = {
      {"message after a running line", {{"\rRow 20", 0}, {"zrray: stopped", 1}}, "\rRow 20\nzrray: stopped\n"},
      {"updates rewrite the line", {{"\r| 10%", 0}, {"\r/ 20%", 0}, {"done", 1}}, "\r| 10%\r/ 20%\ndone\n"},
      {"blanks pad the line and end it", {{"\r| 10%", 0}, {"   ", 1}, {"next", 1}}, "\r| 10%   \nnext\n"},
      {"a rewrite with a line end", {{"\r| 10%", 0}, {"\r| 100%", 1}}, "\r| 10%\r| 100%\n"},
      {"an empty text ends a running line", {{"\rRow 3", 0}, {"", 1}, {"", 1}}, "\rRow 3\n\n"},
      {"closed lines stay as they were", {{"one", 1}, {"two", 1}}, "one\ntwo\n"},
  };
  for (const Case &c : cases) {
    std::ostringstream out;
    std::istringstream in;
    Handler handler(out, in);
    for (const Told &t : c.told) {
      handler.SetEOLN(t.eoln);
      handler.TellUser(QvFeedbackHandler::Info, QvMessage::FromText(t.text));
    }
    EXPECT_EQ(out.str(), c.expected) << c.name;
  }
}

TEST(Feedback, PromptAnswersAtOnce) {
  std::ostringstream out;
  std::istringstream in;
  Handler handler(out, in);
  EXPECT_EQ(handler.PromptUser(QvFeedbackHandler::Continue, QvMessage::FromText("Go on?")),
            QvFeedbackHandler::GoOn);
  EXPECT_EQ(handler.PromptUser(static_cast<QvFeedbackHandler::PromptType>(1),
                               QvMessage::FromText("Again?")),
            QvFeedbackHandler::Stop);
  EXPECT_EQ(out.str(), "Go on?\nAgain?\n");
}

// A program's reader warnings (the questions) start with its name, on a
// line of their own also when a progress line was running.
TEST(Feedback, QuestionsTakeThePrefixOnALineOfTheirOwn) {
  std::ostringstream out;
  std::istringstream in;
  Handler handler(out, in);
  handler.SetPromptPrefix("prog: ");
  handler.SetEOLN(0);
  handler.TellUser(QvFeedbackHandler::Info, QvMessage::FromText("Reading 4%"));
  EXPECT_EQ(handler.PromptUser(QvFeedbackHandler::Continue, QvMessage::FromText("lamp.ies: bad values")),
            QvFeedbackHandler::GoOn);
  EXPECT_EQ(handler.GetEOLN(), 0);
  EXPECT_EQ(out.str(), "Reading 4%\nprog: lamp.ies: bad values\n");
}

// A program's warnings start with its name too, as its own and its errors
// do: a reader's warning (a polygon's plane, a value out of range) once
// came without it. One that names the program already is told as it is,
// and other categories as they are.
TEST(Feedback, WarningsTakeThePrefixOnce) {
  std::ostringstream out;
  std::istringstream in;
  Handler handler(out, in);
  handler.SetPromptPrefix("prog: ");
  handler.TellUser(QvFeedbackHandler::Warning, QvMessage::FromText("room.zm, line 9: the plane"));
  handler.TellUser(QvFeedbackHandler::Warning, QvMessage::FromText("prog: the window lets in no daylight"));
  handler.TellUser(QvFeedbackHandler::Info, QvMessage::FromText("Step 1"));
  handler.TellUser(QvFeedbackHandler::Error, QvMessage::FromText("prog: cannot be read"));
  EXPECT_EQ(out.str(), "prog: room.zm, line 9: the plane\nprog: the window lets in no daylight\nStep 1\n"
                       "prog: cannot be read\n");
}

TEST(Feedback, DefaultHandlerOnStandardError) {
  QvFeedbackHandler &handler = QvFeedbackHandler::GetDefault();
  EXPECT_EQ(handler.GetVerbosity(), QvFeedbackHandler::Detail);
  EXPECT_EQ(handler.GetEOLN(), 1);
  EXPECT_NE(dynamic_cast<QvStreamFeedbackHandler *>(&handler), nullptr);
}

}  // namespace
