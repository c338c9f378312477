// imgswap run as a program: its texts and statuses, and copies that keep
// every channel, the storage type and the bytes per channel.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sgiimage.h"

namespace {

struct ProgramRun {
  std::string output;
  int status;
};

ProgramRun runImgswap(const std::string &arguments) {
  std::string command = std::string(QV_TEST_BINARY_DIR) + "/bin/imgswap " + arguments;
  FILE *pipe = popen(command.c_str(), "r");
  ProgramRun run{"", -1};
  if (!pipe) return run;
  char buffer[256];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

class Imgswap : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/imgswapXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string file(const char *name) const { return dir_ + "/" + name; }
  std::string dir_;
};

struct SgiCloser {
  void operator()(sgiImage *i) const { sgiImageClose(i); }
};
using Sgi = std::unique_ptr<sgiImage, SgiCloser>;

unsigned short sampleAt(int x, int y, int z, int bytes) {
  return static_cast<unsigned short>(((x * 7 + y * 3 + z * 50) % 256) * (bytes == 2 ? 257 : 1));
}

TEST_F(Imgswap, TextsAndStatuses) {
  struct Case { std::string arguments; std::string text; };
  const Case cases[] = {
      {"", "usage: imgswap inputfile outputfile\n"},
      {file("in.rgb"), "usage: imgswap inputfile outputfile\n"},
      {file("missing.rgb") + " " + file("out.rgb"), "Opening input image failed!"},
  };
  for (const Case &c : cases) {
    ProgramRun run = runImgswap(c.arguments);
    EXPECT_EQ(run.output, c.text) << c.arguments;
    EXPECT_EQ(run.status, static_cast<int>(c.text.size())) << c.arguments;
  }
  EXPECT_NE(access(file("out.rgb").c_str(), F_OK), 0);

  Sgi in(sgiImageOpen(file("in.rgb").c_str(), "w", 257, 3, 2, 2, 3));
  in.reset();
  ProgramRun run = runImgswap(file("in.rgb") + " " + file("no/such/dir/out.rgb"));
  EXPECT_EQ(run.output, "Unable to open output image\n");
  EXPECT_EQ(run.status, 28);
}

// Little-endian inputs of four channels come out big-endian with every
// channel, their storage type and their bytes per channel.
TEST_F(Imgswap, CopiesEveryChannelInBigEndianOrder) {
  struct Case { int type; int channels; };
  const Case cases[] = {{SGI_TYPE_RLE | 1, 4}, {2, 4}, {SGI_TYPE_RLE | 2, 1}, {1, 3}};
  for (const Case &c : cases) {
    const int bytes = c.type & 0xff, width = 9, height = 4;
    SCOPED_TRACE(c.type);
    {
      Sgi in(sgiImageOpen(file("in.rgb").c_str(), "w", c.type, 3, width, height, c.channels));
      ASSERT_TRUE(in);
      in->reverseBytes = 0;
      std::vector<unsigned short> row(width);
      for (int y = 0; y < height; ++y)
        for (int z = 0; z < c.channels; ++z) {
          for (int x = 0; x < width; ++x) row[x] = sampleAt(x, y, z, bytes);
          ASSERT_EQ(sgiImagePutRow(in.get(), row.data(), y, z), width);
        }
    }
    ProgramRun run = runImgswap(file("in.rgb") + " " + file("out.rgb"));
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    std::ifstream raw(file("out.rgb"), std::ios::binary);
    unsigned char magic[2] = {};
    raw.read(reinterpret_cast<char *>(magic), 2);
    EXPECT_EQ(magic[0], 0x01);
    EXPECT_EQ(magic[1], 0xda);
    Sgi out(sgiImageOpen(file("out.rgb").c_str(), "r"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->type, c.type);
    EXPECT_EQ(out->zSize, c.channels);
    std::vector<unsigned short> row(width);
    for (int y = 0; y < height; ++y)
      for (int z = 0; z < c.channels; ++z) {
        ASSERT_EQ(sgiImageGetRow(out.get(), row.data(), y, z), width);
        for (int x = 0; x < width; ++x) ASSERT_EQ(row[x], sampleAt(x, y, z, bytes)) << x << " " << y << " " << z;
      }
  }
}

}  // namespace
