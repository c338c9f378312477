// Feedback handlers: verbosity, status and counts, end of line, prompts.
#include <gtest/gtest.h>

#include <sstream>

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

TEST(Feedback, DefaultHandlerOnStandardError) {
  QvFeedbackHandler &handler = QvFeedbackHandler::GetDefault();
  EXPECT_EQ(handler.GetVerbosity(), QvFeedbackHandler::Detail);
  EXPECT_EQ(handler.GetEOLN(), 1);
  EXPECT_NE(dynamic_cast<QvStreamFeedbackHandler *>(&handler), nullptr);
}

}  // namespace
