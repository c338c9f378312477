// SGI files checked against independent readers and writers: netpbm's
// sgitopnm decodes what we write, and netpbm's pnmtosgi and ImageMagick's
// convert write files that we read. scripts/setup installs the tools: a
// missing one fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qvpeers.h"
#include "sgiimage.h"

namespace {

// A picture as PNM holds it: rows from the top, channels interleaved.
struct Picture {
  // A maxval above 255 means that writePnm and readPnm use two bytes for each sample, otherwise
  // one.
  int width = 0, height = 0, channels = 0, maxval = 0;
  std::vector<unsigned> samples;
  // Widening row first makes the whole index a size_t calculation. With width 300 and 3 channels,
  // at(2, 1, 1) is sample (300 + 2) * 3 + 1 = 907. Nothing checks the range.
  unsigned at(int x, int row, int c) const { return samples[(std::size_t(row) * width + x) * channels + c]; }
};

// Runs of equal samples and stretches of different ones, so that both
// kinds of run-length units appear.
unsigned pattern(int x, int y, int c, unsigned maxval) {
  // The first nine columns don't depend on x, so each row opens with a run: channel 1 of row 2
  // gives 80 + 2 = 82 nine times at maxval 255. Later columns scatter through unsigned arithmetic,
  // which wraps by definition, and the modulo keeps them within maxval.
  if (x < 9) return (40u * (c + 1) + y) % (maxval + 1);
  return (unsigned(x) * 2654435761u + unsigned(y) * 40503u + unsigned(c) * 977u) % (maxval + 1);
}

Picture makePicture(int width, int height, int channels, int maxval) {
  Picture p{width, height, channels, maxval, {}};
  // The nesting of row, pixel and channel must stay as it is, because Picture::at computes its
  // index from that order.
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) p.samples.push_back(pattern(x, row, c, maxval));
  return p;
}

void writePnm(const std::string &path, const Picture &p) {
  std::ofstream out(path, std::ios::binary);
  // Any channel count other than 3 is labelled P5, so callers must pass 1 or 3.
  out << (p.channels == 3 ? "P6" : "P5") << "\n" << p.width << " " << p.height << "\n" << p.maxval << "\n";
  for (unsigned v : p.samples) {
    // PNM puts the high byte first: 0x1234 goes out as 12 34.
    if (p.maxval > 255) out.put(static_cast<char>(v >> 8));
    out.put(static_cast<char>(v & 0xff));
  }
}

bool readPnm(const std::string &path, Picture &p) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  if (magic != "P5" && magic != "P6") return false;
  p.channels = magic == "P6" ? 3 : 1;
  int *fields[] = {&p.width, &p.height, &p.maxval};
  for (int *field : fields) {
    in >> std::ws;
    // Comment lines may stand before any of the three header numbers, and several may follow each
    // other.
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    in >> *field;
  }
  // Exactly one whitespace byte ends the header. Skipping more would swallow first samples whose
  // values happen to be whitespace codes.
  in.get();
  std::size_t n = std::size_t(p.width) * p.height * p.channels;
  p.samples.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    unsigned v = static_cast<unsigned char>(in.get());
    if (p.maxval > 255) v = v << 8 | static_cast<unsigned char>(in.get());
    p.samples[i] = v;
  }
  // The loop doesn't stop at a short file. A read past the end sets the stream's fail state, which
  // is reported here, while reading exactly the last byte leaves the stream good.
  return static_cast<bool>(in);
}

class SgiTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/qvsgitoolsXXXXXX";
    dir_ = mkdtemp(pattern);
  }
  // Runs after a failed assertion in the test body too, so the directory goes either way.
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  bool run(const std::string &command) const {
    // Commands may already carry their own "> file", since only stderr is redirected here. A
    // nonzero exit status counts as failure.
    return std::system((command + " 2>/dev/null").c_str()) == 0;
  }
  // Reads an SGI file with our reader and checks it against the picture (rows from the bottom).
  void expectSgiMatches(const std::string &file, const Picture &p, int type) const {
    sgiImage *image = sgiImageOpen(file.c_str(), "r");
    // A fatal assertion leaves only this helper. The calling test is marked failed but carries on
    // with its next case.
    ASSERT_NE(image, nullptr) << file;
    EXPECT_EQ(image->xSize, p.width);
    EXPECT_EQ(image->ySize, p.height);
    EXPECT_EQ(image->zSize, p.channels);
    // The type combines the encoding flag with the bytes per sample, so a file with the right
    // pixels in another encoding still fails.
    EXPECT_EQ(image->type, type) << file;
    std::vector<unsigned short> row(p.width);
    for (int c = 0; c < p.channels; ++c)
      for (int y = 0; y < p.height; ++y) {
        ASSERT_EQ(sgiImageGetRow(image, row.data(), y, c), p.width);
        for (int x = 0; x < p.width; ++x)
          ASSERT_EQ(row[x], p.at(x, p.height - 1 - y, c))
              << file << ": x " << x << " row " << y << " channel " << c;
      }
    sgiImageClose(image);
  }
  std::string dir_;
};

