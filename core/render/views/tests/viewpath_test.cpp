// Camera path files: counted paths with target/camera pairs or view files,
// and open-ended frame lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "allocwatch.h"
#include "offscreen.h"
#include "qvmessage.h"
#include "viewfile.h"
#include "viewmatrix.h"
#include "viewpath.h"

namespace {

// The readers allocate the path and its frame array as two separate C blocks, so both need free,
// the array first because its pointer lives in the path.
struct PathDeleter {
  void operator()(viewPath *p) const {
    if (!p) return;
    std::free(p->frames);
    std::free(p);
  }
};
using PathPtr = std::unique_ptr<viewPath, PathDeleter>;

// Each test gets its own temporary directory, removed afterwards. Offsets from an earlier
// projection load would shift the eyes computed for view file frames, hence the reset.
class ViewPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/viewpathXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    resetViewOffsets();
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  // Writes the text to a file in the test's directory and returns its full path. A second call
  // with the same name replaces the contents, which the loop over the huge counts relies on.
  std::string file(const char *name, const std::string &text) {
    std::string path = dir_ + "/" + name;
    FILE *f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
  }
  std::string dir_;
};

TEST_F(ViewPathTest, CountedPathStopsAtTheFramesFound) {
  std::string name = file("a.path",
                          "camera path\nTotal frames: 3\n"
                          "frame 0 target 1,2,3\n camera 4,5,6\n"
                          "junk\n"
                          "target 7,8,9\n"
                          "junk\n"
                          "target 10,11,12\ncamera 13,14,15\n");
  // The scale of 2 doubles each coordinate of the target and camera pairs. Keywords may stand
  // anywhere in a line, so "frame 0 target" counts as a target line.
  PathPtr path(viewPathReadFile(name.c_str(), 2));
  ASSERT_TRUE(path);
  ASSERT_EQ(path->frameCount, 2);  // the lone target line consumed the junk after it
  EXPECT_FLOAT_EQ(path->frames[0].target.x, 2);
  EXPECT_FLOAT_EQ(path->frames[0].eye.z, 12);
  // Frame 1 is the third target, 10 x 2 = 20, because the pair begun by 7,8,9 was dropped.
  EXPECT_FLOAT_EQ(path->frames[1].target.x, 20);
  EXPECT_FLOAT_EQ(path->frames[1].eye.y, 28);
}

// The count is a limit, not a size: a file that claims more frames than it
// holds gives the frames found, and no more memory than they take.
TEST_F(ViewPathTest, HugeCountsGiveTheFramesFound) {
  struct Case {
    const char *count;
    int frames;
  };
  // The hexadecimal count is the largest 32-bit int, where doubling a capacity carelessly would
  // overflow. The count of 1 must stop the reader before the second pair.
  const Case cases[] = {{"2000000000", 2}, {"100000000", 2}, {"0x7fffffff", 2}, {"1", 1}};
  for (const Case &c : cases) {
    const std::string name = file("huge.path", std::string("Total frames: ") + c.count +
                                                   "\ntarget 1,2,3\ncamera 4,5,6\n"
                                                   "target 7,8,9\ncamera 1,1,1\n");
    // Where allocations cannot be watched, the size check is skipped and the frames are still
    // checked.
    const bool watched = allocWatchStart();
    PathPtr path(viewPathReadFile(name.c_str(), 1));
    if (watched) {
      // The first block holds at most 50 frames, far below 64 KiB; a block sized by the header's
      // count would be far above it.
      EXPECT_LT(allocWatchLargestSince(), size_t{64} << 10) << c.count;
    }
    ASSERT_TRUE(path) << c.count;
    ASSERT_EQ(path->frameCount, c.frames) << c.count;
    // The last frame tells which pair was read last: x is 7 after two pairs and 1 after one.
    EXPECT_FLOAT_EQ(path->frames[c.frames - 1].target.x, c.frames == 2 ? 7 : 1) << c.count;
  }
  // Past the first allocation the frames grow as they are found.
  std::string text = "Total frames: 1000\n";
  // With a limit of 1000, 130 frames take the capacity from 50 to 100 and then to 200, so frames
  // must survive two reallocations.
  for (int i = 0; i < 130; ++i)
    text += "target " + std::to_string(i) + ",0,0\ncamera 0," + std::to_string(i) + ",0\n";
  PathPtr many(viewPathReadFile(file("many.path", text).c_str(), 1));
  ASSERT_TRUE(many);
  ASSERT_EQ(many->frameCount, 130);
  for (int i = 0; i < 130; ++i) {
    EXPECT_FLOAT_EQ(many->frames[i].target.x, float(i)) << i;
    EXPECT_FLOAT_EQ(many->frames[i].eye.y, float(i)) << i;
  }
}

