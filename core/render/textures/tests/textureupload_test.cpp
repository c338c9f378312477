// Textures in OpenGL under an off-screen context: reading, the display
// limit, upload with mipmaps, and the table-wide loads.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "offscreen.h"
#include "texture_fixtures.h"
#include "textureupload.h"

namespace {

using texfix::errorIs;
using texfix::FakeImage;

// Loads textures through a fake reader into an off-screen OpenGL context and checks both the
// texture records and what OpenGL holds. A test registers images by path, creates textures for
// them in the fixture's table, counts them as used and loads them; calling a texture's list then
// binds it for queries. The TEXTURE_RESIDENT flag tells whether the copy in OpenGL stands, and
// loading, unloading and reloading are followed through it. A table load returns the number of
// textures in the table, negated if one failed, and not the number it loaded.
FakeImage solid(int width, int height, uint32_t rgba, int channels = 3) {
  FakeImage image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.texel = [rgba](int, int) { return rgba; };
  return image;
}

class TextureUploadTest : public texfix::TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    ASSERT_TRUE(context_.current());
    textureTableInit(&table_);
  }
  void TearDown() override {
    textureTableFree(&table_);
    // The limits and hooks are global and would carry over into the next test. The display limit
    // test relies on the 128 by 128 restored here, since it only switches the limit on.
    textureSetLimitDispSize(0);
    textureSetLimitDispWidth(128);
    textureSetLimitDispHeight(128);
    textureSetUploadHook(nullptr);
    textureSetUnloadHook(nullptr);
    TextureTest::TearDown();
  }
  // A texture of the fake image, used by one material with texturing on.
  texture *usedTexture(const std::string &name, const FakeImage &image, int minIndex = 5) {
    std::string path = addImage(name, image);
    texture *t = textureNew(path.c_str(), &table_, minIndex, 1);
    // Both counts are needed: a texture that is retained but has no enabled use is passed over by
    // textureTableLoadChanged.
    textureRetain(t);
    textureAddEnabledUse(t);
    return t;
  }
  GLint boundLevel0(texture *t, GLenum what) {
    // Calling the list binds the texture, and it stays bound afterwards; the filter test queries
    // its parameters on the strength of that.
    glCallList(t->list);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &value);
    return value;
  }
  // As a member the context outlives TearDown, so the table is freed while its OpenGL names still
  // mean something.
  OffscreenContext context_{32, 32};
  textureTable table_;
};

