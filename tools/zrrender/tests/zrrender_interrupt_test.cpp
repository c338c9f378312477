// zrrender stopped: by an interrupt, a kill or a picture that cannot be
// written; the files it removes or keeps, what it says, and the commands
// it prints that go on to the pictures left.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "image.h"
#include "model.h"
#include "prepfile.h"
#include "qvmessage.h"
#include "qvpeers.h"
#include "qvsanitized.h"
#include "qvsolvedroom.h"
#include "qvstop.h"
#include "qvtestmessages.h"
#include "view.h"
#include "viewfile.h"
#include "zrrender_fixture.h"

using namespace zrrenderfix;

namespace {

// zrrender started on pipes as a frame-list server with "-nr -ff -" on a
// screen of 100 x 130: its standard error goes to a file.
struct FrameServer {
  pid_t child = -1;
  int toProgram = -1, fromProgram = -1;

  bool start(const std::vector<std::string> &words, const std::string &errors) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    child = fork();
    if (child < 0) return false;
    if (child == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(errorFile, 2);
      close(in[1]);
      close(out[0]);
      setenv("QV_SCREEN_SIZE", "100x130", 1);
      std::vector<char *> argv;
      for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toProgram = in[1];
    fromProgram = out[0];
    return true;
  }
  // The next protocol byte, or -1 at the end of the output.
  int nextByte() const {
    char byte = 0;
    return read(fromProgram, &byte, 1) == 1 ? byte : -1;
  }
  bool sendFrame(const char *number) const {
    const std::string line = std::string(number) + "\n";
    return write(toProgram, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  // Interrupts the program; its exit status, or -1 when it did not exit.
  int interrupt() {
    kill(child, SIGINT);
    int status = 0;
    const bool ended = waitpid(child, &status, 0) == child;
    close(toProgram);
    close(fromProgram);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

}  // namespace

// An interrupt removes the current frame's temporary files, exactly the
// tile numbers of its n x n tiles, and ends with 1 after message 211; one
// that comes before the first frame tells the same.
TEST_F(ZrrenderTest, InterruptRemovesTheFrameTemporaries) {
  const std::string program = binary("zrrender");
  const std::vector<std::string> words = {
      program, "-nr", "-il", "-x", "200", "-y", "200", "-af", file("walk.qva"), "-ff", "-",
      file("room.zr"), file("walk.tif")};
  const std::string interrupted = messageFormat("qvmsg", 211, program.c_str());

  FrameServer early;
  ASSERT_TRUE(early.start(words, file("early.txt")));
  ASSERT_EQ(early.nextByte(), '\x06');  // ready for frames
  EXPECT_EQ(early.interrupt(), 1);
  EXPECT_NE(readText(file("early.txt")).find(interrupted), std::string::npos) << readText(file("early.txt"));

  FrameServer server;
  ASSERT_TRUE(server.start(words, file("errors.txt")));
  ASSERT_EQ(server.nextByte(), '\x06');  // ready for frames
  ASSERT_TRUE(server.sendFrame("12"));
  ASSERT_EQ(server.nextByte(), '\x06');  // frame 12 done; waiting for the next number
  const std::string frame = file("walk0012.tif");
  // The fields and tiles are hidden beside the frame, named with the process.
  const std::string part = file(".walk0012.tif." + std::to_string(server.child));
  std::vector<std::string> temporaries = {part + "_tmp_1i", part + "_tmp_2i"};
  for (int tile = 1; tile <= 4; ++tile)
    for (const char *field : {"", "_tmp_1i", "_tmp_2i"})
      temporaries.push_back(part + field + "_tmp_" + std::to_string(tile));
  for (const std::string &name : temporaries) writeText(name, "x");
  writeText(part + "_tmp_5", "not a tile of this frame");
  EXPECT_EQ(server.interrupt(), 1);
  for (const std::string &name : temporaries) EXPECT_FALSE(exists(name)) << name;
  EXPECT_TRUE(exists(part + "_tmp_5"));
  EXPECT_TRUE(exists(frame));
  EXPECT_NE(readText(file("errors.txt")).find(interrupted), std::string::npos);
  // The last line says where the work is: nothing written before the first
  // frame; after frame 12, the frames up to it, and how to go on.
  EXPECT_NE(readText(file("early.txt")).find(told(27562)), std::string::npos) << readText(file("early.txt"));
  EXPECT_NE(readText(file("errors.txt")).find(messageFormat("qvmsg", 27563, 12)), std::string::npos)
      << readText(file("errors.txt"));
}

// A picture that cannot be written (a full disk, here a file-size limit;
// a folder where the frame's file would go) stops the animation where an
// interrupt would, and says so: the frames written, and the option that
// goes on from the frame not written. It once printed no "-sf".
TEST_F(ZrrenderTest, AFrameThatCannotBeWrittenSaysWhereToGoOn) {
  struct Case {
    const char *name, *extension;
    std::string before;  // run first, in the same shell
    int next;            // the frame not written
  };
  const Case cases[] = {
      {"file-size limit", "bmp", "trap '' XFSZ; ulimit -f 1;", 0},
      {"folder", "png", "mkdir " + file("walk0004.png") + ";", 4},
  };
  for (const Case &c : cases) {
    const std::string output = file(std::string("walk.") + c.extension);
    ProgramRun r = qvRunCommand(c.before + " " + binary("zrrender") + " -x 24 -y 24 -sf 0 -ef 8 -step 2 -af " +
                                file("walk.qva") + " " + file("room.zr") + " " + output + " < /dev/null 2>&1");
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.output;
    char frame[32];
    std::snprintf(frame, sizeof frame, "walk%04d.%s", c.next, c.extension);
    const std::string where = messageFormat("qvmsg", 27557, c.next, file(frame).c_str());
    EXPECT_NE(r.output.find(where), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(" -sf " + std::to_string(c.next) + " "), std::string::npos) << c.name << "\n" << r.output;
    for (int made = 0; made < c.next; made += 2) {
      std::snprintf(frame, sizeof frame, "walk%04d.%s", made, c.extension);
      EXPECT_EQ(access(file(frame).c_str(), F_OK), 0) << c.name << " " << frame;
    }
    EXPECT_TRUE(namesWith(".walk").empty()) << c.name << ": a hidden file is left";
  }
}

// A tiled picture's hidden tiles, which a run killed while joining them
// (SIGKILL: no handler runs) leaves beside the picture, are removed and
// told by the next run for that picture, whatever size it draws. They
// were once left for good.
TEST_F(ZrrenderTest, TilesThatAKilledRunLeftAreRemovedByTheNextRun) {
  const std::string poster = file("poster.tif");
  setenv("QV_SCREEN_SIZE", "300x300", 1);
  const QvStoppedRun killed = qvStopWhenTold(binary("zrrender"), {"-v", "-x", "1000", "-y", "800", file("room.zr"), poster},
                                             messageFormat("qvmsg", 122), SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(killed.status)) << killed.output;
  const std::vector<std::string> left = namesWith(".poster.tif.");
  ASSERT_EQ(left.size(), 12u) << killed.output;  // 4 x 3 tiles of 300 x 270 pixels at most
  ProgramRun next = run("-x 400 -y 300 " + file("room.zr") + " " + poster, "/dev/null", "QV_SCREEN_SIZE=300x300");
  unsetenv("QV_SCREEN_SIZE");
  EXPECT_EQ(next.status, 0) << next.output;
  EXPECT_NE(next.output.find(messageFormat("qvmsg", 28322, binary("zrrender").c_str(), 12, poster.c_str())),
            std::string::npos)
      << next.output;
  EXPECT_EQ(namesWith(".poster"), std::vector<std::string>{}) << next.output;
  EXPECT_EQ(namesWith("poster"), std::vector<std::string>{"poster.tif"});
}

// Interrupted in a range of frames, zrrender once said only "interrupted".
// Its last line names the frame not written and the option that goes on
// from there; the frames before it are written, and the continuation
// makes the rest: together every frame of the range. SIGINT and SIGTERM
// end alike, with status 1.
TEST_F(ZrrenderTest, AnInterruptedAnimationSaysWhereToGoOn) {
  const std::string program = binary("zrrender");
  const std::vector<std::string> range = {"-x", "24", "-y", "24", "-sf", "0", "-ef", std::to_string(kLastFrame),
                                          "-step", "2", "-af", file("walk.qva"), file("room.zr"), file("walk.png")};
  std::vector<std::string> words = {"-v"};
  words.insert(words.end(), range.begin(), range.end());
  auto frameName = [&](int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "walk%04d.png", frame);
    return file(name);
  };
  int next = -1;
  for (int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber == SIGINT ? "SIGINT" : "SIGTERM");
    for (const std::string &made : namesWith("walk0")) std::remove(file(made).c_str());
    QvStoppedRun stopped = qvStopWhenTold(program, words, messageFormat("qvmsg", 301, 6), signalNumber);
    ASSERT_TRUE(WIFEXITED(stopped.status)) << stopped.status << "\n" << stopped.output;
    EXPECT_EQ(WEXITSTATUS(stopped.status), 1) << stopped.output;
    ASSERT_NE(stopped.output.find(messageFormat("qvmsg", 211, program.c_str())), std::string::npos)
        << stopped.output;
    // The command goes on with "-sf N": N is the first frame not written.
    const std::string goOn = " -af " + file("walk.qva") + " -sf ";
    const size_t at = stopped.output.rfind(goOn);
    ASSERT_NE(at, std::string::npos) << stopped.output;
    ASSERT_NE(stopped.output.rfind(messageFormat("qvmsg", 742, "")), std::string::npos) << stopped.output;
    next = std::atoi(stopped.output.c_str() + at + goOn.size());
    ASSERT_GE(next, 6) << stopped.output;
    ASSERT_LE(next, kLastFrame + 2) << stopped.output;
    for (int frame = 0; frame < next; frame += 2) EXPECT_TRUE(exists(frameName(frame))) << frame;
    EXPECT_EQ(static_cast<int>(namesWith("walk0").size()), next / 2) << stopped.output;
    EXPECT_TRUE(namesWith("_tmp_").empty());
  }
  // The continuation makes the frames left, and only those: with the frames
  // kept, every frame of the range.
  ProgramRun rest = run("-x 24 -y 24 -sf " + std::to_string(next) + " -ef " + std::to_string(kLastFrame) +
                        " -step 2 -af " + file("walk.qva") + " " + file("room.zr") + " " + file("walk.png"));
  EXPECT_EQ(rest.status, 0) << rest.output;
  EXPECT_EQ(namesWith("walk0").size(), size_t(kLastFrame / 2 + 1));
  EXPECT_TRUE(exists(frameName(kLastFrame)));
}

// Interrupted in a list file's frames, zrrender writes the frames not yet
// made beside the output and prints the command that makes them from that
// list: the frames kept and the frames it makes are every frame of the
// list, each once. Two signals together (a supervisor's SIGTERM to the
// program and to its group, Ctrl-C with a SIGTERM) are that one interrupt,
// told on a line of its own after the frame's.
TEST_F(ZrrenderTest, AnInterruptedFrameListListsTheFramesLeft) {
  const std::string program = binary("zrrender");
  std::string list;
  for (int frame = 0; frame <= kLastFrame; frame += 2) list += std::to_string(frame) + "\n";
  writeText(file("all.ff"), list);
  const std::vector<std::string> words = {"-v", "-x", "24", "-y", "24", "-af", file("walk.qva"), "-ff",
                                          file("all.ff"), file("room.zr"), file("list.png")};
  struct Case {
    const char *name;
    int signal, then;
  };
  const Case cases[] = {{"SIGINT", SIGINT, 0}, {"SIGTERM twice", SIGTERM, SIGTERM}, {"SIGINT and SIGTERM", SIGINT, SIGTERM}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string &made : namesWith("list0")) std::remove(file(made).c_str());
    std::remove(file("list.partial.ff").c_str());
    QvStoppedRun stopped = qvStopWhenTold(program, words, messageFormat("qvmsg", 301, 6), c.signal, 1, c.then);
    ASSERT_TRUE(WIFEXITED(stopped.status)) << stopped.status << "\n" << stopped.output;
    EXPECT_EQ(WEXITSTATUS(stopped.status), 1) << stopped.output;
    EXPECT_EQ(qvOccurrences(stopped.output, messageFormat("qvmsg", 211, program.c_str())), 1) << stopped.output;
    EXPECT_NE(stopped.output.find("\n" + std::string(messageFormat("qvmsg", 211, program.c_str()))), std::string::npos)
        << stopped.output;
    // The list left holds exactly the frames whose pictures are not there.
    const std::string left = file("list.partial.ff");
    ASSERT_TRUE(exists(left)) << stopped.output;
    std::string expected;
    size_t made = 0;
    for (int frame = 0; frame <= kLastFrame; frame += 2) {
      char name[32];
      std::snprintf(name, sizeof name, "list%04d.png", frame);
      if (exists(file(name))) ++made;
      else expected += std::to_string(frame) + "\n";
    }
    EXPECT_GE(made, 3u) << stopped.output;
    EXPECT_EQ(readText(left), expected) << stopped.output;
    const std::string prefix = messageFormat("qvmsg", 742, "");
    const size_t at = stopped.output.find(prefix);
    ASSERT_NE(at, std::string::npos) << stopped.output;
    std::string command = stopped.output.substr(at + prefix.size());
    command = command.substr(0, command.find('\n'));
    EXPECT_NE(command.find("-ff " + left), std::string::npos) << command;
    ProgramRun rest = qvRunCommand(command + " 2>&1 < /dev/null");
    EXPECT_EQ(rest.status, 0) << command << "\n" << rest.output;
    EXPECT_EQ(namesWith("list0").size(), size_t(kLastFrame / 2 + 1)) << rest.output;
  }
}

// Interrupted in a list of view files, zrrender names the view whose
// picture is not written and the list that goes on from it; the pictures
// of the views before it are kept.
TEST_F(ZrrenderTest, AnInterruptedViewListNamesTheViewsLeft) {
  model room;
  modelInit(&room);
  ASSERT_EQ(modelReadAscii(file("room.zm").c_str(), &room, 0, nullptr, 0), 1);
  const view stored = *modelGetView(&room);
  modelFree(&room);
  const std::string program = binary("zrrender");
  std::vector<std::string> words = {"-v", "-x", "32", "-y", "32", "-svf"};
  std::vector<std::string> views;
  for (int i = 0; i < 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "v%02d.vw", i);
    views.push_back(file(name));
    ASSERT_EQ(viewWriteFile(views.back().c_str(), &stored), 1);
    words.push_back(views.back());
  }
  for (const char *w : {"-evf"}) words.push_back(w);
  words.push_back(file("room.zr"));
  words.push_back(file("shot.png"));
  QvStoppedRun stopped = qvStopWhenTold(program, words, messageFormat("qvmsg", 138, views[4].c_str()), SIGINT);
  ASSERT_TRUE(WIFEXITED(stopped.status)) << stopped.status << "\n" << stopped.output;
  EXPECT_EQ(WEXITSTATUS(stopped.status), 1) << stopped.output;
  const std::string goOn = std::string(messageFormat("qvmsg", 742, program.c_str())) + " -v -x 32 -y 32 -svf ";
  const size_t at = stopped.output.rfind(goOn);
  ASSERT_NE(at, std::string::npos) << stopped.output;
  // The first view left, and every one after it, in order.
  size_t first = 0;
  while (first < views.size() && stopped.output.compare(at + goOn.size(), views[first].size(), views[first]) != 0)
    ++first;
  ASSERT_LT(first, views.size()) << stopped.output;
  std::string left;
  for (size_t i = first; i < views.size(); ++i) left += (i > first ? " " : "") + views[i];
  EXPECT_EQ(stopped.output.compare(at + goOn.size(), left.size() + 5, left + " -evf"), 0) << stopped.output;
  for (size_t i = 0; i < views.size(); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "shotv%02d.png", static_cast<int>(i));
    EXPECT_EQ(exists(file(name)), i < first) << name;
  }
}