TEST_F(SgiTools, SgitopnmDecodesOurEightBitFiles) {
  ASSERT_TRUE(qvHaveTool("sgitopnm")) << "sgitopnm is missing: run scripts/setup";
  for (int channels : {1, 3})
    for (int type : {1, static_cast<int>(SGI_TYPE_RLE) | 1}) {
      Picture p = makePicture(300, 7, channels, 255);  // rows longer than one literal unit
      std::string sgi = path("ours.rgb"), pnm = path("ours.pnm");
      sgiImage *image = sgiImageOpen(sgi.c_str(), "w", type, 3, p.width, p.height, channels);
      ASSERT_NE(image, nullptr);
      std::vector<unsigned short> row(p.width);
      // Rows go out one channel plane at a time, from the bottom up: with height 7, file row 0
      // takes picture row 6.
      for (int c = 0; c < channels; ++c)
        for (int y = 0; y < p.height; ++y) {
          for (int x = 0; x < p.width; ++x) row[x] = static_cast<unsigned short>(p.at(x, p.height - 1 - y, c));
          ASSERT_EQ(sgiImagePutRow(image, row.data(), y, c), p.width);
        }
      // Closing comes before the tool runs, so that sgitopnm reads a finished file.
      ASSERT_EQ(sgiImageClose(image), 0);
      ASSERT_TRUE(run("sgitopnm " + sgi + " > " + pnm)) << "type " << type;
      Picture back;
      ASSERT_TRUE(readPnm(pnm, back));
      EXPECT_EQ(back.width, p.width);
      EXPECT_EQ(back.height, p.height);
      EXPECT_EQ(back.channels, channels);
      // Vector equality also compares the lengths, and this check covers orientation and channel
      // order as well as values.
      EXPECT_TRUE(back.samples == p.samples) << "channels " << channels << " type " << type;
    }
}

TEST_F(SgiTools, WeReadPnmtosgiFiles) {
  ASSERT_TRUE(qvHaveTool("pnmtosgi")) << "pnmtosgi is missing: run scripts/setup";
  struct Case {
    int channels, maxval;
    const char *option;
  } cases[] = {{3, 255, "-rle"}, {3, 255, "-verbatim"}, {1, 255, "-rle"},
               {3, 65535, "-rle"}, {3, 65535, "-verbatim"}};
  for (const Case &c : cases) {
    Picture p = makePicture(150, 6, c.channels, c.maxval);
    std::string pnm = path("in.pnm"), sgi = path("theirs.rgb");
    writePnm(pnm, p);
    ASSERT_TRUE(run(std::string("pnmtosgi ") + c.option + " " + pnm + " > " + sgi)) << c.option;
    // The expected type follows from the option and the depth: "-rle" with maxval 65535 gives
    // SGI_TYPE_RLE | 2, and "-verbatim" with 255 gives 1.
    int rle = std::string(c.option) == "-rle" ? SGI_TYPE_RLE : 0;
    expectSgiMatches(sgi, p, rle | (c.maxval > 255 ? 2 : 1));
  }
}

TEST_F(SgiTools, WeReadImageMagickFiles) {
  ASSERT_TRUE(qvHaveTool("convert")) << "convert is missing: run scripts/setup";
  struct Case {
    int maxval;
    const char *options;
    int type;  // what convert writes
  } cases[] = {{255, "-depth 8", SGI_TYPE_RLE | 1},
               {255, "-depth 8 -compress None", 1},
               {65535, "-depth 16", 2}};
  for (const Case &c : cases) {
    Picture p = makePicture(90, 5, 3, c.maxval);
    std::string pnm = path("in.ppm"), sgi = path("magick.sgi");
    writePnm(pnm, p);
    // The "sgi:" prefix names the output format outright instead of leaving it to the file's
    // extension.
    ASSERT_TRUE(run("convert " + pnm + " " + c.options + " sgi:" + sgi)) << c.options;
    expectSgiMatches(sgi, p, c.type);
  }
}

}  // namespace
