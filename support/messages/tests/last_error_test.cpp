// The last-error slot and the category rule of messageTell.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "feedback.h"
#include "qvmessage.h"

namespace {

// Routes the default handler to a string for the life of the fixture.
class CapturedOutput : public ::testing::Test {
 protected:
  // SetDefault replaces a process-wide handler, so the earlier one is kept by address and put back
  // in TearDown, while handler_ still exists; later tests then don't report to a destroyed
  // fixture.
  void SetUp() override {
    previous_ = &QvFeedbackHandler::GetDefault();
    QvFeedbackHandler::SetDefault(handler_);
  }
  void TearDown() override { QvFeedbackHandler::SetDefault(*previous_); }
  std::ostringstream out_;
  std::istringstream in_;
  // Declared after the two streams it is built on, because members are initialised in the order of
  // declaration.
  QvStreamFeedbackHandler handler_{out_, in_};
  QvFeedbackHandler *previous_ = nullptr;
};

TEST(LastError, SystemTextIsAppendedAndErrnoKept) {
  errno = ENOENT;
  messageSetLastError("Cannot open %1", 0, "f");  // number 0: only the system text
  EXPECT_STREQ(messageGetLastError(), std::strerror(ENOENT));
  // errno still holds ENOENT here because the call above left it alone, so the catalogue text gets
  // ": " and the system text.
  messageSetLastError("zrhalo", 2, "x");
  EXPECT_EQ(std::string(messageGetLastError()),
            std::string("Bad locale entry: \"x\": ") + std::strerror(ENOENT));
  EXPECT_EQ(errno, ENOENT);
  // With errno 0 both the system text and its ": " are left out.
  errno = 0;
  messageSetLastError("zrhalo", 2, "x");
  EXPECT_STREQ(messageGetLastError(), "Bad locale entry: \"x\"");
}

// Number 0 with errno 0 records an empty text and still marks an error pending, so callers have to
// ask messageHasError instead of testing the text. Clearing makes the text read as "" even after a
// non-empty one was recorded.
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
  // The recorded text now contains a literal %1. Passed to messageTell as a key with number 0 it
  // would be parsed as a template, which is why messageTellText is used.
  messageSetLastError("zrhalo", 2, "name with %1 inside");
  messageTellText(MSG_ERROR, messageGetLastError());
  EXPECT_EQ(out_.str(), "Bad locale entry: \"name with %1 inside\"\n");
}

TEST_F(CapturedOutput, CategoryOutsideRangeBecomesWarning) {
  // One value above and one below the range 0..7. The status is reset in each round so that the
  // count is 1 both times, while the output gathers both lines.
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
  // The 1 after the key is noPrompt: the answer is 0 and nothing is written. With 0 the handler is
  // asked and answers 1 at once, though the input stream is empty.
  EXPECT_EQ(messagePrompt("Go on?", 1, 0), 0);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(messagePrompt("Go on?", 0, 0), 1);
  EXPECT_EQ(out_.str(), "Go on?\n");
}

}  // namespace

// Threads that record their errors together, as workers whose memory runs
// out at once do, leave one whole text; a reader's text stays whole while
// the others go on recording.
TEST(LastError, ThreadsRecordingTogetherLeaveOneWholeText) {
  errno = 0;
  messageClearError();  // another test's error is not read as theirs
  // The names differ in letter and in length, so a mixture or a cut text equals neither expected
  // text.
  const std::string names[] = {std::string(200, 'a'), std::string(300, 'b')};
  const std::string texts[] = {"Bad locale entry: \"" + names[0] + "\"",
                               "Bad locale entry: \"" + names[1] + "\""};
  // Counts two workers and the main thread; each spins until it reaches 3, so that the recording
  // and reading overlap.
  std::atomic<int> ready{0};
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (const std::string &name : names)
    threads.emplace_back([&, name] {
      ++ready;
      while (ready < 3) {
      }
      for (int i = 0; i < 20000; ++i) {
        messageSetLastError("zrhalo", 2, name.c_str());
        // A worker may read the other's text but not an empty one, since it has just recorded and
        // nothing clears the error during the loops.
        const std::string read = messageGetLastError();
        if (read != texts[0] && read != texts[1]) torn = true;
      }
    });
  ++ready;
  while (ready < 3) {
  }
  for (int i = 0; i < 20000; ++i) {
    // The pointer stays valid until this thread asks again, so copying from it while the workers
    // record checks that they don't write into this thread's text.
    const char *read = messageGetLastError();
    const std::string copy = read;
    // Empty is allowed here only, because this thread may read before the first error is recorded.
    if (!copy.empty() && copy != texts[0] && copy != texts[1]) torn = true;
  }
  for (std::thread &t : threads) t.join();
  EXPECT_FALSE(torn);
  EXPECT_EQ(messageHasError(), 1);
  const std::string last = messageGetLastError();
  EXPECT_TRUE(last == texts[0] || last == texts[1]) << last;
  messageClearError();
}
