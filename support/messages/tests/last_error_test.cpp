// The last-error slot and the category rule of messageTell.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include "feedback.h"
#include "qvmessage.h"

namespace {

// Routes the default handler to a string for the life of the fixture.
class CapturedOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = &QvFeedbackHandler::GetDefault();
    QvFeedbackHandler::SetDefault(handler_);
  }
  void TearDown() override { QvFeedbackHandler::SetDefault(*previous_); }
  std::ostringstream out_;
  std::istringstream in_;
  QvStreamFeedbackHandler handler_{out_, in_};
  QvFeedbackHandler *previous_ = nullptr;
};

TEST(LastError, SystemTextIsAppendedAndErrnoKept) {
  errno = ENOENT;
  messageSetLastError("Cannot open %1", 0, "f");  // number 0: only the system text
  EXPECT_STREQ(messageGetLastError(), std::strerror(ENOENT));
  messageSetLastError("zrhalo", 2, "x");
  EXPECT_EQ(std::string(messageGetLastError()),
            std::string("Bad locale entry: \"x\": ") + std::strerror(ENOENT));
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  messageSetLastError("zrhalo", 2, "x");
  EXPECT_STREQ(messageGetLastError(), "Bad locale entry: \"x\"");
}

TEST(LastError, PendingFlag) {
  errno = 0;
  messageSetLastError("anything", 0);
  EXPECT_EQ(messageHasError(), 1);
  EXPECT_STREQ(messageGetLastError(), "");
  messageSetLastError("zrhalo", 2, "y");
  messageClearError();
  EXPECT_EQ(messageHasError(), 0);
  EXPECT_STREQ(messageGetLastError(), "");
}

TEST_F(CapturedOutput, PendingErrorIsToldAsReadyText) {
  errno = 0;
  messageSetLastError("zrhalo", 2, "name with %1 inside");
  messageTellText(MSG_ERROR, messageGetLastError());
  EXPECT_EQ(out_.str(), "Bad locale entry: \"name with %1 inside\"\n");
}

TEST_F(CapturedOutput, CategoryOutsideRangeBecomesWarning) {
  for (int category : {9, -1}) {
    handler_.ResetStatus();
    messageTell("hello", category, 0);
    int warnings = 0, errors = 0;
    EXPECT_EQ(handler_.GetStatus(warnings, errors), QvFeedbackHandler::Warning);
    EXPECT_EQ(warnings, 1) << category;
  }
  EXPECT_EQ(out_.str(), "hello\nhello\n");
}

TEST_F(CapturedOutput, PromptAsksUnlessTold) {
  EXPECT_EQ(messagePrompt("Go on?", 1, 0), 0);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(messagePrompt("Go on?", 0, 0), 1);
  EXPECT_EQ(out_.str(), "Go on?\n");
}

}  // namespace
