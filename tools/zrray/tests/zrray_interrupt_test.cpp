// zrray and zrrayf stopped: by an interrupt, a kill or an output that cannot
// take a row; what they keep, what they say, and the commands they print
// that go on to the pictures of a run never stopped.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../../zrrad/tests/zrrad_fixtures.h"
#include "viewfile.h"
#include "zrray_fixture.h"

using namespace zrrayfix;

// Interrupted by SIGINT or SIGTERM (or a hang-up), zrray keeps its rows as a partial image
// beside the output, never under the output's name, says so, prints the
// command that continues and ends with status 1; that command gives the
// image of a run never stopped, byte for byte, antialiased too: the
// continued rows pick the sample patterns an uninterrupted run picks. A
// kill leaves the rows under the writer's hidden temporary name, stamped
// as a kept partial image is.
// Two signals together (a supervisor's) are the one interrupt; a second
// interrupt (here any later signal) stops at once, and what it keeps is
// continued as well.
TEST_F(ZrrayTest, AnInterruptedRunContinuedWithRecoverGivesTheSameImage) {
  struct Case {
    int signal;
    std::string base, antialias;
    int then = 0;                   // a second signal sent with the first
    const char *window = nullptr;   // QV_INTERRUPT_WINDOW
  };
  const Case cases[] = {{SIGINT, "int", "-aa 1"},    {SIGTERM, "term", "-aa 1"}, {SIGKILL, "kill", "-aa 1"},
                        {SIGHUP, "hup", "-aa 1"},
                        {SIGINT, "aaint", "-aa 2"},  {SIGKILL, "aakill", "-aa 2"},
                        {SIGTERM, "aaaterm", "-aaa 0.1 4 0.5"},
                        {SIGTERM, "together", "-aa 1", SIGTERM},
                        {SIGINT, "intterm", "-aa 2", SIGTERM},
                        {SIGINT, "atonce", "-aa 1", SIGTERM, "0"},
                        {SIGINT, "aaatonce", "-aa 2", SIGTERM, "0"}};
  for (const Case &c : cases) {
    std::optional<QvInterruptWindow> window;
    if (c.window) window.emplace(c.window);
    const bool atOnce = c.window != nullptr;
    std::string key = c.antialias;
    std::replace(key.begin(), key.end(), ' ', '_');
    const std::string whole = file("whole" + key + ".rgb");
    if (!exists(whole)) {
      QvProgramRun r = run("zrray", c.antialias + " -x 64 -y 720 " + room() + " " + whole);
      ASSERT_EQ(r.status, 0) << r.output;
    }
    const std::string name = c.base + ".rgb", output = file(name), kept = file(c.base + ".partial.rgb");
    std::vector<std::string> all = {"-v", "-x", "64", "-y", "720"};
    std::istringstream antialias(c.antialias);
    for (std::string word; antialias >> word;) all.push_back(word);
    all.push_back(room());
    all.push_back(output);
    // Row 40 is told once rows 0 to 39 are on disk.
    QvStoppedRun stopped = qvStopWhenTold(binary("zrray"), all, messageFormat("qvmsg", 214, 40), c.signal, 1, c.then);
    if (c.signal == SIGKILL) {
      ASSERT_TRUE(WIFSIGNALED(stopped.status)) << name << " status " << stopped.status << "\n" << stopped.output;
    } else {
      ASSERT_TRUE(WIFEXITED(stopped.status) && WEXITSTATUS(stopped.status) == 1)
          << name << " status " << stopped.status << "\n" << stopped.output;
    }
    EXPECT_FALSE(exists(output)) << name;
    std::string partial = kept, command;
    if (c.signal == SIGKILL) {
      const std::vector<std::string> hidden = namesStarting("." + name + ".");
      ASSERT_EQ(hidden.size(), 1u) << name;
      partial = file(hidden[0]);
      command = binary("zrray") + " -recover " + partial + " " + c.antialias + " -x 64 -y 720 " + room() + " " +
                output;
      // The hidden file is stamped too: rows of other shading options are refused.
      QvProgramRun other = run("zrray", "-recover " + partial + " -sh " + c.antialias + " -x 64 -y 720 " + room() +
                                            " " + file("other.rgb"));
      EXPECT_EQ(other.status, 1) << other.output;
      EXPECT_NE(other.output.find(messageFormat("qvmsg", 27072, binary("zrray").c_str(), partial.c_str(),
                                                file("other.rgb").c_str())),
                std::string::npos)
          << other.output;
    } else {
      EXPECT_TRUE(namesStarting("." + name).empty()) << name << ": a temporary file is left";
      const std::string prefix = told(742, "");
      const size_t at = stopped.output.find(prefix);
      ASSERT_NE(at, std::string::npos) << stopped.output;
      command = stopped.output.substr(at + prefix.size());
      command = command.substr(0, command.find('\n'));
      const std::string stoppedAtOnce = messageFormat("qvmsg", 746, binary("zrray").c_str(), kept.c_str());
      EXPECT_EQ(stopped.output.find(stoppedAtOnce) != std::string::npos, atOnce) << stopped.output;
    }
    if (c.signal != SIGKILL && !atOnce) {
      // "... KEPT holds N of the 720 rows of OUTPUT ...", N at least the rows seen written.
      std::string said = messageFormat("qvmsg", 741, binary("zrray").c_str(), kept.c_str(), 0, 720, output.c_str());
      said = said.substr(0, said.find(" 0 of"));
      const size_t saidAt = stopped.output.find(said);
      ASSERT_NE(saidAt, std::string::npos) << stopped.output;
      EXPECT_GE(std::atoi(stopped.output.c_str() + saidAt + said.size()), 40) << stopped.output;
    }
    const std::string before = readBytes(partial);
    QvProgramRun resumed = qvRunCommand(command + " 2>&1 < /dev/null");
    ASSERT_EQ(resumed.status, 0) << command << "\n" << resumed.output;
    EXPECT_EQ(readBytes(output), readBytes(whole)) << name;
    if (c.signal == SIGKILL) {
      EXPECT_FALSE(exists(partial)) << name << ": the hidden file a killed run left is not removed";
    } else {
      EXPECT_EQ(readBytes(partial), before) << name << ": the partial image is only read";
    }
  }
}

