// The programs' shared behaviour: progress lines, the stopwatch, the
// overwrite question, option-error texts and exit statuses, told through
// a handler that records what the user would see.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "feedback.h"
#include "qvmessage.h"
#include "qvtest.h"
#include "tool.h"
#include "toolframes.h"
#include "toolmain.h"
#include "tooloptions.h"
#include "toolprogress.h"
#include "toolstopwatch.h"

namespace {

// Everything told in categories 4 and above, on one stream.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = &QvFeedbackHandler::GetDefault();
    QvFeedbackHandler::SetDefault(handler_);
    handler_.SetVerbosity(QvFeedbackHandler::Info);
    toolSetVerbose(0);
    toolSetNoRunningLine(0);
    messageClearError();
  }
  void TearDown() override {
    QvFeedbackHandler::SetDefault(*previous_);
    messageClearError();
  }
  std::string told() { return out_.str(); }

  std::ostringstream out_;
  std::istringstream in_;
  QvStreamFeedbackHandler handler_{out_, in_};
  QvFeedbackHandler *previous_ = nullptr;
};

toolProgress readingProgress() { return toolProgress{56, 57, 0, 0}; }

TEST_F(ToolTest, ProgressShowsSpinnerAndTruncatedPercent) {
  toolSetVerbose(1);
  toolProgress progress = readingProgress();
  struct Case { float fraction; const char *shown; };
  const Case cases[] = {
      {0.456f, "\r| Reading 45%"}, {0.0f, "\r/ Reading 0%"}, {0.999f, "\r- Reading 99%"},
      {1.0f, "\r\\ Reading 100%"}, {0.5f, "\r| Reading 50%"},  // the fifth update: "|" again
  };
  std::string expected;
  for (const Case &c : cases) {
    toolProgressShow(&progress, c.fraction, nullptr);
    expected += c.shown;
    EXPECT_EQ(told(), expected) << c.fraction;
  }
  // The line end pads the first text's length up to 80 columns and the
  // handler's end of line is back on.
  toolProgressShow(&progress, -1.0f, nullptr);
  expected += std::string(80 - 14, ' ') + "\n";
  EXPECT_EQ(told(), expected);
  EXPECT_EQ(progress.shownLength, 0);
  EXPECT_EQ(handler_.GetEOLN(), 1);
}

TEST_F(ToolTest, ProgressWithAnExtraArgument) {
  toolSetVerbose(1);
  toolProgress meshing{59, 60, 0, 0};
  toolProgressShow(&meshing, 0.25f, "walls");
  EXPECT_EQ(told(), "\r| Meshing 25% walls");
}

TEST_F(ToolTest, ProgressSwitches) {
  struct Case { const char *name; int verbose, noRunningLine; std::string expected; };
  const Case cases[] = {
      {"quiet", 0, 0, ""},
      {"quiet with -nr", 0, 1, ""},
      // Nothing was shown, so the line end is 80 blanks, once per end.
      {"-nr -v", 1, 1, std::string(80, ' ') + "\n" + std::string(80, ' ') + "\n"},
  };
  for (const Case &c : cases) {
    out_.str("");
    toolSetVerbose(c.verbose);
    toolSetNoRunningLine(c.noRunningLine);
    toolProgress progress = readingProgress();
    toolProgressShow(&progress, 0.5f, nullptr);
    toolProgressShow(&progress, -1.0f, nullptr);
    toolProgressShow(&progress, 1.0f, nullptr);
    toolProgressShow(&progress, -1.0f, nullptr);
    EXPECT_EQ(told(), c.expected) << c.name;
  }
}

