// The fixture of zrrender_test's files: the sample room and its solution in
// a folder of the test's own, zrrender run on them, and the pictures it
// writes read back.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image.h"
#include "qvmessage.h"
#include "qvpeers.h"
#include "qvsolvedroom.h"
#include "qvtestmessages.h"

namespace zrrenderfix {

inline std::string binary(const std::string &name) { return std::string(QV_TEST_BINARY_DIR) + "/bin/" + name; }

inline std::string told(int number) { return qvMessageText("qvmsg", number); }
inline std::string told(int number, const std::string &a) { return messageFormat("qvmsg", number, a.c_str()); }

inline bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

inline void writeText(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A camera walk in the format of animation files: 10 seconds at 30 frames
// per second along a path inside the room.
inline constexpr char kWalk[] =
    "QVA02A\n\nfps\t30\nstart\t0s\nend\t10s\nloop\tfalse\n"
    "path {\n  {\n    1 1 1.5\n    along\n  }\n  {\n    3 3 1.5\n    along\n  }\n}\n"
    "motion {\n  {\n    0 0\n  }\n  {\n    10 2.8\n  }\n}\n";

// The last frame of the interrupted walks, which make every second frame
// from 0 and are sent the signal as frame 6 is told: the 45 frames after
// it, each drawn by an OpenGL context of its own, outlast by far the moment
// the test takes to send it, and the run cannot end first.
inline constexpr int kLastFrame = 100;

// A loaded picture: its size and RGBA bytes, row 0 at the bottom.
struct Picture {
  int width = -1, height = -1;
  std::vector<unsigned char> rgba;
  bool load(const std::string &path) {
    QvImage image;
    if (!image.Load(path.c_str())) return false;
    width = image.Width(), height = image.Height();
    auto *pixels = static_cast<unsigned char *>(image.GetPixels(8));
    if (!pixels) return false;
    rgba.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
    return true;
  }
};

// Pixels of two pictures of one size that differ by more than a level or two.
inline int differingPixels(const Picture &a, const Picture &b) {
  int count = 0;
  for (size_t i = 0; i + 3 < a.rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs(a.rgba[i + c] - b.rgba[i + c]) > 2) {
        ++count;
        break;
      }
  return count;
}

// The mean difference of the channels of two pictures of one size, in levels.
inline double meanDifference(const Picture &a, const Picture &b) {
  double sum = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i)
    if (i % 4 != 3) sum += std::abs(a.rgba[i] - b.rgba[i]);
  return sum / (a.rgba.size() / 4 * 3);
}

// Distinct colours of a picture.
inline size_t colourCount(const Picture &p) {
  std::vector<uint32_t> colours;
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
    colours.push_back(p.rgba[i] | p.rgba[i + 1] << 8 | p.rgba[i + 2] << 16);
  std::sort(colours.begin(), colours.end());
  return static_cast<size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

// The room, its texture and light beside it, and its solution, in a folder
// of the test's own.
class ZrrenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    const ProgramRun made = qvSolvedRoom(scratch_.path(), 5);
    ASSERT_EQ(made.status, 0) << made.output;
    writeText(file("walk.qva"), kWalk);
  }
  using ProgramRun = QvProgramRun;
  std::string file(const std::string &name) const { return scratch_.file(name); }
  // zrrender with the words, its standard input from a file; what it said on both streams.
  ProgramRun run(const std::string &words, const std::string &input = "/dev/null",
                 const std::string &environment = "") const {
    return qvRunCommand(environment + " " + binary("zrrender") + " " + words + " < " + input + " 2>&1");
  }
  // The same with only the standard output collected.
  ProgramRun runForOutput(const std::string &words, const std::string &input) const {
    return qvRunCommand(binary("zrrender") + " " + words + " < " + input + " 2>/dev/null");
  }
  // The names in the folder that contain the text.
  std::vector<std::string> namesWith(const std::string &text) const {
    std::vector<std::string> names;
    if (DIR *dir = opendir(scratch_.path().c_str())) {
      while (dirent *entry = readdir(dir))
        if (std::string(entry->d_name).find(text) != std::string::npos) names.push_back(entry->d_name);
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  QvScratchDir scratch_;
};

}  // namespace zrrenderfix
