// The process-wide path sets: read from KIV_TEXTURE_PATH, KIV_IES_PATH and
// the registry files at load, and the user's lists written back at unload
// only when a caller changed them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pathlist.h"
#include "registry.h"

namespace {

// The same key as the section headers the tests write; in the file itself the backslashes are
// single.
const char *kTextureKey = "Software\\Morvessa\\Helvantrix\\Texture Paths";

std::vector<std::string> setEntries(const pathList *list) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < pathListGetCount(list); ++i) out.push_back(pathListGetEntry(list, i));
  return out;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a
// difference in the comparison.
std::string readWhole(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// Runs `child` in a forked process that then exits normally, so that the
// library's unload code runs there; true when it exited with 0.
template <typename F>
bool inChildThatExits(F child) {
  // Output still buffered at the fork would otherwise be written twice, once by each process.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Nothing the child's calls return reaches the parent, so what they did has to be checked
    // there afterwards, from the files they leave.
    child();
    // std::exit and not _Exit: only the former runs the exit handlers and static destructors under
    // which the unload code comes.
    std::exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The exit code means something only after a normal exit, so death by a signal has to be ruled
  // out first.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class PathSets : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qvpathsetXXXXXX";
    dir_ = mkdtemp(pattern);
    // Both registries are directed to the test's folder, where they differ by file name, so a test
    // does not touch the real settings of the user or the machine.
    setenv("QV_REGISTRY_MACHINE", dir_.c_str(), 1);
    setenv("QV_REGISTRY_USER", dir_.c_str(), 1);
    unsetenv("KIV_TEXTURE_PATH");
    unsetenv("KIV_IES_PATH");
  }
  void TearDown() override {
    setenv("QV_REGISTRY_MACHINE", "/nonexistent", 1);
    setenv("QV_REGISTRY_USER", "/nonexistent", 1);
    // The sets are the process's: the next test finds them built from an
    // empty environment, not from what this one set.
    unsetenv("KIV_TEXTURE_PATH");
    unsetenv("KIV_IES_PATH");
    // Has to follow the changes above, since a reload takes the variables as they are at that
    // moment.
    pathSetReload();
    std::system(("rm -rf " + dir_).c_str());
  }
  std::string user() const { return dir_ + "/user.reg"; }
  std::string machine() const { return dir_ + "/machine.reg"; }
  std::string dir_;
};

TEST_F(PathSets, MergedListIsEnvironmentThenMachineThenUserEachOnce) {
  setenv("KIV_TEXTURE_PATH", "/e1;/shared", 1);
  spit(machine(), "[Software\\Morvessa\\Helvantrix\\Texture Paths]\n\"0\"=\"/m1\"\n\"1\"=\"/shared\"\n");
  spit(user(), "[Software\\Morvessa\\Helvantrix\\Texture Paths]\n\"0\"=\"/u1\"\n\"1\"=\"/m1\"\n");
  // The sets were built before this test wrote its files, so without a reload they would not show
  // them.
  pathSetReload();
  EXPECT_EQ(setEntries(pathSetGet(PATH_KIND_TEXTURE, PATH_SOURCE_ENVIRONMENT)),
            (std::vector<std::string>{"/e1", "/shared"}));
  EXPECT_EQ(setEntries(pathSetGet(PATH_KIND_TEXTURE, PATH_SOURCE_MACHINE)),
            (std::vector<std::string>{"/m1", "/shared"}));
  EXPECT_EQ(setEntries(pathSetGet(PATH_KIND_TEXTURE, PATH_SOURCE_USER)),
            (std::vector<std::string>{"/u1", "/m1"}));
  // A repeated entry stays at its first place: the environment gives /e1 and /shared, the machine
  // adds just /m1 and the user just /u1.
  EXPECT_EQ(setEntries(pathSetGet(PATH_KIND_TEXTURE, PATH_SOURCE_MERGED)),
            (std::vector<std::string>{"/e1", "/shared", "/m1", "/u1"}));
  EXPECT_EQ(pathListGetCount(pathSetGet(PATH_KIND_PHOTOMETRIC, PATH_SOURCE_MERGED)), 0u);
}

