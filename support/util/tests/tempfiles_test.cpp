// The list of temporary files that an interrupted program removes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fileio.h"
#include "qvtest.h"
#include "tempfiles.h"

namespace {

std::vector<std::string> namesIn(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  return names;
}

void touch(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "w");
  if (f) std::fclose(f);
}

void removeTemporariesAndExit(int) {
  tempFilesRemoveAll();
  _exit(3);
}

}  // namespace

// Listed files go, forgotten ones stay; a full list or an unusable name is
// refused without harm to what is listed.
TEST(TempFiles, ListedFilesAreRemovedForgottenOnesKept) {
  QvScratchDir dir;
  const std::string listed = dir.file("listed"), forgotten = dir.file("forgotten");
  touch(listed);
  touch(forgotten);
  const int a = tempFileAdd(listed.c_str());
  const int b = tempFileAdd(forgotten.c_str());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  tempFileForget(b);

  // The list is bounded by the memory its names take, not by a count: a
  // world's thousands of staged files are all listed.
  std::vector<int> filler;
  for (int i = 0; i < 5000; ++i) {
    const int slot = tempFileAdd(dir.file("staged-" + std::to_string(i)).c_str());
    ASSERT_GE(slot, 0) << i;
    filler.push_back(slot);
  }
  const std::string longest = dir.file(std::string(PATH_MAX - 2 - dir.path().size(), 'x'));
  for (int slot; (slot = tempFileAdd(longest.c_str())) >= 0;) filler.push_back(slot);
  EXPECT_GT(filler.size(), 16000u);
  for (int slot; (slot = tempFileAdd(dir.file("short").c_str())) >= 0;) filler.push_back(slot);
  EXPECT_EQ(tempFileAdd(dir.file("one-too-many").c_str()), -1);
  EXPECT_EQ(tempFileAdd(nullptr), -1);
  EXPECT_EQ(tempFileAdd(""), -1);
  EXPECT_EQ(tempFileAdd(std::string(PATH_MAX, 'x').c_str()), -1);
  tempFileForget(-1);

  tempFilesRemoveAll();
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"forgotten"});
  tempFileForget(a);
  for (int slot : filler) tempFileForget(slot);
  EXPECT_GE(tempFileAdd(listed.c_str()), 0) << "slots are free again";
  tempFilesRemoveAll();
}

// A file being replaced through fileOpen is listed while it is written: a
// signal whose handler removes the list leaves neither the temporary nor a
// half-written target, and the old contents stay. A finished file is no
// longer listed.
TEST(TempFiles, FilesBeingWrittenAreListedUntilClosed) {
  QvScratchDir dir;
  const std::string target = dir.file("picture.png");
  touch(target);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGTERM, removeTemporariesAndExit);
    FILE *done = fileOpen(dir.file("done.txt").c_str(), "w");
    std::fputs("complete", done);
    if (fileClose(done) != 0) _exit(1);
    FILE *f = fileOpen(target.c_str(), "w");
    if (!f) _exit(1);
    std::fputs("half", f);
    std::fflush(f);
    if (namesIn(dir.path()).size() != 3) _exit(2);  // done.txt, the target, the temporary
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  std::vector<std::string> names = namesIn(dir.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"done.txt", "picture.png"}));
  EXPECT_EQ(std::filesystem::file_size(target), 0u);
}