TEST(ToolStopwatch, ElapsedSecondsBorrowMilliseconds) {
  struct Case { toolTimeStamp start, stop; const char *printed; };
  const Case cases[] = {
      {{10, 900}, {12, 100}, "1.200"},
      {{10, 100}, {12, 900}, "2.800"},
      {{5, 999}, {6, 0}, "0.001"},
      {{7, 250}, {7, 250}, "0.000"},
  };
  for (const Case &c : cases) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", toolElapsedBetween(&c.start, &c.stop));
    EXPECT_STREQ(text, c.printed) << c.start.seconds << "." << c.start.milliseconds;
  }
  toolStopwatch(1);
  toolStopwatch(0);
  double elapsed = toolElapsedSeconds();
  EXPECT_GE(elapsed, 0.0);
  EXPECT_LT(elapsed, 5.0);
}

TEST_F(ToolTest, OverwriteQuestionEndsOnEveryInput) {
  struct Case { std::string answers; int result; int questions; };
  const Case cases[] = {
      {"y\n", 1, 1},
      {"Yes please\n", 1, 1},
      {"n\n", 0, 1},
      {"No\n", 0, 1},
      {"maybe\n\nY\n", 1, 3},
      {"", 0, 1},                 // end of input is a "no"
      {"what\n", 0, 2},           // so is the end after an answer that asks again
      {std::string(200, 'x') + "\ny\n", 1, 2},  // a long answer is one answer
  };
  for (const Case &c : cases) {
    out_.str("");
    FILE *in = fmemopen(const_cast<char *>(c.answers.data()), c.answers.size(), "r");
    if (!in) in = std::tmpfile();  // fmemopen refuses an empty buffer
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(toolAskOverwrite(in, "room.zr"), c.result) << c.answers;
    std::fclose(in);
    std::string question = messageFormat("qvmsg", 8, "room.zr");
    std::string expected;
    for (int i = 0; i < c.questions; ++i) expected += question + "\n";
    EXPECT_EQ(told(), expected) << c.answers;
  }
}

TEST_F(ToolTest, EndStatus) {
  char name[] = "zrtool";
  char *argv[] = {name, nullptr};
  toolStart(1, argv);
  out_.str("");
  struct Case { int pending, failed, verbose, status; bool tells308; };
  const Case cases[] = {
      {0, 0, 0, 0, false}, {0, 0, 1, 0, false}, {0, 1, 0, 1, false},
      {1, 0, 0, 1, true},  {1, 0, 1, 1, true},  {1, 1, 1, 1, true},
  };
  for (const Case &c : cases) {
    out_.str("");
    messageClearError();
    errno = 0;
    if (c.pending) messageSetLastError("qvmsg", 581, "-o");
    toolSetVerbose(c.verbose);
    EXPECT_EQ(toolEndStatus(c.failed), c.status) << c.pending << c.failed << c.verbose;
    EXPECT_EQ(told(), c.tells308 ? messageFormat("qvmsg", 308, "zrtool", "The option -o needs a value") + std::string("\n")
                                 : "")
        << c.pending << c.failed << c.verbose;
  }
}

// A program whose memory ran out where no step caught it ends as a failure
// does, the pending error told after it, not by the abort of an uncaught exception;
// a program that ends by itself keeps its status.
TEST_F(ToolTest, MemoryRunningOutAtTheTopIsToldWithStatus1) {
  char name[] = "zrtool";
  char *argv[] = {name, nullptr};
  toolStart(1, argv);
  struct Case {
    const char *name;
    int (*programMain)(int, char **);
    int status;
    bool toldMemory;
  } cases[] = {
      {"memory ran out", [](int, char **) -> int { throw std::bad_alloc(); }, 1, true},
      {"ended by itself", [](int, char **) { return 0; }, 0, false},
      {"failed by itself", [](int, char **) { return 1; }, 1, false},
  };
  for (const Case &c : cases) {
    out_.str("");
    messageClearError();
    EXPECT_EQ(toolRunMain(c.programMain, 1, argv), c.status) << c.name;
    EXPECT_EQ(told(), c.toldMemory ? messageFormat("qvmsg", 27204, "zrtool") + std::string("\n") : "") << c.name;
  }
  // The error that was pending when memory ran out is told after it.
  out_.str("");
  errno = 0;
  messageSetLastError("qvmsg", 581, "-o");
  EXPECT_EQ(toolRunMain([](int, char **) -> int { throw std::bad_alloc(); }, 1, argv), 1);
  const std::string ranOut = messageFormat("qvmsg", 27204, "zrtool");
  const std::string pending = messageFormat("qvmsg", 308, "zrtool", "The option -o needs a value");
  EXPECT_EQ(told(), ranOut + "\n" + pending + "\n");
}

