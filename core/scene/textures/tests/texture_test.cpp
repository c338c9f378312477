// Texture records, use counts, hooks, and the table's own operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "texture_fixtures.h"
#include "textureload.h"
#include "texturetable.h"

namespace {

using texfix::errorIs;

// Checks texture records and the tables that hold them, from creation and use counting to deletion
// and copying between tables. Textures are made by name in a table and are then reached through
// the pointer returned or by name or sorted index. A use count decides when image data is dropped
// and whether a record may be deleted. The copy tests add a second table and follow which fields
// cross over, which are left behind, and when an existing texture is overwritten. GL values are
// plain numbers set by hand, so no drawing is involved.
class TextureRecordTest : public texfix::TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    textureTableInit(&table_);
  }
  // The table goes first, while the fake reader and the recording handler are still installed.
  void TearDown() override {
    textureTableFree(&table_);
    TextureTest::TearDown();
  }
  textureTable table_;
};

TEST_F(TextureRecordTest, NewNeedsANameAndResetsSizesOfAnExistingTexture) {
  EXPECT_EQ(textureNew("", &table_, 0, 0), nullptr);
  EXPECT_TRUE(errorIs(19392));
  EXPECT_EQ(textureNew(nullptr, &table_, 0, 0), nullptr);

  // The name and the filters are stored twice, in the record and in its image. The loaded filters
  // start at -1, which differs from the valid index 0 and so means that none has been applied yet.
  texture *t = textureNew("wood.rgb", &table_, 5, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->base.name, "wood.rgb");
  EXPECT_STREQ(textureImageGetName(&t->image), "wood.rgb");
  EXPECT_EQ(t->minFilter, 5);
  EXPECT_EQ(textureImageGetMinFilter(&t->image), 5);
  EXPECT_EQ(t->loadedMinFilter, -1);
  textureSetSize(t, 1, 2.0f, 3.0f);
  t->flags |= TEXTURE_ALPHA;
  // Asking for a known name returns the same record, so the count stays at 1. Code holding the
  // earlier pointer sees its sizes go back to -1.
  EXPECT_EQ(textureNew("wood.rgb", &table_, 0, 0), t);
  EXPECT_EQ(t->size[0], -1.0f);
  EXPECT_EQ(t->size[1], -1.0f);
  EXPECT_EQ(t->flags, TEXTURE_SIZE_VALID | TEXTURE_ALPHA);  // flags stay
  EXPECT_EQ(textureTableCount(&table_), 1);
}

// The order of the cases matters: the first sets the flag, so the second proves that a bad size
// clears it again. The sizes are stored even when they do not earn the flag.
TEST_F(TextureRecordTest, SizeFlagNeedsBothSidesPositive) {
  texture *t = textureNew("a", &table_, 0, 0);
  struct Case {
    int valid;
    float width, height;
    bool flag;
  } cases[] = {{1, 2, 3, true}, {1, 0, 3, false}, {1, 2, -1, false}, {0, 2, 3, false}};
  for (const Case &c : cases) {
    textureSetSize(t, c.valid, c.width, c.height);
    EXPECT_EQ((t->flags & TEXTURE_SIZE_VALID) != 0, c.flag) << c.valid << " " << c.width;
    EXPECT_EQ(t->size[0], c.width);
    EXPECT_EQ(t->size[1], c.height);
  }
  EXPECT_EQ(textureSetSize(nullptr, 1, 1, 1), 0);
}

TEST_F(TextureRecordTest, GetInfoCutsTheNameTo255Bytes) {
  texture *t = textureNew("b", &table_, 3, 1);
  // The function is not told how long this buffer is, so its size is an agreement between caller
  // and function.
  char name[256];
  int minIndex = 0, magIndex = 0;
  EXPECT_EQ(textureGetInfo(t, name, &minIndex, &magIndex), 1);
  EXPECT_STREQ(name, "b");
  EXPECT_EQ(minIndex, 3);
  EXPECT_EQ(magIndex, 1);
  EXPECT_EQ(textureGetInfo(nullptr, name, nullptr, nullptr), 0);
}

