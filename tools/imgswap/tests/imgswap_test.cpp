// imgswap run as a program: its texts and statuses, and copies that keep
// every channel, the storage type and the bytes per channel.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "qvpeers.h"
#include "sgiimage.h"

namespace {

QvProgramRun runImgswap(const std::string &arguments) {
  return qvRunCommand(std::string(QV_TEST_BINARY_DIR) + "/bin/imgswap " + arguments);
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

// A sample whose high and low bytes both vary, so that swapped or lost
// bytes show.
unsigned short sampleAt(int x, int y, int z, int bytes) {
  const int high = (x * 7 + y * 3 + z * 50) % 256;
  return static_cast<unsigned short>(bytes == 2 ? high * 256 + (x * 31 + y + z * 17) % 256 : high);
}

// Every failure is told on standard error, nothing on standard output: the
// fixed text (whose length is the status) and then the reason.
TEST_F(Imgswap, FailuresAreToldOnStandardError) {
  {
    Sgi in(sgiImageOpen(file("in.rgb").c_str(), "w", 257, 3, 4, 3, 3));
    ASSERT_TRUE(in);
    std::vector<unsigned short> row(4, 100);
    for (int y = 0; y < 3; ++y)
      for (int z = 0; z < 3; ++z) ASSERT_EQ(sgiImagePutRow(in.get(), row.data(), y, z), 4);
  }
  std::ifstream whole(file("in.rgb"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 600u);
  std::ofstream(file("cut.rgb"), std::ios::binary) << bytes.substr(0, bytes.size() - 20);
  std::ofstream(file("text.rgb")) << "not an image\n";
  // One stored row of four samples under a header that claims 65535 rows in
  // 65535 channels: the copy would read that row 2^32 times.
  std::string claims(512 + 4, '\0');
  const unsigned char header[] = {0x01, 0xda, 0, 1, 0, 1, 0, 4, 0xff, 0xff, 0xff, 0xff};
  std::memcpy(claims.data(), header, sizeof header);
  std::ofstream(file("claims.rgb"), std::ios::binary) << claims;

  const std::string usage = "usage: imgswap inputfile outputfile\n";
  const std::string opening = "Opening input image failed!\n";
  const std::string output = "Unable to open output image\n";
  struct Case {
    std::string arguments;
    int status;
    std::string firstLine;  // of standard error
    std::string reason;     // in the second line
  };
  const Case cases[] = {
      {"", int(usage.size()), usage, ""},
      {file("in.rgb"), int(usage.size()), usage, ""},
      {file("missing.rgb") + " " + file("out.rgb"), int(opening.size()), opening,
       "missing.rgb: No such file or directory"},
      {file("text.rgb") + " " + file("out.rgb"), int(opening.size()), opening, "header"},
      {dir_ + " " + file("out.rgb"), int(opening.size()), opening, "imgswap: " + dir_},
      {file("in.rgb") + " " + file("no/such/dir/out.rgb"), int(output.size()), output,
       "out.rgb"},
      {file("cut.rgb") + " " + file("out.rgb"), 1, "imgswap: " + file("cut.rgb") + ": ", "row"},
      {file("claims.rgb") + " " + file("out.rgb"), int(opening.size()), opening,
       "claims.rgb: SGI image: sizes 4 x 65535 x 65535"},
  };
  for (const Case &c : cases) {
    QvProgramRun run = runImgswap(c.arguments + " 2>" + file("stderr") + " ");
    std::ifstream err(file("stderr"));
    std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_EQ(run.output, "") << c.arguments;
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_EQ(text.rfind(c.firstLine, 0), 0u) << c.arguments << ": " << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << c.arguments << ": " << text;
    EXPECT_EQ(text.back(), '\n') << c.arguments;
  }
  EXPECT_NE(access(file("out.rgb").c_str(), F_OK), 0);
}

// Little-endian inputs of 1 to 4 channels, 8 and 16 bits, run-length encoded
// or verbatim, come out big-endian with every channel, their storage type
// and their bytes per channel; ImageMagick reads the same samples.
TEST_F(Imgswap, CopiesEveryChannelInBigEndianOrder) {
  ASSERT_TRUE(qvHaveTool("convert")) << "convert is missing: run scripts/setup";
  const int width = 9, height = 4;
  for (int storage : {0, int(SGI_TYPE_RLE)})
    for (int bytes : {1, 2})
      for (int channels = 1; channels <= 4; ++channels) {
        const int type = storage | bytes;
        SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(channels) + " channels");
        {
          Sgi in(sgiImageOpen(file("in.rgb").c_str(), "w", type, 3, width, height, channels));
          ASSERT_TRUE(in);
          in->reverseBytes = 0;
          std::vector<unsigned short> row(width);
          for (int y = 0; y < height; ++y)
            for (int z = 0; z < channels; ++z) {
              for (int x = 0; x < width; ++x) row[x] = sampleAt(x, y, z, bytes);
              ASSERT_EQ(sgiImagePutRow(in.get(), row.data(), y, z), width);
            }
        }
        QvProgramRun run = runImgswap(file("in.rgb") + " " + file("out.rgb"));
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "");
        std::ifstream raw(file("out.rgb"), std::ios::binary);
        std::vector<unsigned char> head(514);
        raw.read(reinterpret_cast<char *>(head.data()), 514);
        EXPECT_EQ(head[0], 0x01);  // magic 474, big-endian
        EXPECT_EQ(head[1], 0xda);
        EXPECT_EQ(head[2], storage >> 8);
        EXPECT_EQ(head[3], bytes);
        // A verbatim file starts with row 0 of channel 0: the first sample's high byte first.
        if (storage == 0) {
          EXPECT_EQ(head[512], bytes == 2 ? sampleAt(0, 0, 0, 2) >> 8 : sampleAt(0, 0, 0, 1));
        }

        Sgi out(sgiImageOpen(file("out.rgb").c_str(), "r"));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->reverseBytes, 1);  // the file is big-endian
        EXPECT_EQ(out->type, type);
        EXPECT_EQ(out->zSize, channels);
        std::vector<unsigned short> row(width);
        for (int y = 0; y < height; ++y)
          for (int z = 0; z < channels; ++z) {
            ASSERT_EQ(sgiImageGetRow(out.get(), row.data(), y, z), width);
            for (int x = 0; x < width; ++x)
              ASSERT_EQ(row[x], sampleAt(x, y, z, bytes)) << x << " " << y << " " << z;
          }

        // convert gives grey as R = G = B; of grey with alpha it keeps the grey.
        QvPeerImage peer;
        ASSERT_TRUE(qvReadPeerImage("convert sgi:'" + file("out.rgb") + "' -depth 16 pam:- 2>/dev/null", peer));
        ASSERT_EQ(peer.width, width);
        ASSERT_EQ(peer.height, height);
        ASSERT_EQ(peer.depth, channels <= 2 ? 3 : channels);
        for (int y = 0; y < height; ++y)
          for (int k = 0; k < peer.depth; ++k)
            for (int x = 0; x < width; ++x) {
              const int z = channels <= 2 ? 0 : k;
              ASSERT_EQ(peer.at(x, height - 1 - y, k), sampleAt(x, y, z, bytes) * (bytes == 1 ? 257u : 1u))
                  << x << " " << y << " " << k;
            }
      }
}

}  // namespace