// A run that ends early leaves no temporary file; the status is the ending's.
TEST_F(ToolTest, EndOfARunRemovesItsTemporaryFile) {
  QvScratchDir dir;
  const std::string temporary = dir.file("room.tzr");
  struct Case { const char *name; bool made; int failed, status; };
  const Case cases[] = {
      {"left by a failed step", true, 1, 1},
      {"none made", false, 0, 0},
      {"made, run finished", true, 0, 0},
  };
  for (const Case &c : cases) {
    if (c.made) std::fclose(std::fopen(temporary.c_str(), "w"));
    EXPECT_EQ(toolEndRun(temporary.c_str(), c.failed), c.status) << c.name;
    EXPECT_NE(access(temporary.c_str(), F_OK), 0) << c.name;
  }
  EXPECT_EQ(toolEndRun(nullptr, 0), 0);
  EXPECT_EQ(toolEndRun("", 1), 1);
}

// The opening of a program: the banner always, the usage only when asked
// for; refused options tell why, print the usage and give status 1.
TEST_F(ToolTest, StartOrUsageAndRefusedOptions) {
  static int usages = 0;
  auto usage = [] { ++usages; };
  char name[] = "zrtool", help[] = "-h", input[] = "room.zm";
  struct Case { std::vector<char *> words; int usage; };
  const Case cases[] = {{{name}, 1}, {{name, help}, 1}, {{name, input}, 0}};
  for (const Case &c : cases) {
    usages = 0;
    out_.str("");
    std::vector<char *> argv = c.words;
    argv.push_back(nullptr);
    EXPECT_EQ(toolStartOrUsage(static_cast<int>(c.words.size()), argv.data(), usage), c.usage);
    EXPECT_EQ(usages, c.usage);
    EXPECT_EQ(told().rfind("zrtool ", 0), 0u) << "the banner comes first: " << told();
  }
  usages = 0;
  out_.str("");
  errno = 0;
  messageSetLastError("qvmsg", 581, "-o");
  EXPECT_EQ(toolRefuseOptions(MSG_INFO, usage), TOOL_EXIT_FAILURE);
  EXPECT_EQ(usages, 1);
  EXPECT_EQ(told(), messageFormat("qvmsg", 38, "zrtool") + std::string(" ") +
                        "The option -o needs a value\n\n");
}

// The error that ends a run is told once: not again after the program told
// it, and without a second program name when the text starts with one.
TEST_F(ToolTest, EndingErrorIsToldOnce) {
  char name[] = "zrtool";
  char *argv[] = {name, nullptr};
  toolStart(1, argv);
  errno = 0;
  messageSetLastError("qvmsg", 581, "-o");
  toolTellPendingError();
  out_.str("");
  EXPECT_EQ(toolEndStatus(0), 1);
  EXPECT_EQ(told(), "");

  messageSetLastError("qvmsg", 308, "zrtool", "room.zr cannot be read");
  out_.str("");
  EXPECT_EQ(toolEndStatus(0), 1);
  EXPECT_EQ(told(), "zrtool: room.zr cannot be read\n");

  // A reader's own reason stays behind the program's message.
  messageSetLastError("qvmsg", 581, "-x");
  toolSetErrorKeepingReason(581, "-y");
  EXPECT_STREQ(messageGetLastError(), "The option -y needs a value: The option -x needs a value");
  messageClearError();
  toolSetErrorKeepingReason(581, "-y");
  EXPECT_STREQ(messageGetLastError(), "The option -y needs a value");
}