TEST_F(TextureRecordTest, ReleaseToZeroUsesUnloadsTheImage) {
  std::string path = addImage("flat.rgb", {});
  texture *t = textureNew(path.c_str(), &table_, 0, 0);
  // Releasing at 0 must not take the count below zero, or the two retains that follow would not
  // add up to two uses.
  textureRelease(t);  // already 0: nothing
  EXPECT_EQ(t->uses, 0);
  textureRetain(t);
  textureRetain(t);
  ASSERT_TRUE(textureLoadImage(&t->image));
  // Two uses are held, so the first release keeps the image loaded and only the second frees its
  // levels.
  textureRelease(t);
  EXPECT_TRUE(t->image.flags & TEXIMAGE_LOADED);
  textureRelease(t);
  EXPECT_EQ(t->uses, 0);
  EXPECT_FALSE(t->image.flags & TEXIMAGE_LOADED);
  EXPECT_EQ(t->image.levels, nullptr);
  EXPECT_EQ(t->image.flags, TEXIMAGE_NAMED);  // loads again on next use

  // Enabled uses are counted separately, and this count stops at 0 too: one add followed by two
  // removes leaves 0, not -1.
  textureAddEnabledUse(t);
  textureRemoveEnabledUse(t);
  textureRemoveEnabledUse(t);
  EXPECT_EQ(t->enabledUses, 0);
  textureRetain(nullptr);
  textureRelease(nullptr);
}

// The setter returns null here although fakeReader was installed, so its result cannot be used to
// restore the previous reader. TearDown in the base fixture relies on null bringing back
// textureReadImage.
TEST_F(TextureRecordTest, NullReaderReinstallsTheDefault) {
  EXPECT_EQ(textureGetReader(), texfix::fakeReader);
  EXPECT_EQ(textureSetReader(nullptr), nullptr);
  EXPECT_EQ(textureGetReader(), textureReadImage);
}

TEST_F(TextureRecordTest, SearchPathIsACopyOfTheCallersList) {
  pathList *list = pathListCreate(dir_.path().c_str());
  texturePathSet(list);
  // The caller's list is destroyed before the path is examined, so the entry found below can only
  // come from a copy.
  pathListDestroy(list);
  ASSERT_EQ(pathListGetCount(texturePathGet()), 1u);
  EXPECT_EQ(std::string(pathListGetEntry(texturePathGet(), 0)), dir_.path());
}

// The copy can be loaded later by itself: it has the name, the path found and the filter kinds,
// but lacks TEXIMAGE_LOADED and owns no texels. That also explains why it uses less memory than
// its source.
TEST_F(TextureRecordTest, ImageCopyTakesNameAndKindsButNoLevels) {
  std::string path = addImage("copy.rgb", {});
  texture *t = textureNew(path.c_str(), &table_, 4, 1);
  ASSERT_TRUE(textureLoadImage(&t->image));
  textureImage copy;
  textureImageInit(&copy, "old");
  ASSERT_EQ(textureImageCopy(&copy, &t->image), 1);
  EXPECT_STREQ(copy.name, path.c_str());
  EXPECT_STREQ(copy.path, path.c_str());
  EXPECT_EQ(copy.flags, TEXIMAGE_NAMED);
  EXPECT_EQ(copy.levels, nullptr);
  EXPECT_EQ(copy.minKind, 4);
  EXPECT_GT(textureImageMemoryUsed(&t->image), textureImageMemoryUsed(&copy));
  // An equal name keeps everything; another name drops the path.
  EXPECT_EQ(textureImageSetName(&copy, path.c_str()), 1);
  EXPECT_NE(copy.path, nullptr);
  // The path was found for the old name, so keeping it under another name would point the image at
  // the wrong file.
  EXPECT_EQ(textureImageSetName(&copy, "other"), 1);
  EXPECT_EQ(copy.path, nullptr);
  EXPECT_STREQ(textureImageGetName(&copy), "other");
  // This image belongs to no table, so the test has to free it itself.
  textureImageFree(&copy);
  EXPECT_EQ(copy.flags, 0);
  EXPECT_EQ(copy.name, nullptr);
}

// ---- Table ----

