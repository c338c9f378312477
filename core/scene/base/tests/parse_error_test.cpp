// The parse-error reporter: line counting, texts, asking and the go-on flag.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "feedback.h"
#include "parse_error.h"
#include "qvmessage.h"
#include "qvrecordinghandler.h"

namespace {

class ParseErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = &QvFeedbackHandler::GetDefault();
    QvFeedbackHandler::SetDefault(handler_);
    parseErrorReset();
  }
  void TearDown() override { QvFeedbackHandler::SetDefault(*previous_); }
  QvRecordingHandler handler_;
  QvFeedbackHandler *previous_ = nullptr;
};

FILE *streamAtLine(int line) {
  FILE *f = std::tmpfile();
  for (int i = 1; i < 20; ++i) std::fprintf(f, "line %d\n", i);
  std::rewind(f);
  char buffer[32];
  for (int i = 1; i < line; ++i) std::fgets(buffer, sizeof buffer, f);
  return f;
}

// The error is left pending, naming the file and the line, for the caller
// to tell on one line with what it was reading: nothing is told here.
TEST_F(ParseErrorTest, ReportsTheLineAndEndsTheRead) {
  FILE *f = streamAtLine(12);
  long before = std::ftell(f);
  messageClearError();
  EXPECT_EQ(parseError(f, 0, 0, "bad word"), 0);
  EXPECT_EQ(std::ftell(f), before);
  EXPECT_EQ(parseErrorReported(), 1);
  EXPECT_EQ(parseErrorLine(), 12);
  EXPECT_STREQ(parseErrorText(), "bad word");
  EXPECT_EQ(handler_.told.str(), "");
  EXPECT_EQ(messageHasError(), 1);
  EXPECT_STREQ(messageGetLastError(), "line 12: bad word");
  {
    const ParseErrorFileScope named("plan.zm");
    EXPECT_EQ(parseError(f, 0, 0, "bad word"), 0);
    EXPECT_STREQ(messageGetLastError(), "plan.zm, line 12: bad word");
    {
      const ParseErrorFileScope unnamed(nullptr);
      EXPECT_STREQ(parseErrorFileName(), "");
    }
    EXPECT_STREQ(parseErrorFileName(), "plan.zm");
    // Without a stream there is no line to name.
    EXPECT_EQ(parseError(nullptr, 0, 0, "no stream"), 0);
    EXPECT_STREQ(messageGetLastError(), "plan.zm: no stream");
  }
  EXPECT_STREQ(parseErrorFileName(), "");
  EXPECT_EQ(handler_.told.str(), "");
  std::fclose(f);
  parseErrorReset();
  EXPECT_EQ(parseErrorReported(), 0);
  EXPECT_STREQ(parseErrorText(), "");
  EXPECT_EQ(parseErrorLine(), 0);
}

TEST_F(ParseErrorTest, ReadyTextIsNotATemplateAndErrnoIsAppended) {
  errno = ENOENT;
  EXPECT_EQ(parseError(nullptr, 0, 0, "name %1 here"), 0);
  EXPECT_EQ(std::string(parseErrorText()), std::string("name %1 here: ") + std::strerror(ENOENT));
  EXPECT_EQ(parseErrorLine(), 0);
  // The system's reason is told once, and errno is left as it was.
  EXPECT_EQ(std::string(messageGetLastError()), std::string("name %1 here: ") + std::strerror(ENOENT));
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
}

TEST_F(ParseErrorTest, AskingAndGoingOnWithoutAsking) {
  FILE *f = streamAtLine(3);
  handler_.answer = QvFeedbackHandler::Stop;
  EXPECT_EQ(parseError(f, 1, 0, "missing block"), 0);
  handler_.answer = QvFeedbackHandler::GoOn;
  EXPECT_EQ(parseError(f, 1, 0, "missing block"), 1);
  handler_.answer = QvFeedbackHandler::GoOnAlways;
  EXPECT_EQ(parseError(f, 1, 0, "missing block"), 1);
  EXPECT_EQ(handler_.prompts, 3);
  EXPECT_EQ(parseError(f, 1, 0, "missing block"), 1);  // not asked again
  EXPECT_EQ(handler_.prompts, 3);
  EXPECT_EQ(parseErrorLine(), 0);
  parseErrorReset();
  EXPECT_EQ(parseError(f, 1, 0, "missing block"), 1);
  EXPECT_EQ(handler_.prompts, 4);
  std::fclose(f);
}

TEST_F(ParseErrorTest, LongTextsAreCut) {
  std::string text(2000, 'x');
  parseError(nullptr, 0, 0, text.c_str());
  EXPECT_EQ(std::string(parseErrorText()).size(), 511u);
}

}  // namespace