// An interrupt or a kill that comes while a picture is being written, its
// tiles and the writer's unfinished file on disk, leaves nothing behind in
// the picture's folder; SIGKILL, which nothing can catch, only hidden
// files. The signal is sent when the first file appears there.
TEST_F(ZrrenderTest, SignalWhileWritingLeavesNoFile) {
  const std::string out = file("out");
  for (int signalNumber : {SIGINT, SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signalNumber == SIGINT ? "SIGINT" : signalNumber == SIGTERM ? "SIGTERM" : "SIGKILL");
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, out.c_str(), IN_CREATE), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      setenv("QV_SCREEN_SIZE", "100x130", 1);
      const std::string program = binary("zrrender"), input = file("room.zr"),
                        picture = out + "/room.png";
      execl(program.c_str(), program.c_str(), "-x", "800", "-y", "800", input.c_str(),
            picture.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    // Waits for the first file in the folder; polls only to notice a run that ends first.
    std::string created;
    int status = 0;
    bool ended = false;
    while (created.empty() && !ended) {
      pollfd ready{watch, POLLIN, 0};
      if (poll(&ready, 1, 100) > 0) {
        alignas(inotify_event) char events[4096];
        const ssize_t got = read(watch, events, sizeof events);
        if (got > 0) created = reinterpret_cast<inotify_event *>(events)->name;
      }
      ended = waitpid(child, &status, WNOHANG) == child;
    }
    if (!ended) {
      kill(child, signalNumber);
      ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    close(watch);
    EXPECT_FALSE(created.empty()) << "the run wrote nothing";
    ASSERT_TRUE(WIFEXITED(status) || WIFSIGNALED(status));
    std::vector<std::string> left;
    if (DIR *dir = opendir(out.c_str())) {
      while (dirent *entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
          left.push_back(entry->d_name);
      closedir(dir);
    }
    if (signalNumber == SIGKILL) {
      // Nothing can remove them: what is left is hidden, the tiles as the output's own file.
      for (const std::string &name : left) EXPECT_EQ(name[0], '.') << name;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "first file " << created;
      EXPECT_TRUE(left.empty()) << "first file " << created << ", left " << left.front();
    }
    for (const std::string &name : left) std::remove((out + "/" + name).c_str());
    rmdir(out.c_str());
  }
}

// The command an interrupt prints makes every picture not yet written
// under the name the whole run gives it: the views of a list (the last one
// left once went on as a list of one, which draws under the output's own
// name, v.png for vb.png), a range of frames and a list file's frames. Each
// run is stopped as a picture begins, then its command is run: the pictures
// are the whole run's, name for name and byte for byte.
TEST_F(ZrrenderTest, EveryPrintedCommandMakesThePicturesLeftUnderTheirNames) {
  model room;
  modelInit(&room);
  ASSERT_EQ(modelReadAscii(file("room.zm").c_str(), &room, 0, nullptr, 0), 1);
  view look = *modelGetView(&room);
  modelFree(&room);
  const std::string a = file("a.vw"), b = file("b.vw");
  ASSERT_EQ(viewWriteFile(a.c_str(), &look), 1);
  look.azimuth = std::fmod(look.azimuth + 30.0f, 360.0f);
  ASSERT_EQ(viewWriteFile(b.c_str(), &look), 1);
  writeText(file("some.ff"), "0\n2\n4\n");
  const std::vector<std::string> size = {"-v", "-x", "24", "-y", "24"};
  struct Case {
    const char *name;
    std::vector<std::string> words;  // after the size, before the input and the output
    std::vector<std::string> marks;  // where a run is stopped (after the first picture), each in turn
  };
  const Case cases[] = {
      {"views", {"-svf", a, b, "-evf"}, {told(138, b)}},
      {"frames", {"-sf", "0", "-ef", "4", "-step", "2", "-af", file("walk.qva")},
       {messageFormat("qvmsg", 301, 2), messageFormat("qvmsg", 301, 4)}},
      {"a list file", {"-af", file("walk.qva"), "-ff", file("some.ff")}, {messageFormat("qvmsg", 301, 4)}},
  };
  // The pictures in the folder and their bytes.
  auto pictures = [this]() {
    std::vector<std::pair<std::string, std::string>> made;
    for (const std::string &name : namesWith(".png")) made.emplace_back(name, readText(file(name)));
    return made;
  };
  auto removePictures = [this]() {
    for (const std::string &name : namesWith(".png")) std::remove(file(name).c_str());
  };
  const std::string program = binary("zrrender");
  const std::string prefix = messageFormat("qvmsg", 742, "");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words = size;
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.push_back(file("room.zr"));
    words.push_back(file("v.png"));
    removePictures();
    std::string line = program;
    for (const std::string &w : words) line += " " + w;
    ProgramRun whole = qvRunCommand(line + " < /dev/null 2>&1");
    ASSERT_EQ(whole.status, 0) << whole.output;
    const auto expected = pictures();
    ASSERT_GE(expected.size(), 2u);
    for (const std::string &mark : c.marks) {
      SCOPED_TRACE(mark);
      removePictures();
      const QvStoppedRun stopped = qvStopWhenTold(program, words, mark, SIGINT);
      ASSERT_TRUE(WIFEXITED(stopped.status)) << stopped.output;
      const size_t at = stopped.output.rfind(prefix);
      if (at != std::string::npos) {
        std::string command = stopped.output.substr(at + prefix.size());
        command = command.substr(0, command.find('\n'));
        ProgramRun rest = qvRunCommand(command + " < /dev/null 2>&1");
        EXPECT_EQ(rest.status, 0) << command << "\n" << rest.output;
      } else {
        // Stopped once the last picture was written: nothing is left to make.
        const bool whole = WEXITSTATUS(stopped.status) == 0 || stopped.output.find(told(27566)) != std::string::npos ||
                           stopped.output.find(told(29960)) != std::string::npos;
        EXPECT_TRUE(whole) << stopped.output;
      }
      EXPECT_TRUE(pictures() == expected) << stopped.output;
    }
  }
}