TEST_F(ViewPathTest, CountsOfZeroAndHexadecimal) {
  PathPtr empty(viewPathReadFile(file("z.path", "Total frames: 0\ntarget 1,2,3\ncamera 1,2,3\n")
                                     .c_str(),
                                 1));
  ASSERT_TRUE(empty);
  // Zero is a valid count: the result is a path without frames, not null, and the pair in the file
  // stays unread.
  EXPECT_EQ(empty->frameCount, 0);
  // A negative count does not end the search for the header. The next one, 0x1, is read as
  // hexadecimal and limits the path to one frame.
  PathPtr hex(viewPathReadFile(
      file("h.path", "Total frames: -1\nTotal frames: 0x1\ntarget 1,1,1\ncamera 2,2,2\n"
                     "target 3,3,3\ncamera 4,4,4\n")
          .c_str(),
      1));
  ASSERT_TRUE(hex);
  EXPECT_EQ(hex->frameCount, 1);
  EXPECT_EQ(viewPathReadFile(file("n.path", "no header\n").c_str(), 1), nullptr);
}

TEST_F(ViewPathTest, ViewFileFramesTakeTheViewUnscaled) {
  view v;
  viewInit(&v, VIEW_PERSPECTIVE, 10);
  // The eye is 10 units from the target on a level line, so the target read back should match the
  // one set.
  vec3 eye{1, -9, 2}, target{1, 1, 2};
  viewSetEyeTarget(&v, &eye, &target);
  std::string viewName = dir_ + "/cam.vw";
  ASSERT_EQ(viewWriteFile(viewName.c_str(), &v), 1);
  std::string name = file("v.path", "Total frames: 2\nview file " + viewName +
                                        "\nview file " + dir_ + "/missing.vw\n");
  // A scale of 100 would turn the -9 into -900 if it were applied to view file frames.
  PathPtr path(viewPathReadFile(name.c_str(), 100));
  ASSERT_TRUE(path);
  // The missing view file is skipped without failing the read, so one frame is left of the two
  // allowed.
  ASSERT_EQ(path->frameCount, 1);
  EXPECT_NEAR(path->frames[0].eye.y, -9, 1e-4);
  EXPECT_NEAR(path->frames[0].target.y, 1, 1e-4);
  EXPECT_NEAR(path->frames[0].eye.z, 2, 1e-4);
}

TEST_F(ViewPathTest, FrameListGrowsPastFifty) {
  std::string text = "header\nframe 0\n";
  // The 120 frames cross the growth steps at 50 and 100. The lines between the records must be
  // passed over.
  for (int i = 0; i < 120; ++i)
    text += "camera " + std::to_string(i) + " 0 0 0 0 0\nother line\n";
  PathPtr path(viewFramesReadFile(file("f.txt", text).c_str(), 1));
  ASSERT_TRUE(path);
  ASSERT_EQ(path->frameCount, 120);
  // Frame 49 fills the first block and triggers the first growth, so it shows whether the copy
  // kept the last entry.
  EXPECT_FLOAT_EQ(path->frames[49].eye.x, 49);
  EXPECT_FLOAT_EQ(path->frames[119].eye.x, 119);
}

TEST_F(ViewPathTest, FrameListScaleAndMissingHeader) {
  // The scale turns 100 into 2.54. The second camera line has only two of the six numbers and
  // gives no frame.
  PathPtr path(viewFramesReadFile(
      file("s.txt", "frame 3\ncamera 100 0 0 0 0 0\ncamera 1 2\n").c_str(), 0.0254f));
  ASSERT_TRUE(path);
  ASSERT_EQ(path->frameCount, 1);
  EXPECT_FLOAT_EQ(path->frames[0].eye.x, 2.54f);
  // Without a "frame" line before them, camera lines are not accepted and the whole read fails.
  EXPECT_EQ(viewFramesReadFile(file("x.txt", "camera 1 2 3 4 5 6\n").c_str(), 1), nullptr);
}

TEST_F(ViewPathTest, UnopenableFilesAndNullNames) {
  // Clearing first ensures that the error found below was set by this read.
  messageClearError();
  std::string missing = dir_ + "/none.path";
  EXPECT_EQ(viewPathReadFile(missing.c_str(), 1), nullptr);
  ASSERT_EQ(messageHasError(), 1);
  EXPECT_NE(std::string(messageGetLastError()).find(missing), std::string::npos);
  EXPECT_EQ(viewFramesReadFile(missing.c_str(), 1), nullptr);
  // Null names are turned away before an attempt to open anything.
  EXPECT_EQ(viewPathReadFile(nullptr, 1), nullptr);
  EXPECT_EQ(viewFramesReadFile(nullptr, 1), nullptr);
}

}  // namespace