// A reader's reason that names the file the program's message names loses
// that name, so that the line names the file once; another file's stays.
TEST_F(ToolTest, AFileIsNamedOnceBeforeItsReason) {
  struct Case {
    const char *reason;  // null: none pending
    const char *told;
  };
  const Case cases[] = {
      {"bad.vw, line 9: clip reversed", "zrtool: bad.vw: line 9: clip reversed"},
      {"bad.vw: No such file or directory", "zrtool: bad.vw: No such file or directory"},
      {"other.vw, line 9: clip reversed", "zrtool: bad.vw: other.vw, line 9: clip reversed"},
      {"bad.vwx, line 9: clip reversed", "zrtool: bad.vw: bad.vwx, line 9: clip reversed"},
      {"bad.vw", "zrtool: bad.vw: bad.vw"},
      {nullptr, "zrtool: bad.vw"},
  };
  for (const Case &c : cases) {
    messageClearError();
    errno = 0;
    if (c.reason) messageSetLastError("qvmsg", 27006, c.reason);
    toolSetFileErrorKeepingReason("bad.vw", 308, "zrtool", "bad.vw");
    EXPECT_STREQ(messageGetLastError(), c.told) << (c.reason ? c.reason : "none");
  }
  messageClearError();
}

// Number options: the whole word must be a number within the range.
TEST_F(ToolTest, NumbersOfOptions) {
  struct Case { const char *word; bool whole, decimal; };
  const Case cases[] = {
      {"12", true, true},    {"0", true, true},     {"-1", false, false}, {"101", false, false},
      {"abc", false, false}, {"12x", false, false}, {"", false, false},   {"2.5", false, true},
      {"nan", false, false}, {"1e1", false, true},  {" 7", true, true},   {"99999999999", false, false},
      // Decimal only: "-termp 0x10" once ran as 16.
      {"0x10", false, false}, {"0X1p4", false, false}, {"0x", false, false}, {"inf", false, false},
      {"+Infinity", false, false}, {".5", false, true}, {"5.", false, true}, {"+2.5e-1", false, true},
      {"1e", false, false},  {"1e+", false, false},  {"1.5.2", false, false},
  };
  for (const Case &c : cases) {
    int whole = -7;
    double decimal = -7;
    messageClearError();
    EXPECT_EQ(toolReadInt("-n", 0, c.word, 0, 100, &whole) != 0, c.whole) << c.word;
    EXPECT_EQ(whole, c.whole ? std::atoi(c.word) : -7) << c.word;
    EXPECT_EQ(messageHasError() != 0, !c.whole) << c.word;
    if (!c.whole) {
      EXPECT_NE(std::string(messageGetLastError()).find("-n"), std::string::npos);
    }
    EXPECT_EQ(toolReadFloat("-n", 0, c.word, 0.0, 100.0, &decimal) != 0, c.decimal) << c.word;
    if (c.decimal) {
      EXPECT_EQ(decimal, std::strtod(c.word, nullptr)) << c.word;
    }
  }
}

TEST_F(ToolTest, StartUpAndOptionErrorTexts) {
  char name[] = "./bin/zrtool";
  char *argv[] = {name, nullptr};
  messageSetLastError("left over", 0);
  toolStart(1, argv);
  EXPECT_STREQ(toolProgramName(), "./bin/zrtool");
  EXPECT_FALSE(messageHasError());
  EXPECT_EQ(told().rfind("./bin/zrtool ", 0), 0u) << told();

  out_.str("");
  errno = 0;
  messageSetLastError("qvmsg", 581, "-x%1");  // the error's %1 prints as it is
  toolTellOptionError(MSG_INFO);
  EXPECT_EQ(told(), messageFormat("qvmsg", 38, "./bin/zrtool") + std::string(" ") +
                        "The option -x%1 needs a value\n\n");
}