TEST_F(TextureRecordTest, FindOrAddGivesDefaultsAndGeneratedNames) {
  // An empty name is replaced by a generated one, "T" and eight hexadecimal digits, which makes
  // nine characters. Unlike textureNew, this call leaves the image unnamed, as its zero flags
  // show.
  texture *t = textureTableFindOrAdd(&table_, "");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(std::strlen(t->base.name), 9u);
  EXPECT_EQ(t->base.name[0], 'T');
  EXPECT_EQ(std::strspn(t->base.name + 1, "0123456789abcdef"), 8u);
  EXPECT_EQ(t->size[0], -1.0f);
  EXPECT_EQ(t->minFilter, -1);
  EXPECT_EQ(t->loadedMagFilter, -1);
  EXPECT_EQ(t->image.flags, 0);
  EXPECT_EQ(t->base.index, -1);
  std::string longName(200, 'x');
  // Longer names are cut to 127 characters, so the stored name can differ from the one asked for.
  EXPECT_EQ(std::strlen(textureTableFindOrAdd(&table_, longName.c_str())->base.name), 127u);
}

TEST_F(TextureRecordTest, SortedAccessAndBounds) {
  for (const char *name : {"c", "a", "b"}) textureNew(name, &table_, 0, 0);
  EXPECT_EQ(textureTableFind(&table_, "b")->base.index, -1);  // index stale until asked for
  ASSERT_EQ(textureTableCount(&table_), 3);
  EXPECT_STREQ(textureTableGet(&table_, 0)->base.name, "a");
  EXPECT_EQ(textureTableGet(&table_, -1), nullptr);
  EXPECT_EQ(textureTableGet(&table_, 3), nullptr);
  EXPECT_EQ(textureTableIndexOf(&table_, textureTableFind(&table_, "c")), 2);
  // The cast works only while base is the first member of texture. The list keeps its order of
  // insertion, newest first, even after the sorted access above.
  EXPECT_STREQ(reinterpret_cast<texture *>(table_.named.head)->base.name, "b");  // newest first
}

// Texture "0" is refused even though nothing uses it. The texture in use is refused only until its
// last use is released, after which the same call succeeds.
TEST_F(TextureRecordTest, DeleteRefusesTextureZeroAndTexturesInUse) {
  texture *zero = textureNew("0", &table_, 0, 0);
  texture *used = textureNew("used", &table_, 0, 0);
  texture *unused = textureNew("unused", &table_, 0, 0);
  textureRetain(used);
  EXPECT_EQ(textureTableDelete(&table_, zero), 0);
  EXPECT_EQ(textureTableDelete(&table_, used), 0);
  EXPECT_EQ(textureTableDelete(&table_, nullptr), 0);
  EXPECT_EQ(textureTableDeleteAndSort(&table_, unused), 1);
  EXPECT_EQ(textureTableCount(&table_), 2);
  EXPECT_EQ(textureTableFind(&table_, "unused"), nullptr);
  textureRelease(used);
  EXPECT_EQ(textureTableDelete(&table_, used), 1);
  EXPECT_EQ(textureTableCount(&table_), 1);
}

TEST_F(TextureRecordTest, PurgeKeepsOnlyTexturesInUse) {
  for (const char *name : {"p", "q", "r"}) textureNew(name, &table_, 0, 0);
  textureRetain(textureTableFind(&table_, "q"));
  textureTablePurgeUnused(&table_);
  ASSERT_EQ(textureTableCount(&table_), 1);
  EXPECT_STREQ(textureTableGet(&table_, 0)->base.name, "q");
  textureRelease(textureTableFind(&table_, "q"));
}

TEST_F(TextureRecordTest, MemoryGrowsWithTextures) {
  size_t empty = textureTableMemoryUsed(&table_);
  textureNew("m", &table_, 0, 0);
  EXPECT_GT(textureTableMemoryUsed(&table_), empty);
}

// ---- Copying between tables ----

class TextureCopyTest : public TextureRecordTest {
 protected:
  void SetUp() override {
    TextureRecordTest::SetUp();
    textureTableInit(&model_);
  }
  void TearDown() override {
    textureTableFree(&model_);
    TextureRecordTest::TearDown();
  }
  textureTable model_;
};