TEST_F(PathSets, RegistryValuesAreExpandedSortedByNumberAndTakenOnce) {
  setenv("QV_TEST_TEXROOT", "/srv/tex", 1);
  spit(user(),
       "[Software\\Morvessa\\Helvantrix\\Photometric Web Paths]\n"
       "\"10\"=\"/ten\"\n"
       "\"3\"=\"/three\"\n"
       "\"1\"=\"%QV_TEST_TEXROOT%\\one\"\n"
       "\"7\"=\"/three\"\n"   // the same text again: kept at 3
       "\"2\"=dword:00000001\n"  // not a string
       "\"0\"=\"/x;/y\"\n");
  pathSetReload();
  // Sorted as numbers, so "10" comes after "3"; as text it would come before. Value "0" gives two
  // entries, "1" has its variable filled in and its backslash turned, and "2" gives none.
  EXPECT_EQ(setEntries(pathSetGet(PATH_KIND_PHOTOMETRIC, PATH_SOURCE_USER)),
            (std::vector<std::string>{"/x", "/y", "/srv/tex/one", "/three", "/ten"}));
}

TEST_F(PathSets, FilesAreFoundAlongTheSetsInOrder) {
  std::string env = dir_ + "/env", reg = dir_ + "/reg";
  std::system(("mkdir -p " + env + " " + reg).c_str());
  spit(env + "/both.rgb", "e");
  spit(reg + "/both.rgb", "r");
  spit(reg + "/only.rgb", "r");
  setenv("KIV_TEXTURE_PATH", env.c_str(), 1);
  spit(user(), "[Software\\Morvessa\\Helvantrix\\Texture Paths]\n\"0\"=\"" + reg + "\"\n");
  pathSetReload();
  // An empty list, so that whatever is found comes from the sets of the given kind.
  pathList *none = pathListCreate(nullptr);
  // Both folders hold this file, and the environment's is searched before the registry's.
  EXPECT_STREQ(pathListFindDir(none, "both.rgb", PATH_KIND_TEXTURE), env.c_str());
  EXPECT_STREQ(pathListFindDir(none, "only.rgb", PATH_KIND_TEXTURE), reg.c_str());
  EXPECT_EQ(pathListFindDir(none, "only.rgb", PATH_KIND_PHOTOMETRIC), nullptr);
  pathListDestroy(none);
}

TEST_F(PathSets, GetAndSetRefuseWhatNamesNoList) {
  EXPECT_EQ(pathSetGet(3, PATH_SOURCE_USER), nullptr);
  EXPECT_EQ(pathSetGet(PATH_KIND_TEXTURE, 4), nullptr);
  // For the merged source an unknown kind gives an empty list, whereas kind 3 with a single source
  // gave null above.
  ASSERT_NE(pathSetGet(7, PATH_SOURCE_MERGED), nullptr);
  EXPECT_EQ(pathListGetCount(pathSetGet(7, PATH_SOURCE_MERGED)), 0u);
  pathList *list = pathListCreate("/p");
  // The merged list is derived from the other three and cannot be set.
  EXPECT_EQ(pathSetSet(PATH_KIND_TEXTURE, PATH_SOURCE_MERGED, list), 0);
  // Accepted, but the texture kind does not see it: its merged list is still empty below.
  EXPECT_EQ(pathSetSet(9, PATH_SOURCE_USER, list), 1);
  // Setting a list drops the merged list, which is built again on request.
  EXPECT_EQ(pathListGetCount(pathSetGet(PATH_KIND_TEXTURE, PATH_SOURCE_MERGED)), 0u);
  EXPECT_EQ(pathSetSet(PATH_KIND_TEXTURE, PATH_SOURCE_MACHINE, list), 1);
  EXPECT_EQ(setEntries(pathSetGet(PATH_KIND_TEXTURE, PATH_SOURCE_MERGED)),
            (std::vector<std::string>{"/p"}));
  // The caller still owns a list it passed to pathSetSet, and destroys it here after two sets were
  // given it.
  pathListDestroy(list);
}