TEST(ToolUsage, NoArgumentsOrHelpAlone) {
  struct Case { std::vector<std::string> words; int usage; };
  const Case cases[] = {
      {{"zrtool"}, 1}, {{"zrtool", "-h"}, 1}, {{"zrtool", "-h", "room.zm"}, 0},
      {{"zrtool", "room.zm"}, 0}, {{"zrtool", "-hh"}, 0},
  };
  for (const Case &c : cases) {
    std::vector<char *> argv;
    for (const std::string &w : c.words) argv.push_back(const_cast<char *>(w.c_str()));
    EXPECT_EQ(toolWantsUsage(static_cast<int>(argv.size()), argv.data()), c.usage)
        << c.words.size();
  }
}

// Views of a list whose pictures would be one: the first two named, with
// the picture; names that differ only by folder or extension collide.
TEST(ToolViewPictures, TwoViewsOfOneNameAreFound) {
  struct Case {
    std::vector<std::string> files;
    bool unique;
    std::string first, second, picture;
  };
  const Case cases[] = {
      {{"day/front.vw", "night/front.vw"}, false, "day/front.vw", "night/front.vw", "outfront.png"},
      {{"a.vw", "front.vw", "b.vw", "front.view"}, false, "front.vw", "front.view", "outfront.png"},
      {{"a.vw", "b.vw", "a.vw"}, false, "a.vw", "a.vw", "outa.png"},
      {{"day/front.vw", "day/back.vw", "night/side.vw"}, true, "", "", ""},
      {{"front.vw"}, true, "", "", ""},
      {{}, true, "", "", ""},
  };
  for (const Case &c : cases) {
    std::string first, second, picture;
    EXPECT_EQ(toolViewPicturesUnique(c.files, "out.png", &first, &second, &picture), c.unique) << c.files.size();
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(picture, c.picture);
  }
}

// A frame list that is a pipe gives its frames as they come: the first is
// taken before the writer has written the second, and a word that is no
// frame ends the walk, marked failed, with the error pending. A regular
// file is read whole first.
TEST_F(ToolTest, AFrameListThatIsAPipeIsReadAsItComes) {
  char folder[] = "/tmp/toolframesXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string pipeName = std::string(folder) + "/frames";
  ASSERT_EQ(mkfifo(pipeName.c_str(), 0600), 0);
  // A writer that stays open: a list read to its end first would never end.
  const int writer = open(pipeName.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "3\n", 2), 2);
  alarm(60);  // a hang is a failure
  toolFrameRange range{0, 100, false, true};
  range.motionFirst = 0;
  range.motionLast = 100;
  toolFrameWalk walk = toolFrameWalkBegin(range, 1, &pipeName, "walk.qva");
  int frame = -1;
  ASSERT_TRUE(toolFrameWalkNext(&walk, &frame));
  EXPECT_EQ(frame, 3);
  ASSERT_EQ(write(writer, "7 x\n", 4), 4);
  ASSERT_TRUE(toolFrameWalkNext(&walk, &frame));
  EXPECT_EQ(frame, 7);
  EXPECT_FALSE(toolFrameWalkNext(&walk, &frame));
  EXPECT_TRUE(walk.failed);
  EXPECT_TRUE(messageHasError());
  toolFrameWalkEnd(&walk);
  alarm(0);
  close(writer);

  const std::string fileName = std::string(folder) + "/frames.ff";
  FILE *list = std::fopen(fileName.c_str(), "w");
  ASSERT_NE(list, nullptr);
  std::fputs("5\n9\n", list);
  std::fclose(list);
  toolFrameWalk whole = toolFrameWalkBegin(range, 1, &fileName, "walk.qva");
  EXPECT_EQ(whole.frames, (std::vector<int>{5, 9}));
  EXPECT_EQ(whole.list.file, nullptr);
  std::remove(fileName.c_str());
  std::remove(pipeName.c_str());
  rmdir(folder);
}

}  // namespace