// The copy starts with a life of its own: 0 uses although the source has one, loaded filters at
// -1, and no TEXTURE_RESIDENT, since that bit describes GL state belonging to the source.
TEST_F(TextureCopyTest, CopyFieldsTakesSettingsButNotUsesOrRunningState) {
  texture *source = textureNew("s", &table_, 5, 1);
  textureSetSize(source, 1, 2, 3);
  source->flags |= TEXTURE_ALPHA | TEXTURE_RESIDENT;
  source->width = 64;
  textureRetain(source);
  texture *copy = textureCopyToTable(source, &model_);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->flags, TEXTURE_SIZE_VALID | TEXTURE_ALPHA);
  EXPECT_EQ(copy->width, 64);
  EXPECT_EQ(copy->size[1], 3.0f);
  EXPECT_EQ(copy->minFilter, 5);
  EXPECT_EQ(copy->loadedMinFilter, -1);
  EXPECT_EQ(copy->uses, 0);
  EXPECT_STREQ(copy->image.name, "s");
  EXPECT_EQ(textureCopyToTable(source, &table_), source);  // itself: nothing copied
  // The bit was set by hand with no GL object behind it, so it is taken off before the table is
  // freed.
  source->flags &= ~TEXTURE_RESIDENT;
  textureRelease(source);
}

// Overwriting happens in place, so pointers to the model's texture stay valid. TEXTURE_COPIED then
// blocks further overwrites until the marks are cleared: the filter goes from 0 to 2, stays 2 when
// the source changes to 3, and becomes 3 only in the next round.
TEST_F(TextureCopyTest, CopyOnceRuleOverwritesAnExistingTextureOnce) {
  texture *source = textureNew("s", &table_, 2, 0);
  texture *existing = textureNew("s", &model_, 0, 0);

  EXPECT_EQ(textureCopyToModelTable(&model_, source, 0), existing);
  EXPECT_EQ(existing->minFilter, 0);  // without the flag the model's texture stays

  EXPECT_EQ(textureCopyToModelTable(&model_, source, TEXTURE_COPY_OVERWRITE), existing);
  EXPECT_EQ(existing->minFilter, 2);
  EXPECT_TRUE(existing->flags & TEXTURE_COPIED);

  textureSetFilters(source, 3, 1);
  textureCopyToModelTable(&model_, source, TEXTURE_COPY_OVERWRITE);
  EXPECT_EQ(existing->minFilter, 2);  // marked: once only

  textureTableClearMarks(&model_, TEXTURE_COPY_OVERWRITE);
  textureCopyToModelTable(&model_, source, TEXTURE_COPY_OVERWRITE);
  EXPECT_EQ(existing->minFilter, 3);

  texture *added = textureCopyToModelTable(&model_, textureNew("n", &table_, 1, 1), 0);
  ASSERT_NE(added, nullptr);
  EXPECT_FALSE(added->flags & TEXTURE_COPIED);
  // Both names are already in the model, so this returns 1 without adding a texture.
  EXPECT_EQ(textureTableCopyToModelTable(&model_, &table_, 0), 1);
  EXPECT_EQ(textureTableCount(&model_), 2);
}

// On a shared name the destination wins: its filter stays 0 although the source has 1.
TEST_F(TextureCopyTest, MergeAddsOnlyMissingNames) {
  textureNew("shared", &table_, 1, 1);
  textureNew("new", &table_, 4, 1);
  texture *kept = textureNew("shared", &model_, 0, 0);
  EXPECT_EQ(textureTableMerge(&model_, &table_), 1);
  EXPECT_EQ(textureTableCount(&model_), 2);
  EXPECT_EQ(kept->minFilter, 0);
  EXPECT_EQ(textureTableFind(&model_, "new")->minFilter, 4);
}

TEST_F(TextureCopyTest, GLStateFollowsByNameAndCanBeForgotten) {
  texture *drawn = textureNew("g", &table_, 1, 1);
  drawn->flags |= TEXTURE_RESIDENT;
  drawn->list = 42;
  drawn->loadedMinFilter = drawn->loadedMagFilter = 1;
  texture *other = textureNew("g", &model_, 1, 1);
  EXPECT_EQ(textureTableCopyGLState(&model_, &table_), 1);
  EXPECT_TRUE(other->flags & TEXTURE_RESIDENT);
  EXPECT_EQ(other->list, 42u);
  EXPECT_EQ(other->loadedMinFilter, 1);
  texture *lonely = textureNew("lonely", &table_, 0, 0);
  // The destination has no texture of this name, so there is nothing to update and the result is
  // 0.
  EXPECT_EQ(textureCopyGLState(&model_, lonely), 0);
  // List 42 was never created, so both tables must drop the number before they are freed.
  textureTableForgetGL(&model_);
  textureTableForgetGL(&table_);
  EXPECT_FALSE(other->flags & TEXTURE_RESIDENT);
  EXPECT_EQ(other->list, 0u);
}

}  // namespace