TEST_F(PathSets, UnloadLeavesUnchangedListsAndTheMachineFileAlone) {
  setenv("QV_TEST_TEXROOT", "/srv/tex", 1);
  // The comment line, the unexpanded variable and the relative entry would hardly survive a
  // rewrite from the list in memory, so equal text shows that the file was left alone.
  const std::string userText =
      "# mine\n[Software\\Morvessa\\Helvantrix\\Texture Paths]\n\"0\"=\"%QV_TEST_TEXROOT%\\a\"\n"
      "\"1\"=\"rel\"\n";
  const std::string machineText = "[Software\\Morvessa\\Helvantrix\\Texture Paths]\n\"0\"=\"/m\"\n";
  spit(user(), userText);
  spit(machine(), machineText);
  pathSetReload();
  EXPECT_TRUE(inChildThatExits([] {
    // The same entries set again, and a changed machine list.
    pathList *copy = pathListCreate(nullptr);
    pathListCopy(copy, pathSetGet(PATH_KIND_TEXTURE, PATH_SOURCE_USER));
    // What counts is the content: setting a list with the same entries is no change, so nothing is
    // written for the user.
    pathSetSet(PATH_KIND_TEXTURE, PATH_SOURCE_USER, copy);
    // This is a real change, but to the machine's list, and its file has to stay as it was.
    pathListInsert(pathSetGet(PATH_KIND_TEXTURE, PATH_SOURCE_MACHINE), 0, "/new");
    pathListDestroy(copy);
  }));
  EXPECT_EQ(readWhole(user()), userText);
  EXPECT_EQ(readWhole(machine()), machineText);
}

TEST_F(PathSets, UnloadWritesAChangedUserListWithItsOriginalTexts) {
  setenv("QV_TEST_TEXROOT", "/srv/tex", 1);
  spit(user(),
       "[Software\\Morvessa\\Helvantrix\\Texture Paths]\n\"0\"=\"%QV_TEST_TEXROOT%\\a\"\n"
       "\"5\"=\"/b/\"\n\"misc\"=dword:00000001\n");
  pathSetReload();
  EXPECT_TRUE(inChildThatExits([] {
    // Edits the library's own list in place, without pathSetSet; the change still has to be
    // noticed at exit.
    pathListInsert(pathSetGet(PATH_KIND_TEXTURE, PATH_SOURCE_USER), 1, "/c/./d/");
  }));
  // The child wrote the file in another process, so this one has to read it again.
  registryReload();
  std::string text;
  std::vector<std::string> written;
  // Names count up from "0" and the loop ends at the first one missing, so a gap in the numbering
  // would cut the result short.
  for (int i = 0; registryGetString(REGISTRY_USER, kTextureKey, std::to_string(i).c_str(), text); ++i)
    written.push_back(text);
  // Entries that were read keep their text, variable and closing slash included; the new one is
  // written normalised. The numbers are given afresh, so what was "5" is now "2".
  EXPECT_EQ(written, (std::vector<std::string>{"%QV_TEST_TEXROOT%\\a", "/c/d", "/b/"}));
  // Together with the three numbered values found above, this shows that neither "5" nor "misc" is
  // left.
  EXPECT_EQ(registryCountValues(REGISTRY_USER, kTextureKey), 3);
  // Read back, the lists are what the child left.
  pathSetReload();
  EXPECT_EQ(setEntries(pathSetGet(PATH_KIND_TEXTURE, PATH_SOURCE_USER)),
            (std::vector<std::string>{"/srv/tex/a", "/c/d", "/b"}));
}

// The library builds its lists when it loads: a fresh process started with
// the variables set sees them at once.
TEST_F(PathSets, ListsAreBuiltWhenTheLibraryLoads) {
  // The branch of the process started below. SetUp has run there too, with a new folder and
  // KIV_IES_PATH unset, and nothing reloads the sets, so "/ies;/m" can only come from the time of
  // loading.
  if (const char *report = std::getenv("QV_TEST_REPORT_PATHS")) {
    char *text = pathListToString(pathSetGet(PATH_KIND_PHOTOMETRIC, PATH_SOURCE_MERGED));
    spit(report, text);
    std::free(text);
    return;
  }
  spit(machine(), "[Software\\Morvessa\\Helvantrix\\Photometric Web Paths]\n\"0\"=\"/m\"\n");
  std::string report = dir_ + "/report";
  // The variables are set in the child alone, so the parent's own run does not take the reporting
  // branch.
  EXPECT_TRUE(inChildThatExits([&] {
    setenv("KIV_IES_PATH", "/ies", 1);
    setenv("QV_TEST_REPORT_PATHS", report.c_str(), 1);
    // Replaces the child by a fresh start of this program, limited to this one test. It inherits
    // the registry folder, where machine.reg is waiting.
    execl("/proc/self/exe", "pathset_child",
          "--gtest_filter=PathSets.ListsAreBuiltWhenTheLibraryLoads", static_cast<char *>(nullptr));
    // Reached only when execl fails. The nonzero code fails the expectation, and _Exit leaves out
    // the unload code.
    std::_Exit(1);
  }));
  EXPECT_EQ(readWhole(report), "/ies;/m");
}

}  // namespace