TEST_F(TextureUploadTest, DisplayLimitScalesLargeTexturesAndTheQuadShowsTheirColour) {
  textureSetLimitDispSize(1);
  texture *large = usedTexture("large.rgb", solid(512, 256, TEXEL_PACK(200, 40, 10, 255)));
  texture *small = usedTexture("small.rgb", solid(100, 50, TEXEL_PACK(0, 0, 255, 255)));
  EXPECT_EQ(textureTableLoadChanged(&table_, TEXTURE_RESIDENT, nullptr), 2);
  // Each side is limited on its own, so 512 by 256 becomes 128 by 128 and the proportions are not
  // kept. The small texture is under both limits and keeps its 100 by 50, with no rounding to
  // powers of two in the record.
  EXPECT_EQ(large->width, 128);
  EXPECT_EQ(large->height, 128);
  EXPECT_EQ(small->width, 100);
  EXPECT_EQ(small->height, 50);
  EXPECT_TRUE(large->flags & TEXTURE_RESIDENT);
  EXPECT_EQ(boundLevel0(large, GL_TEXTURE_WIDTH), 128);
  EXPECT_EQ(boundLevel0(large, GL_TEXTURE_HEIGHT), 128);

  // With identity matrices the quad from -1 to 1 fills the 32 by 32 viewport, and pixel (16, 16)
  // lies well inside it.
  glViewport(0, 0, 32, 32);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glCallList(large->list);
  // White leaves the texel colour unchanged where the texture environment multiplies the two.
  glColor3f(1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2f(-1, -1);
  glTexCoord2f(1, 0), glVertex2f(1, -1);
  glTexCoord2f(1, 1), glVertex2f(1, 1);
  glTexCoord2f(0, 1), glVertex2f(-1, 1);
  glEnd();
  glFinish();
  unsigned char pixel[4];
  glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  // The tolerance of 2 allows for rounding when the image is scaled and stored.
  EXPECT_NEAR(pixel[0], 200, 2);
  EXPECT_NEAR(pixel[1], 40, 2);
  EXPECT_NEAR(pixel[2], 10, 2);
  glDisable(GL_TEXTURE_2D);
}

TEST_F(TextureUploadTest, AlphaChannelDecidesTheComponents) {
  // Both names end in .rgb; it is the channel count from the reader, 3 or 4, that goes with the
  // alpha flag and the stored components.
  texture *opaque = usedTexture("rgb.rgb", solid(4, 4, 0xff808080u, 3));
  texture *clear = usedTexture("rgba.rgb", solid(4, 4, 0x80808080u, 4));
  ASSERT_EQ(textureTableLoadChanged(&table_, TEXTURE_RESIDENT, nullptr), 2);
  EXPECT_FALSE(opaque->flags & TEXTURE_ALPHA);
  EXPECT_TRUE(clear->flags & TEXTURE_ALPHA);
  EXPECT_EQ(boundLevel0(opaque, GL_TEXTURE_ALPHA_SIZE), 0);
  // OpenGL may choose how many alpha bits it stores, so only their presence is asked for.
  EXPECT_GT(boundLevel0(clear, GL_TEXTURE_ALPHA_SIZE), 0);
}

TEST_F(TextureUploadTest, OnlyTexturesInEnabledUseAreLoaded) {
  std::string path = addImage("idle.rgb", solid(2, 2, 0xffffffffu));
  texture *idle = textureNew(path.c_str(), &table_, 1, 1);
  textureRetain(idle);
  EXPECT_EQ(textureNeedsLoad(idle, TEXTURE_RESIDENT), 0);
  // The result is 1 because the table holds one texture; the read count of 0 is what shows that it
  // was skipped.
  EXPECT_EQ(textureTableLoadChanged(&table_, TEXTURE_RESIDENT, nullptr), 1);
  EXPECT_EQ(texfix::fakeReads(), 0);
  EXPECT_FALSE(idle->flags & TEXTURE_RESIDENT);
}

TEST_F(TextureUploadTest, AFilterChangeMakesTheCopyOutOfDate) {
  texture *t = usedTexture("filters.rgb", solid(8, 8, 0xff00ff00u), 1);
  ASSERT_EQ(textureLoadGL(&table_, t, TEXTURE_RESIDENT), 1);
  EXPECT_EQ(textureNeedsLoad(t, TEXTURE_RESIDENT), 0);
  EXPECT_EQ(boundLevel0(t, GL_TEXTURE_WIDTH), 8);
  GLint minFilter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  EXPECT_EQ(minFilter, GL_LINEAR);

  // The copy was uploaded with minifying filter 1 and the texture now asks for 4. That difference
  // alone makes it out of date, for a resident copy and for a kept image alike.
  textureSetFilters(t, 4, 1);
  EXPECT_EQ(textureNeedsLoad(t, TEXTURE_RESIDENT), 1);
  EXPECT_EQ(textureNeedsLoad(t, TEXTURE_IMAGE_REQUESTED), 1);
  ASSERT_EQ(textureLoadGL(&table_, t, TEXTURE_RESIDENT | TEXTURE_IMAGE_REQUESTED), 1);
  EXPECT_EQ(t->loadedMinFilter, 4);
  EXPECT_EQ(textureNeedsLoad(t, TEXTURE_RESIDENT | TEXTURE_IMAGE_REQUESTED), 0);
  // The texture is bound again through its list, so that the query sees the reloaded copy.
  glCallList(t->list);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
}

int hookCalls = 0;
void countHook(texture *) { ++hookCalls; }

TEST_F(TextureUploadTest, UnloadDeletesTheTextureObjectAndCallsTheHooks) {
  // One counter serves both hooks, so it must read 1 after the load and 2 after the unload. It is
  // global and therefore starts from 0 here.
  hookCalls = 0;
  textureSetUploadHook(countHook);
  textureSetUnloadHook(countHook);
  texture *t = usedTexture("gone.rgb", solid(4, 4, 0xffffffffu));
  ASSERT_EQ(textureLoadGL(&table_, t, TEXTURE_RESIDENT), 1);
  EXPECT_EQ(hookCalls, 1);
  // The number is kept because unloading sets the field to 0. The same number names both the
  // texture object and the display list, and both must be gone afterwards.
  GLuint name = t->list;
  EXPECT_TRUE(glIsTexture(name));
  EXPECT_TRUE(glIsList(name));
  textureUnloadGL(t);
  EXPECT_EQ(hookCalls, 2);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_FALSE(glIsList(name));
  EXPECT_EQ(t->list, 0u);
  EXPECT_EQ(t->pixels, nullptr);
  EXPECT_FALSE(t->flags & TEXTURE_RESIDENT);
}

TEST_F(TextureUploadTest, AfterDeletingGLStateTexturesUploadAgain) {
  texture *t = usedTexture("again.rgb", solid(4, 4, 0xffffffffu));
  ASSERT_EQ(textureTableLoadChanged(&table_, TEXTURE_RESIDENT, nullptr), 1);
  GLuint name = t->list;
  // This 1 is a fixed result and not a count. Deleting also clears the resident flag, without
  // which the next load would take the texture for up to date and skip it.
  EXPECT_EQ(textureTableDeleteGL(&table_), 1);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(t->list, 0u);
  EXPECT_EQ(textureNeedsLoad(t, TEXTURE_RESIDENT), 1);
  ASSERT_EQ(textureTableLoadChanged(&table_, TEXTURE_RESIDENT, nullptr), 1);
  EXPECT_TRUE(t->flags & TEXTURE_RESIDENT);
  EXPECT_EQ(boundLevel0(t, GL_TEXTURE_WIDTH), 4);
}

TEST_F(TextureUploadTest, ReaderResultsBecomeMessages) {
  // Each failing reader result has its own message. The 7 matches none of the other codes and gets
  // the general message 19399, while a reader that reports success without pixels counts as a
  // failure too, with 19398.
  struct Case {
    int result;
    bool noPixels;
    int message;
    bool withPath;
  } cases[] = {
      {TEXTURE_READ_CANNOT_OPEN, false, 19395, true}, {TEXTURE_READ_CANNOT_READ, false, 19396, true},
      {TEXTURE_READ_BAD_ARGUMENTS, false, 19397, true}, {7, false, 19399, true},
      {TEXTURE_READ_OK, true, 19398, true},
  };
  for (const Case &c : cases) {
    FakeImage fake;
    fake.result = c.result;
    fake.noPixels = c.noPixels;
    // The message number makes the name unique, so no case meets the texture of an earlier one in
    // the shared table.
    std::string name = "r" + std::to_string(c.message) + ".rgb";
    texture *t = usedTexture(name, fake);
    // Clearing first ensures that the message compared below comes from this load.
    messageClearError();
    EXPECT_EQ(textureLoadGL(&table_, t, TEXTURE_RESIDENT), 0) << c.message;
    std::string path = dir_.path() + "/" + name;
    // The fake reader gives no reason of its own: its result stands in.
    const std::string reason = messageFormat("qvmsg", 28708, c.result);
    EXPECT_TRUE(c.noPixels ? errorIs(c.message, path.c_str()) : errorIs(c.message, path.c_str(), reason))
        << c.message << ": " << messageGetLastError();
    EXPECT_FALSE(t->flags & TEXTURE_RESIDENT);
  }
  // A file not found is told with where it was looked for: the search
  // path's directories (the path set's may follow), or an absolute name itself.
  searchDir(dir_.path());
  struct Missing {
    std::string name, places;
  } missing[] = {{"nowhere.rgb", dir_.path()}, {"/nowhere/at/all.rgb", "/nowhere/at/all.rgb"}};
  for (const Missing &m : missing) {
    texture *t = textureNew(m.name.c_str(), &table_, 0, 0);
    textureRetain(t);
    textureAddEnabledUse(t);
    EXPECT_EQ(textureLoadGL(&table_, t, TEXTURE_RESIDENT), 0);
    const std::string told = messageGetLastError();
    const std::string lead = std::string(messageFormat("qvmsg", 19394, m.name.c_str())) + " (looked in: " + m.places;
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // lead has no closing bracket because further directories may follow.
    EXPECT_EQ(told.rfind(lead, 0), 0u) << told;
    EXPECT_NE(told.find("KIV_TEXTURE_PATH"), std::string::npos) << told;
    EXPECT_NE(told.find("texturePathList"), std::string::npos) << told;
  }
  EXPECT_EQ(textureLoadGL(&table_, nullptr, TEXTURE_RESIDENT), 0);
}

// The progress callback receives a name and no context, so the names are gathered in a global that
// the test clears before use.
std::vector<std::string> progressNames;
void noteProgress(const char *name) { progressNames.push_back(name); }

TEST_F(TextureUploadTest, LoadAllReadsEverythingAndCountsFailures) {
  // An empty table gives 0, which is neither a count of loads nor a failure.
  EXPECT_EQ(textureTableLoadAll(&table_, nullptr), 0);
  texture *good = usedTexture("good.rgb", solid(2, 2, 0xffffffffu));
  good->uses = good->enabledUses = 0;  // loaded whatever the counts
  EXPECT_EQ(textureTableLoadAll(&table_, nullptr), 1);
  EXPECT_TRUE(good->flags & TEXTURE_RESIDENT);
  EXPECT_TRUE(good->flags & TEXTURE_IMAGE_REQUESTED);
  EXPECT_NE(good->path, nullptr);

  FakeImage closed;
  closed.result = TEXTURE_READ_CANNOT_OPEN;
  std::string closedPath = addImage("closed.rgb", closed);
  texture *bad = textureNew(closedPath.c_str(), &table_, 0, 0);
  progressNames.clear();
  // One texture of two fails, yet the result is -2: the whole count is negated. Progress is told
  // for both, as the good one is read again.
  EXPECT_EQ(textureTableLoadAll(&table_, noteProgress), -2);
  // A file that cannot be opened is message 19400 in a whole-table load, where a single load gives
  // 19395.
  EXPECT_TRUE(errorIs(19400, closedPath.c_str(), messageFormat("qvmsg", 28708, TEXTURE_READ_CANNOT_OPEN)));
  EXPECT_EQ(progressNames.size(), 2u);
  EXPECT_STREQ(bad->path, closedPath.c_str());  // kept though the read failed
}

TEST_F(TextureUploadTest, ReloadFollowsMovedAndVanishedFiles) {
  addImage("a/moving.rgb", solid(2, 2, 0xffffffffu));
  addImage("a/leaving.rgb", solid(2, 2, 0xffffffffu));
  searchDir(dir_.path() + "/a");
  // The textures are created by bare name, so where they are found depends on the search path at
  // the time of each load.
  texture *moving = textureNew("moving.rgb", &table_, 1, 1);
  texture *leaving = textureNew("leaving.rgb", &table_, 1, 1);
  for (texture *t : {moving, leaving}) {
    textureRetain(t);
    textureAddEnabledUse(t);
  }
  ASSERT_EQ(textureTableLoadChanged(&table_, TEXTURE_RESIDENT, nullptr), 2);

  EXPECT_EQ(textureTableReloadChanged(&table_, nullptr, 1), 2);  // nothing moved
  // The two reads are those of the first load: a file found at the same path is not read again
  // even with reloading on.
  EXPECT_EQ(texfix::fakeReads(), 2);

  // The new copy is 4 by 4 where the old was 2 by 2, so the width tells which file was read.
  std::string moved = addImage("b/moving.rgb", solid(4, 4, 0xffffffffu));
  std::filesystem::remove(dir_.path() + "/a/leaving.rgb");
  // The old a/moving.rgb still exists; the texture follows to b only because that directory is now
  // searched first.
  searchDir(dir_.path() + "/b;" + dir_.path() + "/a");
  // The result counts the table's textures, so it stays 2 although one file has vanished and its
  // texture is unloaded.
  EXPECT_EQ(textureTableReloadChanged(&table_, nullptr, 1), 2);
  EXPECT_TRUE(moving->flags & TEXTURE_RESIDENT);
  EXPECT_STREQ(moving->path, moved.c_str());
  EXPECT_EQ(moving->width, 4);
  EXPECT_FALSE(leaving->flags & TEXTURE_RESIDENT);
}

TEST_F(TextureUploadTest, UnloadAllCountsAndDropsEverything) {
  texture *t = usedTexture("u.rgb", solid(2, 2, 0xffffffffu));
  ASSERT_EQ(textureTableLoadChanged(&table_, TEXTURE_RESIDENT, nullptr), 1);
  // Uploading returns a fixed 1 while unloading returns the number of textures; the two merely
  // agree for a table of one.
  EXPECT_EQ(textureTableUpload(&table_), 1);
  EXPECT_EQ(textureTableUnloadAll(&table_), 1);
  EXPECT_FALSE(t->flags & TEXTURE_RESIDENT);
  EXPECT_EQ(t->pixels, nullptr);
}

}  // namespace