// The command printed at an interrupt in the second picture of a list takes
// up every picture not yet finished, and only those: the pictures are those
// of a run never stopped, byte for byte, and a finished picture is never
// written again. The interrupt tells the pictures finished and the views
// left; with nothing kept to continue from (a png output, or zrrayf's
// values) the interrupted picture is made again from its first row, its
// antialiasing samples those of the run never stopped. The interrupt is
// sent once the second picture's row 40 is told, and may be taken later
// (in a later row, between pictures or in the third): what is told must
// match what is on disk wherever it is taken.
TEST_F(ZrrayTest, AnInterruptedListIsContinuedToItsEnd) {
  view v = {};
  viewInit(&v, VIEW_PERSPECTIVE, 5.0f);
  const vec3 target{3, 3, 1};
  const vec3 eyes[] = {{1, 1, 1.5f}, {4, 1, 1.2f}, {1, 4, 1.8f}};
  const char *names[] = {"va.vw", "vb.vw", "vc.vw"};
  for (int i = 0; i < 3; ++i) {
    viewSetEyeTarget(&v, &eyes[i], &target);
    ASSERT_EQ(viewWriteFile(file(names[i]).c_str(), &v), 1);
  }
  writeBytes(file("walk.qva"),
             "QVA02A\n\nfps\t30\nstart\t0s\nend\t10s\nloop\tfalse\n"
             "path {\n  {\n    1 1 1.5\n    along\n  }\n  {\n    3 3 1.5\n    along\n  }\n}\n"
             "motion {\n  {\n    0 0\n  }\n  {\n    10 2.8\n  }\n}\n");
  // Three frames as three views: an interrupt taken late still finds a picture to stop.
  writeBytes(file("three.ff"), "3\n7\n9\n");
  const std::vector<std::string> viewFiles = {file("va.vw"), file("vb.vw"), file("vc.vw")};
  const std::vector<std::string> threeViews = {"-svf", viewFiles[0], viewFiles[1], viewFiles[2], "-evf"};
  struct Case {
    const char *name, *program, *extension;
    std::vector<std::string> words;     // before the input and the output
    std::vector<std::string> pictures;  // the names after the output's base, without the extension
    std::vector<std::string> views;     // the list's view files, or none
  };
  const Case cases[] = {
      {"three views", "zrray", "rgb", threeViews, {"va", "vb", "vc"}, viewFiles},
      {"three views to png", "zrray", "png", threeViews, {"va", "vb", "vc"}, viewFiles},
      {"three views of values", "zrrayf", "txt", threeViews, {"va", "vb", "vc"}, viewFiles},
      {"three listed frames", "zrray", "rgb", {"-af", file("walk.qva"), "-ff", file("three.ff")},
       {"0003", "0007", "0009"}, {}},
      {"three listed frames to png", "zrray", "png", {"-af", file("walk.qva"), "-ff", file("three.ff")},
       {"0003", "0007", "0009"}, {}},
  };
  int serial = 0;
  for (const Case &c : cases) {
    const std::string cut = "cut" + std::to_string(++serial), whole = "whole" + std::to_string(serial);
    const std::string dot = std::string(".") + c.extension;
    // More rows after the mark than the pipe's page takes: the run cannot end before the signal.
    std::vector<std::string> words = {"-v", "-aa", "2", "-x", "48", "-y", "400"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.push_back(room());
    std::string line;
    for (const std::string &w : words) line += " '" + w + "'";
    QvProgramRun all = qvRunCommand(binary(c.program) + line + " " + file(whole + dot) + " 2>&1 < /dev/null");
    ASSERT_EQ(all.status, 0) << c.name << "\n" << all.output;
    words.push_back(file(cut + dot));
    // Row 40 told the second time: the second picture is under way.
    QvStoppedRun stopped = qvStopWhenTold(binary(c.program), words, messageFormat("qvmsg", 214, 40), SIGINT, 2);
    ASSERT_TRUE(WIFEXITED(stopped.status) && WEXITSTATUS(stopped.status) == 1)
        << c.name << " status " << stopped.status << "\n" << stopped.output;
    // The pictures on disk are those told finished, the first at least and never the last.
    size_t made = 0;
    std::string finishedList;
    for (; made < c.pictures.size() && exists(file(cut + c.pictures[made] + dot)); ++made)
      finishedList += (made ? ", " : "") + file(cut + c.pictures[made] + dot);
    ASSERT_GE(made, 1u) << c.name << "\n" << stopped.output;
    ASSERT_LT(made, c.pictures.size()) << c.name << "\n" << stopped.output;
    EXPECT_NE(stopped.output.find(told(745, finishedList) + "\n"), std::string::npos) << c.name << "\n" << stopped.output;
    if (!c.views.empty()) {
      std::string left;
      for (size_t i = made; i < c.views.size(); ++i) left += (i > made ? ", " : "") + c.views[i];
      EXPECT_NE(stopped.output.find(told(27461, left) + "\n"), std::string::npos) << c.name << "\n" << stopped.output;
    }
    const std::string finished = file(cut + c.pictures[0] + dot);
    struct stat before {};
    ASSERT_EQ(stat(finished.c_str(), &before), 0);
    // The continuation is the last line.
    const std::string prefix = told(742, "");
    const size_t at = stopped.output.find(prefix);
    ASSERT_NE(at, std::string::npos) << c.name << "\n" << stopped.output;
    std::string command = stopped.output.substr(at + prefix.size());
    command = command.substr(0, command.find('\n'));
    EXPECT_EQ(stopped.output.find('\n', at) + 1, stopped.output.size()) << c.name << "\n" << stopped.output;
    QvProgramRun resumed = qvRunCommand(command + " 2>&1 < /dev/null");
    ASSERT_EQ(resumed.status, 0) << c.name << "\n" << command << "\n" << resumed.output;
    for (const std::string &picture : c.pictures) {
      ASSERT_TRUE(exists(file(cut + picture + dot))) << c.name << ": " << picture << "\n" << command;
      EXPECT_TRUE(readBytes(file(cut + picture + dot)) == readBytes(file(whole + picture + dot)))
          << c.name << ": " << picture << " differs from the run never stopped";
    }
    struct stat after {};
    ASSERT_EQ(stat(finished.c_str(), &after), 0);
    EXPECT_TRUE(after.st_ino == before.st_ino && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                after.st_mtim.tv_nsec == before.st_mtim.tv_nsec)
        << c.name << ": " << c.pictures[0] << " was written again";
  }
}

// The unfinished file a trace killed while writing its output left (its
// process gone, the file no longer locked) is removed by the next run of
// that output, which says so; one of a live process stays.
TEST_F(ZrrayTest, UnfinishedFilesOfKilledTracesAreRemoved) {
  const pid_t child = zrradfix::endedProcessId();
  ASSERT_GT(child, 0);
  const std::string gone = std::to_string(child), alive = std::to_string(getpid());
  struct Case {
    const char *program;
    std::string output, left;
    bool removed;
  };
  const Case cases[] = {
      {"zrray", "k.rgb", ".k.rgb." + gone + ".a1B2c3", true},
      {"zrray", "k.rgb", ".k.rgb." + alive + ".d4E5f6", false},
      {"zrrayf", "k.val", ".k.val." + gone + ".g7H8i9", true},
      {"zrray", "k.rgb", ".other.rgb." + gone + ".j0K1l2", false},
  };
  for (const Case &c : cases) {
    writeBytes(file(c.left), "rows of an unfinished picture");
    QvProgramRun r = run(c.program, "-x 8 -y 8 " + room() + " " + file(c.output));
    EXPECT_EQ(r.status, 0) << c.left << "\n" << r.output;
    EXPECT_EQ(exists(file(c.left)), !c.removed) << c.left;
    const std::string said = messageFormat("qvmsg", 28320, binary(c.program).c_str(), file(c.left).c_str());
    EXPECT_EQ(qvOccurrences(r.output, said), c.removed ? 1 : 0) << c.left << "\n" << r.output;
    std::remove(file(c.left).c_str());
  }
}

namespace {

// zrrayf run until its output holds the mark, then sent the signals at the
// moment the binary file it writes (hidden, its name starting with
// `writing`) ends inside a row: its size past the header is no whole
// number of rows. The pipe is read all along, so that the program never
// waits on it at a row's end.
QvStoppedRun stopInsideARow(const std::string &program, const std::vector<std::string> &words,
                            const std::string &mark, const std::string &writing, size_t header, size_t rowBytes,
                            int signal, int then) {
  QvStoppedRun result;
  int output = -1;
  const pid_t child = qvStartPiped(program, words, &output);
  if (child < 0) return result;
  fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
  const std::string folder = writing.substr(0, writing.rfind('/') + 1), start = writing.substr(folder.size());
  bool signalled = false;
  char buffer[512];
  for (;;) {
    const ssize_t n = read(output, buffer, sizeof buffer);
    if (n == 0) break;
    if (n > 0) {
      result.output.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (errno != EAGAIN && errno != EINTR) break;
    if (signalled || result.output.find(mark) == std::string::npos) {
      pollfd readable = {output, POLLIN, 0};
      poll(&readable, 1, signalled ? 1000 : 10);
      continue;
    }
    DIR *dir = opendir(folder.c_str());
    for (dirent *entry; dir && !signalled && (entry = readdir(dir));) {
      struct stat st;
      if (std::string(entry->d_name).rfind(start, 0) != 0 || stat((folder + entry->d_name).c_str(), &st) != 0)
        continue;
      const size_t bytes = static_cast<size_t>(st.st_size);
      if (bytes > header && (bytes - header) % rowBytes != 0) {
        kill(child, signal);
        kill(child, then);
        signalled = true;
      }
    }
    if (dir) closedir(dir);
  }
  close(output);
  waitpid(child, &result.status, 0);
  return result;
}

}  // namespace

// zrrayf interrupted keeps the values of the rows traced so far beside the
// output, as zrray keeps its rows, says where and how many, and ends with
// status 1; they are the first rows of a run never stopped, and a binary
// file's header gives the rows it holds.
// Stopped at once by a second interrupt, it keeps only whole rows: the
// text file ends with a row's last line, and the binary header gives them.
// A row is wider than the output's buffer, so that the file on disk ends
// inside a row while one is being written.
TEST_F(ZrrayTest, AnInterruptedValueRunKeepsItsRows) {
  struct Case {
    int signal;
    std::string flags, base, extension;
    size_t header, bytesPerPixel;  // text lines are counted instead when 0
    int then = 0;                  // a second signal sent with the first
    const char *window = nullptr;  // QV_INTERRUPT_WINDOW
    int width() const { return bytesPerPixel ? 4096 : 1024; }
  };
  const Case cases[] = {{SIGTERM, "-b", "vterm", "val", 4, 4},
                        {SIGINT, "-rgb", "vint", "txt", 0, 0},
                        {SIGXCPU, "-b", "vxcpu", "val", 4, 4},
                        {SIGTERM, "-b", "vpair", "val", 4, 4, SIGTERM},
                        {SIGINT, "-rgb", "vtpair", "txt", 0, 0, SIGINT},
                        {SIGINT, "-b", "vonce", "val", 4, 4, SIGTERM, "0"},
                        {SIGINT, "", "vtonce", "txt", 0, 0, SIGTERM, "0"}};
  // Rows of 16 KB binary and 20 KB or more of text pass a 4 KB buffer; only
  // a few columns are traced, so that a row's time goes to writing it.
  std::map<std::string, std::string> wholeRuns;  // by flags: a run never stopped
  for (const Case &c : cases) {
    const int width = c.width();
    const std::string size = " -x " + std::to_string(width) + " -y 800 -roi 0 0 31 799 ";
    std::optional<QvInterruptWindow> window;
    if (c.window) window.emplace(c.window);
    const std::string output = file(c.base + "." + c.extension), kept = file(c.base + ".partial." + c.extension);
    if (!wholeRuns.count(c.flags)) {
      const std::string whole = file(c.base + ".whole." + c.extension);
      ASSERT_EQ(run("zrrayf", c.flags + size + room() + " " + whole).status, 0) << c.base;
      wholeRuns[c.flags] = readBytes(whole);
    }
    std::vector<std::string> words = {"-v", "-x", std::to_string(width), "-y", "800", "-roi", "0", "0", "31", "799",
                                      room(), output};
    if (!c.flags.empty()) words.insert(words.begin() + 1, c.flags);
    const std::string mark = messageFormat("qvmsg", 214, 40);
    QvStoppedRun stopped =
        c.window && c.bytesPerPixel
            ? stopInsideARow(binary("zrrayf"), words, mark, file("." + c.base), c.header,
                             static_cast<size_t>(width) * c.bytesPerPixel, c.signal, c.then)
            : qvStopWhenTold(binary("zrrayf"), words, mark, c.signal, 1, c.then);
    ASSERT_TRUE(WIFEXITED(stopped.status) && WEXITSTATUS(stopped.status) == 1)
        << c.base << " status " << stopped.status << "\n" << stopped.output;
    EXPECT_FALSE(exists(output)) << c.base;
    EXPECT_TRUE(namesStarting("." + c.base).empty()) << c.base << ": a temporary file is left";
    const std::string values = readBytes(kept), &all = wholeRuns[c.flags];
    int rows = 0;
    if (c.window) {
      EXPECT_NE(stopped.output.find(messageFormat("qvmsg", 746, binary("zrrayf").c_str(), kept.c_str())),
                std::string::npos)
          << stopped.output;
      std::string command = binary("zrrayf");  // the same command: zrrayf has no -recover
      for (const std::string &word : words) command += " " + word;
      EXPECT_NE(stopped.output.find(messageFormat("qvmsg", 742, command.c_str())), std::string::npos)
          << stopped.output;
      const size_t rowBytes = c.bytesPerPixel ? width * c.bytesPerPixel : 0;
      rows = rowBytes ? static_cast<int>((values.size() - c.header) / rowBytes)
                      : static_cast<int>(std::count(values.begin(), values.end(), '\n') / width);
    } else {
      std::string said = messageFormat("qvmsg", 741, binary("zrrayf").c_str(), kept.c_str(), 0, 800, output.c_str());
      said = said.substr(0, said.find(" 0 of"));
      const size_t saidAt = stopped.output.find(said);
      ASSERT_NE(saidAt, std::string::npos) << stopped.output;
      rows = std::atoi(stopped.output.c_str() + saidAt + said.size());
    }
    EXPECT_GE(rows, 40) << stopped.output;
    EXPECT_LT(rows, 800) << stopped.output;
    if (c.bytesPerPixel) {
      ASSERT_EQ(values.size(), c.header + static_cast<size_t>(rows) * width * c.bytesPerPixel) << c.base;
      EXPECT_EQ(static_cast<unsigned char>(values[0]) | static_cast<unsigned char>(values[1]) << 8, width);
      EXPECT_EQ(static_cast<int>(static_cast<unsigned char>(values[2]) | static_cast<unsigned char>(values[3]) << 8),
                rows);
      EXPECT_EQ(all.substr(c.header, values.size() - c.header), values.substr(c.header)) << c.base;
    } else {
      EXPECT_EQ(std::count(values.begin(), values.end(), '\n'), rows * width) << c.base;
      EXPECT_EQ(all.substr(0, values.size()), values) << c.base;
    }
  }
}

namespace {

// A command run by the shell with a named pipe as its standard input, held
// open for writing by the program itself, so that it never ends: the
// program waits for frame numbers as a controlling program's would.
std::vector<std::string> withOpenInput(const std::string &pipe, const std::string &command,
                                       const std::string &written) {
  const std::string line = "exec 3<>'" + pipe + "'; printf '" + written + "' >&3; exec " + command + " <&3";
  return {"-c", line};
}

}  // namespace

// Every interrupt ends with status 1 after a line saying where the work is:
// before any image (waiting for a frame number), between two images, in
// the rows of a frame read from a stream (whose later frames were never
// read), and a second interrupt at once.
TEST_F(ZrrayTest, EveryInterruptSaysWhereTheWorkIs) {
  writeBytes(file("walk.qva"),
             "QVA02A\n\nfps\t30\nstart\t0s\nend\t10s\nloop\tfalse\n"
             "path {\n  {\n    1 1 1.5\n    along\n  }\n  {\n    3 3 1.5\n    along\n  }\n}\n"
             "motion {\n  {\n    0 0\n  }\n  {\n    10 2.8\n  }\n}\n");
  const std::string zrray = binary("zrray");
  const std::string prompt = "frame# > ";
  struct Case {
    const char *name;
    std::string sizes, written, mark;
    int times;
    std::string said;
    std::vector<std::string> continued;  // the frames given to the command printed, which makes them
  };
  const Case cases[] = {
      {"waiting for the first frame", "-x 8 -y 8", "", prompt, 1, told(27451, zrray), {}},
      {"waiting after a frame", "-x 8 -y 8", "3\\n", prompt, 2,
       messageFormat("qvmsg", 27452, zrray.c_str(), 1, file("wait20003.rgb").c_str()), {"5"}},
      {"in the rows of a frame from the standard input", "-x 32 -y 400", "3\\n", messageFormat("qvmsg", 214, 40), 1,
       messageFormat("qvmsg", 27462, 3, told(27062).c_str()), {"3", "5"}},
  };
  int serial = 0;
  for (const Case &c : cases) {
    const std::string pipe = file("in" + std::to_string(++serial));
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string command = zrray + " -v " + c.sizes + " -af " + file("walk.qva") + " -ff - " + room() + " " +
                                file("wait" + std::to_string(serial) + ".rgb");
    QvStoppedRun stopped = qvStopWhenTold("/bin/sh", withOpenInput(pipe, command, c.written), c.mark, SIGINT, c.times);
    EXPECT_TRUE(WIFEXITED(stopped.status) && WEXITSTATUS(stopped.status) == 1)
        << c.name << " status " << stopped.status << "\n" << stopped.output;
    EXPECT_NE(stopped.output.find(c.said), std::string::npos) << c.name << "\n" << stopped.output;
    if (c.continued.empty()) continue;
    // The command printed reads the frames as the words say: on its standard input.
    const std::string prefix = told(742, "");
    const size_t at = stopped.output.find(prefix);
    ASSERT_NE(at, std::string::npos) << c.name << "\n" << stopped.output;
    std::string again = stopped.output.substr(at + prefix.size());
    again = again.substr(0, again.find('\n'));
    std::string frames;
    for (const std::string &frame : c.continued) frames += frame + "\\n";
    QvProgramRun resumed = qvRunCommand("printf '" + frames + "' | " + again + " 2>&1");
    ASSERT_EQ(resumed.status, 0) << c.name << "\n" << again << "\n" << resumed.output;
    for (const std::string &frame : c.continued) {
      const std::string picture = file("wait" + std::to_string(serial) + std::string(4 - frame.size(), '0') + frame + ".rgb");
      EXPECT_TRUE(exists(picture)) << c.name << ": " << picture << "\n" << again << "\n" << resumed.output;
    }
  }

  // A second interrupt while the first waits for its row (any later signal
  // is one here): status 1, the rows written so far kept, and the command
  // that goes on from them.
  QvInterruptWindow noWait("0");
  QvStoppedRun twice = qvStopWhenTold(zrray, {"-v", "-aa", "8", "-x", "600", "-y", "200", room(), file("twice.rgb")},
                                      messageFormat("qvmsg", 214, 20), SIGINT, 1, SIGTERM);
  EXPECT_TRUE(WIFEXITED(twice.status) && WEXITSTATUS(twice.status) == 1) << twice.status << "\n" << twice.output;
  EXPECT_NE(twice.output.find(messageFormat("qvmsg", 746, zrray.c_str(), file("twice.partial.rgb").c_str())),
            std::string::npos)
      << twice.output;
  const std::string goOn = zrray + " -recover " + file("twice.partial.rgb") + " -v -aa 8 -x 600 -y 200 " + room() +
                           " " + file("twice.rgb");
  EXPECT_NE(twice.output.find(messageFormat("qvmsg", 742, goOn.c_str())), std::string::npos) << twice.output;
  EXPECT_TRUE(exists(file("twice.partial.rgb"))) << twice.output;
  EXPECT_FALSE(exists(file("twice.rgb")));
  EXPECT_TRUE(namesStarting(".twice").empty());
}

// An interrupt taken in a picture's last row lets the picture be completed:
// it is written under its own name, never left as a partial holding every
// row. A picture alone then ends the run as done; in a list the next
// picture begins only to stop, telling the views left and the command
// (or, taken later, the next picture stops in its rows).
TEST_F(ZrrayTest, AnInterruptInTheLastRowCompletesThePicture) {
  view v = {};
  viewInit(&v, VIEW_PERSPECTIVE, 5.0f);
  const vec3 eye{1, 1, 1.5f}, otherEye{4, 1, 1.2f}, target{3, 3, 1};
  viewSetEyeTarget(&v, &eye, &target);
  ASSERT_EQ(viewWriteFile(file("last.vw").c_str(), &v), 1);
  viewSetEyeTarget(&v, &otherEye, &target);
  ASSERT_EQ(viewWriteFile(file("other.vw").c_str(), &v), 1);
  const std::string zrray = binary("zrray");
  struct Case {
    const char *name;
    std::vector<std::string> views;  // before the input
    std::string picture, next;       // the picture completed, and the one not made
    int status;
    const char *width;  // a list's pictures cost enough that the next one cannot end before the signal
  };
  const Case cases[] = {
      {"alone", {}, "lr.rgb", "", 0, "16"},
      {"first of a list", {"-svf", file("last.vw"), file("other.vw"), "-evf", "-aa", "8"}, "lrlast.rgb",
       "lrother.rgb", 1, "800"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> words = {"-v", "-x", c.width, "-y", "30"};
    words.insert(words.end(), c.views.begin(), c.views.end());
    words.push_back(room());
    words.push_back(file("lr.rgb"));
    QvStoppedRun stopped = qvStopWhenTold(zrray, words, messageFormat("qvmsg", 214, 29), SIGINT);
    ASSERT_TRUE(WIFEXITED(stopped.status)) << c.name << "\n" << stopped.output;
    EXPECT_EQ(WEXITSTATUS(stopped.status), c.status) << c.name << "\n" << stopped.output;
    EXPECT_TRUE(exists(file(c.picture))) << c.name << "\n" << stopped.output;
    EXPECT_FALSE(exists(file(c.picture.substr(0, c.picture.size() - 4) + ".partial.rgb")))
        << c.name << "\n" << stopped.output;
    if (c.next.empty()) continue;
    EXPECT_FALSE(exists(file(c.next))) << c.name;
    // Taken later than the last row (a loaded machine), the interrupt stops
    // the next picture; taken in it, as that picture begins.
    const bool between = stopped.output.find(messageFormat("qvmsg", 27452, zrray.c_str(), 1,
                                                            file(c.picture).c_str())) != std::string::npos;
    if (between) {
      EXPECT_NE(stopped.output.find(told(27461, file("other.vw")) + "\n"), std::string::npos)
          << c.name << "\n" << stopped.output;
    }
    const std::string prefix = told(742, "");
    const size_t at = stopped.output.find(prefix);
    ASSERT_NE(at, std::string::npos) << c.name << "\n" << stopped.output;
    std::string command = stopped.output.substr(at + prefix.size());
    command = command.substr(0, command.find('\n'));
    QvProgramRun resumed = qvRunCommand(command + " 2>&1 < /dev/null");
    ASSERT_EQ(resumed.status, 0) << c.name << "\n" << command << "\n" << resumed.output;
    EXPECT_TRUE(exists(file(c.next))) << c.name << "\n" << command;
  }
}

// A row the output cannot take (a file-size limit stands for a full disk):
// zrray keeps the rows written before it where "-recover" takes them, says
// why and how to go on, and the command printed gives the picture of a run
// never stopped; zrrayf, whose values cannot be continued, says so and
// leaves no file.
TEST_F(ZrrayTest, ARowThatCannotBeWrittenKeepsTheRowsBeforeIt) {
  ASSERT_TRUE(qvHaveTool("prlimit")) << "run scripts/setup";
  struct Case {
    const char *program, *name;
    bool kept;
  };
  const Case cases[] = {{"zrray", "fsz.rgb", true}, {"zrrayf", "fsz.txt", false}};
  for (const Case &c : cases) {
    const std::string words = "-aa 2 -x 64 -y 400 " + room() + " ";
    const std::string output = file(c.name), whole = file(std::string("whole") + c.name);
    ASSERT_EQ(run(c.program, words + whole).status, 0) << c.program;
    const std::string base = std::string(c.name).substr(0, 3), kept = file(base + ".partial." + (c.name + 4));
    QvProgramRun limited = qvRunCommand("sh -c \"trap '' XFSZ; exec prlimit --fsize=30000 " + binary(c.program) +
                                        " " + words + output + "\" 2>&1 < /dev/null");
    ASSERT_EQ(limited.status, 1) << c.program << "\n" << limited.output;
    const std::string reason = std::strerror(EFBIG);
    EXPECT_FALSE(exists(output)) << c.program;
    EXPECT_TRUE(namesStarting("." + std::string(c.name)).empty()) << c.program << ": a temporary file is left";
    EXPECT_EQ(exists(kept), c.kept) << c.program << "\n" << limited.output;
    if (!c.kept) {
      EXPECT_NE(limited.output.find(messageFormat("qvmsg", 28809, binary(c.program).c_str(), output.c_str(),
                                                  reason.c_str())),
                std::string::npos)
          << limited.output;
      continue;
    }
    std::string said = messageFormat("qvmsg", 28808, binary(c.program).c_str(), output.c_str(), reason.c_str(),
                                     kept.c_str(), 0);
    said = said.substr(0, said.find(" 0 rows"));
    EXPECT_NE(limited.output.find(said), std::string::npos) << limited.output;
    const std::string prefix = told(742, "");
    const size_t at = limited.output.find(prefix);
    ASSERT_NE(at, std::string::npos) << limited.output;
    std::string command = limited.output.substr(at + prefix.size());
    command = command.substr(0, command.find('\n'));
    QvProgramRun resumed = qvRunCommand(command + " 2>&1 < /dev/null");
    ASSERT_EQ(resumed.status, 0) << command << "\n" << resumed.output;
    EXPECT_TRUE(readBytes(output) == readBytes(whole)) << c.program << ": the continued picture differs";
  }
}

// The files an interrupt would write (the kept rows, zrrayf's kept values,
// the list of frames left) are checked against the inputs as the outputs
// are, before any row is traced; so is an output that is a folder.
TEST_F(ZrrayTest, FilesAnInterruptWritesAreCheckedAsOutputs) {
  ASSERT_EQ(solInit(1), 1);
  ASSERT_EQ(solWriteDefaultsFile(file("o1.partial.rgb").c_str()), 1);
  ASSERT_EQ(solWriteDefaultsFile(file("v1.partial.txt").c_str()), 1);
  solFree();
  writeBytes(file("w1.partial.ff"),
             "QVA02A\n\nfps\t30\nstart\t0s\nend\t10s\nloop\tfalse\n"
             "path {\n  {\n    1 1 1.5\n    along\n  }\n  {\n    3 3 1.5\n    along\n  }\n}\n"
             "motion {\n  {\n    0 0\n  }\n  {\n    10 2.8\n  }\n}\n");
  writeBytes(file("frames.ff"), "3\n");
  ASSERT_EQ(mkdir(file("folder.png").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(file("folder.txt").c_str(), 0755), 0);
  struct Case {
    std::string program, words, input, output;
  };
  const Case cases[] = {
      {"zrray", "-df " + file("o1.partial.rgb"), file("o1.partial.rgb"), file("o1.partial.rgb")},
      {"zrrayf", "-df " + file("v1.partial.txt"), file("v1.partial.txt"), file("v1.partial.txt")},
      {"zrray", "-af " + file("w1.partial.ff") + " -ff " + file("frames.ff"), file("w1.partial.ff"),
       file("w1.partial.ff")},
  };
  const std::string outputs[] = {file("o1.rgb"), file("v1.txt"), file("w1.rgb")};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    const std::string before = readBytes(c.input);
    QvProgramRun r = run(c.program, "-v -x 8 -y 8 " + c.words + " " + room() + " " + outputs[i]);
    EXPECT_EQ(r.status, 1) << c.words << "\n" << r.output;
    EXPECT_NE(r.output.find(messageFormat("qvmsg", 27050, binary(c.program).c_str(), c.output.c_str(), c.input.c_str())),
              std::string::npos)
        << c.words << "\n" << r.output;
    EXPECT_EQ(r.output.find(messageFormat("qvmsg", 214, 0)), std::string::npos) << c.words;
    EXPECT_EQ(readBytes(c.input), before) << c.words;
  }
  // A folder whose name carries an image's extension: refused before the trace.
  for (const std::string &program : {std::string("zrray"), std::string("zrrayf")}) {
    const std::string folder = file(program == "zrray" ? "folder.png" : "folder.txt");
    QvProgramRun r = run(program, "-v -x 8 -y 8 " + room() + " " + folder);
    EXPECT_EQ(r.status, 1) << program << "\n" << r.output;
    EXPECT_NE(r.output.find(messageFormat("qvmsg", 27066, binary(program).c_str(), folder.c_str())), std::string::npos)
        << program << "\n" << r.output;
    EXPECT_EQ(r.output.find(messageFormat("qvmsg", 214, 0)), std::string::npos) << program;
  }
}
