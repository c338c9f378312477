/*
 * Checks the cache of shrunken pictures that LoadAtSize keeps in .kiv_img_cache beside the source,
 * in one folder per requested size. Each cached copy has an .info side file recording the source's
 * modification time and size, and the copy is used just while those still fit. The tests load
 * through QvImgCtrl and then look at the files on disk; GetTitle tells the two paths apart, giving
 * the source when the picture was built from it and the cached file when that was used.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "imgctrl.h"
#include "imgfixture.h"
#include "imaging.h"
#include "sizecache.h"

namespace fs = std::filesystem;

namespace {

class SizeCacheTest : public ImgFolderTest {
 protected:
  // A missing file reads as an empty string, so a comparison with expected text fails instead of
  // throwing.
  static std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Sets whole seconds, the precision a side file records. ASSERT_EQ leaves just this function, so
  // a failure here does not stop the calling test.
  static void SetModified(const std::string &path, time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
};

// The folder part keeps the separator the path itself uses. In x\y/z.bmp the split is at the
// backslash, so y/z.bmp counts as the file name. A path with no separator has no cache names.
TEST(ImgCacheNames, FormsNamesFromTheLastSeparator) {
  struct Case {
    const char *path;
    long width, height;
    bool exists;
    const char *cacheFolder, *sizeFolder, *cachedFile;
  } cases[] = {
      {"/pics/a.png", 64, 48, true, "/pics/.kiv_img_cache/", "/pics/.kiv_img_cache/64x48/",
       "/pics/.kiv_img_cache/64x48/a.png"},
      {"c:\\pics\\a.jpg", 0, 0, true, "c:\\pics\\.kiv_img_cache\\",
       "c:\\pics\\.kiv_img_cache\\0x0\\", "c:\\pics\\.kiv_img_cache\\0x0\\a.jpg"},
      // The backslash wins over a later slash.
      {"x\\y/z.bmp", 5, 7, true, "x\\.kiv_img_cache\\", "x\\.kiv_img_cache\\5x7\\",
       "x\\.kiv_img_cache\\5x7\\y/z.bmp"},
      {"plain.png", 1, 1, false, "", "", ""},
  };
  for (const Case &c : cases) {
    ImgCacheNames names;
    ASSERT_EQ(imgCacheNames(c.path, c.width, c.height, &names), c.exists) << c.path;
    if (!c.exists) continue;
    EXPECT_EQ(names.cacheFolder, c.cacheFolder) << c.path;
    EXPECT_EQ(names.sizeFolder, c.sizeFolder) << c.path;
    EXPECT_EQ(names.cachedFile, c.cachedFile) << c.path;
    EXPECT_EQ(names.sideFile(), std::string(c.cachedFile) + ".info") << c.path;
  }
}

// A side file is a number, one separating character and another number. The separator may be
// something other than Q, and blanks before a number are skipped, so " -5x 7" reads as -5 and 7. A
// missing number or one beyond the int64_t range, such as twenty nines, makes the file invalid.
TEST_F(SizeCacheTest, SideFilesAreReadLikeAStreamAndOnlyTheirFirstBytes) {
  struct Case {
    const char *text;
    bool ok;
    int64_t modified, size;
  } cases[] = {
      {"12Q34", true, 12, 34},
      {" -5x 7", true, -5, 7},
      {"12 Q34", true, 12, 34},
      {"1765432100Q2200000000", true, 1765432100, 2200000000},
      {"12Q", false, 0, 0},
      {"Q34", false, 0, 0},
      {"", false, 0, 0},
      {"99999999999999999999Q1", false, 0, 0},
  };
  const std::string path = dir_ + "/side.info";
  for (const Case &c : cases) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before it
    // is read back. Opening it also empties the previous case's file.
    std::ofstream(path, std::ios::binary) << c.text;
    int64_t modified = 0, size = 0;
    ASSERT_EQ(imgCacheReadSideFile(path, &modified, &size), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(modified, c.modified) << c.text;
    EXPECT_EQ(size, c.size) << c.text;
  }
  // A huge file is not read whole: its first bytes decide.
  std::ofstream(path, std::ios::binary) << "12Q34" << std::string(1 << 20, '7');
  int64_t modified = 0, size = 0;
  // The second number is now 34 followed by a long run of sevens, far too large for int64_t, so
  // the read fails instead of returning 34.
  EXPECT_FALSE(imgCacheReadSideFile(path, &modified, &size));
  EXPECT_FALSE(imgCacheReadSideFile(dir_ + "/missing.info", &modified, &size));

  ASSERT_TRUE(imgCacheWriteSideFile(path, -3, 40));
  EXPECT_EQ(ReadText(path), "-3Q40");
}

// Lengths round down: 300 x 200 in 100 x 100 gives a height of 200 * 100 / 300 = 66. A picture
// that already fits keeps its size but is cached as well. A box of 0 x 0 gives the same result as
// 100 x 100, though its folder is named 0x0 after the request.
TEST_F(SizeCacheTest, ShrinksToTheBoxKeepingProportionsAndCachesTheResult) {
  struct Case {
    int width, height;
    long wd, ht;
    int shownWidth, shownHeight;
    const char *sizeFolder;
  } cases[] = {
      {300, 200, 100, 100, 100, 66, "100x100"},
      {200, 300, 100, 100, 66, 100, "100x100"},
      {80, 60, 100, 100, 80, 60, "100x100"},
      {300, 200, 0, 0, 100, 66, "0x0"},
      {100, 50, 40, 20, 40, 20, "40x20"},
  };
  int index = 0;
  for (const Case &c : cases) {
    // Three cases share the folder 100x100, so each needs a file name of its own to keep their
    // entries apart.
    const std::string name = "pic" + std::to_string(index++) + ".bmp";
    const std::string source = WriteImage(name, c.width, c.height);
    QvImgCtrl control;
    ASSERT_EQ(control.LoadAtSize(source, c.wd, c.ht), 0) << name;
    const QvImgHolder *holder = control.Holder();
    ASSERT_NE(holder, nullptr);
    // The sized bitmap is the one in use, while ImageWidth still reports the width of the source
    // picture.
    EXPECT_FALSE(holder->UseFull());
    EXPECT_EQ(holder->ImageWidth(), c.width) << name;
    EXPECT_EQ(holder->Sized()->width, c.shownWidth) << name;
    EXPECT_EQ(holder->Sized()->height, c.shownHeight) << name;
    EXPECT_EQ(control.GetTitle(), source) << name;

    const std::string cached = dir_ + "/.kiv_img_cache/" + c.sizeFolder + "/" + name;
    kitFileInfo info;
    ASSERT_EQ(kitFileGetInfo(cached.c_str(), &info), KIT_SUCCESS) << name;
    EXPECT_EQ(info.format, KIT_FORMAT_BMP);
    // The source has 24 bits per pixel, but the cached copy is stored with 8.
    EXPECT_EQ(info.storedBits, 8);
    EXPECT_EQ(info.width, c.shownWidth);
    struct stat status;
    ASSERT_EQ(stat(source.c_str(), &status), 0);
    EXPECT_EQ(ReadText(cached + ".info"),
              std::to_string(status.st_mtime) + "Q" + std::to_string(status.st_size));
  }
}

TEST_F(SizeCacheTest, ReusesACurrentEntryAndRebuildsAStaleOne) {
  const std::string source = WriteImage("big.bmp", 300, 200);
  const std::string cached = dir_ + "/.kiv_img_cache/100x100/big.bmp";
  // An old, fixed date for the source makes the cached copy, written now, clearly newer than it.
  SetModified(source, 1000000);
  QvImgCtrl control;
  ASSERT_EQ(control.LoadAtSize(source, 100, 100), 0);
  EXPECT_EQ(control.GetTitle(), source);
  ASSERT_EQ(control.LoadAtSize(source, 100, 100), 0);
  // The first load built the entry and this one uses it, which shows in the title. GetFileName
  // goes on naming the file that was asked for.
  EXPECT_EQ(control.GetTitle(), cached);
  EXPECT_EQ(control.Holder()->Sized()->width, 100);
  EXPECT_EQ(control.GetFileName(), source);

  // A newer source: rebuilt from the source and recorded anew.
  SetModified(source, 2000000);
  // The copy is dated after the old source time but before the new one, 1000000 < 1500000 <
  // 2000000, so both its date and its side file are out of step with the source.
  SetModified(cached, 1500000);
  ASSERT_EQ(control.LoadAtSize(source, 100, 100), 0);
  EXPECT_EQ(control.GetTitle(), source);
  // Eight characters cover the time and the separator; the size that follows is left out of the
  // comparison.
  EXPECT_EQ(ReadText(cached + ".info").substr(0, 8), "2000000Q");

  // A side file that records another size is stale too.
  ASSERT_EQ(control.LoadAtSize(source, 100, 100), 0);
  EXPECT_EQ(control.GetTitle(), cached);
  // The time still matches, so the size alone makes the entry stale: 300 x 200 pixels at 24 bits
  // take 180000 bytes, not 1.
  std::ofstream(cached + ".info", std::ios::binary) << "2000000Q1";
  ASSERT_EQ(control.LoadAtSize(source, 100, 100), 0);
  EXPECT_EQ(control.GetTitle(), source);

  // A cached file the kit cannot read falls back on the source.
  std::ofstream(cached, std::ios::binary) << "not an image";
  // The load just before rewrote the side file, and this date is later than the source's, so the
  // entry counts as current and the unreadable content is what forces the fallback.
  SetModified(cached, 3000000);
  ASSERT_EQ(control.LoadAtSize(source, 100, 100), 0);
  EXPECT_EQ(control.GetTitle(), source);
  EXPECT_EQ(control.Holder()->Sized()->width, 100);
}

TEST_F(SizeCacheTest, APathWithoutAFolderIsShownButNotCached) {
  WriteImage("here.bmp", 300, 200);
  // The working folder belongs to the whole process, so results are collected first and the folder
  // is restored before any assertion can return early. TearDown also deletes the folder entered
  // here.
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  QvImgCtrl control;
  const short result = control.LoadAtSize("here.bmp", 100, 100);
  const bool cacheMade = fs::exists(".kiv_img_cache");
  const short cleared = control.ClearCacheAtSize("here.bmp", 100, 100);
  fs::current_path(previous);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(control.Holder()->Sized()->width, 100);
  EXPECT_FALSE(cacheMade);
  // Without a folder part no cache names can be formed, so there is nothing to clear.
  EXPECT_EQ(cleared, -1);
}

TEST_F(SizeCacheTest, ClearRemovesTheCopyAndItsSideFileButKeepsTheFolders) {
  const std::string source = WriteImage("pic.bmp", 300, 200);
  QvImgCtrl control;
  // Clearing reports -1 when there is no entry for that picture at that size: here before the
  // first load, below for a size not loaded, and at the end for an entry already removed.
  EXPECT_EQ(control.ClearCacheAtSize(source, 100, 100), -1);
  ASSERT_EQ(control.LoadAtSize(source, 100, 100), 0);
  // Taken after the load, so that a repaint caused by clearing would show up as a difference.
  const int repaints = control.RepaintRequests();
  EXPECT_EQ(control.ClearCacheAtSize(source, 50, 50), -1);
  EXPECT_EQ(control.ClearCacheAtSize(source, 100, 100), 0);
  const std::string sizeFolder = dir_ + "/.kiv_img_cache/100x100";
  EXPECT_TRUE(fs::is_directory(sizeFolder));
  EXPECT_FALSE(fs::exists(sizeFolder + "/pic.bmp"));
  EXPECT_FALSE(fs::exists(sizeFolder + "/pic.bmp.info"));
  // The shown image is not touched.
  EXPECT_EQ(control.GetTitle(), source);
  EXPECT_EQ(control.RepaintRequests(), repaints);
  EXPECT_EQ(control.ClearCacheAtSize(source, 100, 100), -1);
}

TEST_F(SizeCacheTest, MissingOrUnreadableSourcesLeaveNoImage) {
  const std::string shown = WriteImage("pic.bmp", 30, 20);
  QvImgCtrl control;
  ASSERT_EQ(control.LoadAtSize(shown, 100, 100), 0);
  // A missing source gives -2 and an unreadable one -1. Either way the picture shown before is
  // dropped and the placeholder title returns.
  EXPECT_EQ(control.LoadAtSize(dir_ + "/missing.bmp", 100, 100), -2);
  EXPECT_EQ(control.Holder(), nullptr);
  EXPECT_EQ(control.GetTitle(), "An QvImg");

  const std::string junk = dir_ + "/junk.bmp";
  std::ofstream(junk, std::ios::binary) << "not an image";
  EXPECT_EQ(control.LoadAtSize(junk, 100, 100), -1);
  EXPECT_EQ(control.Holder(), nullptr);
  // A failed decode must not leave a side file, which would describe a copy that was not made.
  EXPECT_FALSE(fs::exists(dir_ + "/.kiv_img_cache/100x100/junk.bmp.info"));
}

// Another user may plant links or files where the cache would go; the image
// is then shown from its source and nothing is written or read through them.
TEST_F(SizeCacheTest, PlantedLinksAndFilesAreNeitherFollowedNorUsed) {
  // The link target is shared by the cases and must hold the same two files after each of them.
  const std::string elsewhere = dir_ + "/elsewhere";
  ASSERT_TRUE(fs::create_directory(elsewhere));
  struct Case {
    const char *name;
    std::function<void(const std::string &pics)> plant;
  } cases[] = {
      {"cache folder is a link",
       [&](const std::string &pics) {
         fs::create_directory_symlink(elsewhere, pics + "/.kiv_img_cache");
       }},
      {"cache folder is a file",
       [&](const std::string &pics) { std::ofstream(pics + "/.kiv_img_cache") << "x"; }},
      {"size folder is a link",
       [&](const std::string &pics) {
         fs::create_directory(pics + "/.kiv_img_cache");
         fs::create_directory_symlink(elsewhere, pics + "/.kiv_img_cache/100x100");
       }},
      {"cached file is a link",
       [&](const std::string &pics) {
         fs::create_directories(pics + "/.kiv_img_cache/100x100");
         fs::create_symlink(elsewhere + "/pic.bmp", pics + "/.kiv_img_cache/100x100/pic.bmp");
       }},
      {"side file is a link",
       [&](const std::string &pics) {
         fs::create_directories(pics + "/.kiv_img_cache/100x100");
         fs::create_symlink(elsewhere + "/pic.bmp.info",
                            pics + "/.kiv_img_cache/100x100/pic.bmp.info");
       }},
  };
  int index = 0;
  for (const Case &c : cases) {
    const std::string pics = dir_ + "/pics" + std::to_string(index++);
    ASSERT_TRUE(fs::create_directory(pics));
    // WriteImage joins the name to dir_, so the picture is written there under a unique name and
    // then moved into the case's own folder.
    const std::string source = WriteImage(fs::path(pics).filename().string() + ".bmp", 300, 200);
    const std::string shown = pics + "/pic.bmp";
    fs::rename(source, shown);
    // A valid entry elsewhere, which a followed link would find current.
    std::ofstream(elsewhere + "/pic.bmp") << "precious";
    // Taken after the move; the planted side file repeats this time and size, so it would pass as
    // current for the shown picture.
    struct stat status;
    ASSERT_EQ(stat(shown.c_str(), &status), 0);
    std::ofstream(elsewhere + "/pic.bmp.info")
        << status.st_mtime << "Q" << status.st_size;
    c.plant(pics);

    QvImgCtrl control;
    // Two rounds, because the first would write an entry and the second would read it. The title
    // must name the source both times.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(control.LoadAtSize(shown, 100, 100), 0) << c.name;
      EXPECT_EQ(control.GetTitle(), shown) << c.name;
      EXPECT_EQ(control.Holder()->Sized()->width, 100) << c.name;
    }
    // Clearing must refuse as well: following the link would delete the files elsewhere.
    EXPECT_EQ(control.ClearCacheAtSize(shown, 100, 100), -1) << c.name;
    EXPECT_EQ(ReadText(elsewhere + "/pic.bmp"), "precious") << c.name;
    EXPECT_TRUE(fs::exists(elsewhere + "/pic.bmp.info")) << c.name;
    // Counting the entries also catches something new, such as a 100x100 folder created through
    // the linked cache folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 2)
        << c.name;
  }
}

TEST_F(SizeCacheTest, CacheFoldersAreNotWritableByOthers) {
  // With an empty umask the folders get exactly the permissions the cache code asks for. The mask
  // belongs to the process, so it is put back before the first assertion.
  const mode_t previous = umask(0);
  const std::string source = WriteImage("pic.bmp", 30, 20);
  QvImgCtrl control;
  const short result = control.LoadAtSize(source, 10, 10);
  umask(previous);
  ASSERT_EQ(result, 0);
  for (const std::string &folder : {dir_ + "/.kiv_img_cache", dir_ + "/.kiv_img_cache/10x10"}) {
    struct stat status;
    ASSERT_EQ(lstat(folder.c_str(), &status), 0) << folder;
    EXPECT_TRUE(S_ISDIR(status.st_mode)) << folder;
    EXPECT_EQ(status.st_mode & (S_IWGRP | S_IWOTH), 0u) << folder;
  }
}

TEST_F(SizeCacheTest, SizesNoBitmapCanHoldAreRefusedBeforeAnythingChanges) {
  const std::string shown = WriteImage("pic.bmp", 30, 20);
  // The largest side accepted, 2147483647 / 4 = 536870911; the cases below try one more than this
  // in each direction.
  const long widest = INT32_MAX / 4;
  struct Case {
    long wd, ht;
  } cases[] = {
      {-1, 10}, {10, -1}, {LONG_MIN, 10}, {10, LONG_MAX}, {INT32_MAX + 1L, 10},
      {10, INT32_MAX}, {widest + 1, 10}, {10, widest + 1},
  };
  QvImgCtrl control;
  ASSERT_EQ(control.LoadAtSize(shown, 10, 10), 0);
  for (const Case &c : cases) {
    const std::string label = std::to_string(c.wd) + "x" + std::to_string(c.ht);
    // other.bmp does not exist, which would give -2. The -1 shows that the size is refused before
    // the source is looked for, and the picture already shown stays.
    EXPECT_EQ(control.LoadAtSize(dir_ + "/other.bmp", c.wd, c.ht), -1) << label;
    EXPECT_EQ(control.ClearCacheAtSize(shown, c.wd, c.ht), -1) << label;
    EXPECT_EQ(control.GetFileName(), shown) << label;
    EXPECT_NE(control.Holder(), nullptr) << label;
  }
  // Success here proves that the 10 x 10 entry survived the refused calls above.
  EXPECT_EQ(control.ClearCacheAtSize(shown, 10, 10), 0);
  // The widest side a bitmap holds is still taken: a 30 x 20 image fits.
  EXPECT_EQ(control.LoadAtSize(shown, widest, 10), 0);
  // The height is the tighter side: 20 rows shrink to 10, so 30 columns become 15 however wide the
  // box is.
  EXPECT_EQ(control.Holder()->Sized()->width, 15);
}

}  // namespace
