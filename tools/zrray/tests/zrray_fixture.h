// The fixture of zrray_test's files: the sample room, its texture and light,
// solved once for every test, and the helpers that read what zrray and
// zrrayf write.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qvmessage.h"
#include "qvpeers.h"
#include "qvsolvedroom.h"
#include "qvstop.h"

namespace zrrayfix {

inline std::string binary(const std::string &name) { return std::string(QV_TEST_BINARY_DIR) + "/bin/" + name; }
inline std::string told(int number) { return messageFormat("qvmsg", number); }
inline std::string told(int number, const std::string &a) { return messageFormat("qvmsg", number, a.c_str()); }

inline std::string readBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void writeBytes(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

inline unsigned be16(const std::string &b, size_t at) {
  return static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]);
}

inline float le32f(const std::string &b, size_t at) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// What identify says of an image: width, height, depth and channels.
inline std::string identify(const std::string &path) {
  std::string out;
  qvRunTool("identify -format '%w %h %z %[channels]' '" + path + "' 2>/dev/null", out);
  return out;
}
// The sample room, its texture and light, solved once for every test.
class ZrrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QvScratchDir;
    solved_ = qvSolvedRoom(dir_->path(), 5);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(solved_.status, 0) << solved_.output;
    ASSERT_TRUE(qvHaveTool("identify") && qvHaveTool("sgitopnm") && qvHaveTool("tifftopnm"))
        << "run scripts/setup";
  }
  static std::string file(const std::string &name) { return dir_->file(name); }
  static QvProgramRun run(const std::string &program, const std::string &words) {
    return qvRunCommand(binary(program) + " " + words + " < /dev/null 2>&1");
  }
  static std::string room() { return file("room.zr"); }
  // Names in the folder that begin with the text.
  static std::vector<std::string> namesStarting(const std::string &text) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir_->path().c_str())) {
      while (dirent *e = readdir(d))
        if (std::string(e->d_name).rfind(text, 0) == 0) names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static inline QvScratchDir *dir_ = nullptr;
  static inline QvProgramRun solved_{"", -1};
};

}  // namespace zrrayfix
