// Memory limits: a cgroup's limit read from the kernel's files (laid out
// here as fixtures of both cgroup versions), and the resource settings of
// the environment.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "envsetting.h"
#include "memlimit.h"

namespace {

namespace fs = std::filesystem;

// A folder with the given files (path under it, text), removed at the end.
class CgroupFiles {
 public:
  // mkdtemp writes the chosen name over the six X's, so it gets the string's own writable buffer.
  // An empty list of files leaves just the empty folder, which is how the case without a cgroup
  // file gets a "proc" path that does not exist.
  explicit CgroupFiles(const std::vector<std::pair<std::string, std::string>> &files) {
    std::string pattern = ::testing::TempDir() + "memlimitXXXXXX";
    root_ = mkdtemp(pattern.data());
    for (const auto &[path, text] : files) {
      // An output stream creates a file but not its folder, so the parents come first; for
      // "fs/box/job/memory.max" that is fs/box/job.
      fs::create_directories(fs::path(root_ + "/" + path).parent_path());
      // The unnamed stream is closed at the end of this statement, so the text is on file before
      // the code under test opens it.
      std::ofstream(root_ + "/" + path) << text;
    }
  }
  ~CgroupFiles() { fs::remove_all(root_); }
  std::string path(const std::string &name) const { return root_ + "/" + name; }

 private:
  std::string root_;
};

// A power of two: half, double and triple of it are exact in a double, so the tests can compare
// with == and no tolerance.
constexpr double kGiB = 1073741824.0;

}  // namespace

TEST(MemLimit, CgroupLimitOfEitherVersion) {
  struct Case {
    const char *name;
    // Paths are relative to the fixture's root. "fs" stands for the cgroup mount: v2 groups lie
    // directly under it or under fs/unified, v1 groups under fs/memory.
    std::vector<std::pair<std::string, std::string>> files;  // "proc" is the process's cgroup file
    // The smallest limit on the way up counts: where fs/box/job says "max" and fs/box says
    // 536870912, the result is half a GiB. The v1 figure 9223372036854771712 is 2^63 - 4096, which
    // the kernel shows for a group without a limit, so it must come out as HUGE_VAL and not as a
    // huge number.
    double expected;                                           // HUGE_VAL: none
  } cases[] = {
      {"v2, the group's own", {{"proc", "0::/box/job\n"}, {"fs/box/job/memory.max", "1073741824\n"},
                               {"fs/box/memory.max", "max\n"}}, kGiB},
      {"v2, a parent's smaller", {{"proc", "0::/box/job\n"}, {"fs/box/job/memory.max", "max\n"},
                                  {"fs/box/memory.max", "536870912\n"}}, kGiB / 2},
      {"v2 without a limit", {{"proc", "0::/box\n"}, {"fs/box/memory.max", "max\n"}}, HUGE_VAL},
      {"v2 beside v1, mounted as unified", {{"proc", "0::/box\n"},
                                            {"fs/unified/box/memory.max", "2147483648\n"}}, 2 * kGiB},
      {"v1, among other controllers", {{"proc", "5:cpu,cpuacct:/\n4:memory:/box\n0::/\n"},
                                       {"fs/memory/box/memory.limit_in_bytes", "1073741824\n"}}, kGiB},
      {"v1, joined controllers", {{"proc", "4:cpuacct,memory:/box\n"},
                                  {"fs/memory/box/memory.limit_in_bytes", "3221225472\n"}}, 3 * kGiB},
      {"v1's largest page multiple is no limit", {{"proc", "4:memory:/box\n"},
                                                  {"fs/memory/box/memory.limit_in_bytes",
                                                   "9223372036854771712\n"}}, HUGE_VAL},
      // A container sees its own group at the mount's root, under a path of the host's.
      {"v1, the path of another namespace", {{"proc", "4:memory:/host/job\n"},
                                             {"fs/memory/memory.limit_in_bytes", "1073741824\n"}}, kGiB},
      {"a controller named like memory", {{"proc", "4:memory_x:/box\n"},
                                          {"fs/memory/box/memory.limit_in_bytes", "1073741824\n"}}, HUGE_VAL},
      {"an unreadable limit", {{"proc", "0::/box\n"}, {"fs/box/memory.max", "lots\n"}}, HUGE_VAL},
      {"no cgroup file", {}, HUGE_VAL},
  };
  for (const Case &c : cases) {
    // Built anew for each case and removed at the end of the round, so no file of one layout can
    // be found by the next.
    const CgroupFiles files(c.files);
    // Both places are passed in, so the limits of the machine that runs the test play no part.
    // Infinity equals itself, so the HUGE_VAL cases need no check of their own.
    EXPECT_EQ(memLimitCgroup(files.path("proc").c_str(), files.path("fs").c_str()), c.expected)
        << c.name;
  }
}

// The headroom is the least that any limit leaves beside what the process holds.
TEST(MemLimit, HeadroomIsWhatTheTightestLimitLeaves) {
  struct Case {
    const char *name;
    // Filled by position: the machine's memory, the cgroup limit, the address-space limit, the
    // address space held and the resident memory; the last field is 0 in every case. HUGE_VAL
    // stands for a limit that is not there.
    memLimits limits;
    // Each limit is compared with its own kind of use: the cgroup leaves 2 - 1 = 1 GiB beside the
    // resident memory, the address space 4 - 3 = 1 GiB. An address-space limit of 2 with 3 held
    // would give -1 and is raised to 0. The machine's 16 GiB count whole, with nothing taken off.
    double expected;
  } cases[] = {
      {"the machine alone", {16 * kGiB, HUGE_VAL, HUGE_VAL, 3 * kGiB, kGiB, 0}, 16 * kGiB},
      {"a cgroup, beside the resident memory", {16 * kGiB, 2 * kGiB, HUGE_VAL, 3 * kGiB, kGiB, 0}, kGiB},
      {"an address-space limit, beside the address space held",
       {16 * kGiB, 2 * kGiB, 4 * kGiB, 3 * kGiB, kGiB, 0}, kGiB},
      {"a limit already passed", {16 * kGiB, HUGE_VAL, 2 * kGiB, 3 * kGiB, kGiB, 0}, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(memLimitHeadroom(&c.limits), c.expected) << c.name;
}

// Sizes as people write them; what cannot be used is refused, not ignored.
TEST(EnvSetting, ValuesAreTakenCappedOrRefused) {
  struct Case {
    const char *name;
    // The whole text has to fit the setting's own form: "1e12" and "0.5" are sizes but no thread
    // counts, and "2GBs" fails for its last letter. An empty value counts as unset, not as
    // refused.
    const char *value;
    envSettingState state;
    // A bare size is in megabytes and suffixes step by 1024: "512K" is 512 / 1024 = 0.5, "2G" is 2
    // * 1024 = 2048. The window's number is kept as written. The 0 beside a refused or unset value
    // is a filler that is not compared.
    double result;  // threads, or megabytes
  } cases[] = {
      {"QV_THREADS", "4", ENV_SETTING_USED, 4},
      {"QV_THREADS", "+2", ENV_SETTING_USED, 2},
      {"QV_THREADS", "256", ENV_SETTING_USED, 256},
      {"QV_THREADS", "1000", ENV_SETTING_CAPPED, 256},
      {"QV_THREADS", "0", ENV_SETTING_REFUSED, 0},
      {"QV_THREADS", "-5", ENV_SETTING_REFUSED, 0},
      {"QV_THREADS", "0x40", ENV_SETTING_REFUSED, 0},
      {"QV_THREADS", "2.5", ENV_SETTING_REFUSED, 0},
      {"QV_THREADS", "1e2", ENV_SETTING_REFUSED, 0},
      {"QV_THREADS", "lots", ENV_SETTING_REFUSED, 0},
      {"QV_THREADS", " 4", ENV_SETTING_REFUSED, 0},
      {"QV_THREADS", "", ENV_SETTING_UNSET, 0},
      {"QV_MESH_MEMORY", "800", ENV_SETTING_USED, 800},
      {"QV_MESH_MEMORY", "0.5", ENV_SETTING_USED, 0.5},
      {"QV_MESH_MEMORY", "2G", ENV_SETTING_USED, 2048},
      {"QV_MESH_MEMORY", "2g", ENV_SETTING_USED, 2048},
      {"QV_MESH_MEMORY", "100MB", ENV_SETTING_USED, 100},
      {"QV_MESH_MEMORY", "512K", ENV_SETTING_USED, 0.5},
      {"QV_MESH_MEMORY", "1T", ENV_SETTING_USED, 1048576},
      {"QV_MESH_MEMORY", "1e12", ENV_SETTING_USED, 1e12},
      {"QV_MESH_MEMORY", "0", ENV_SETTING_REFUSED, 0},
      {"QV_MESH_MEMORY", "-5", ENV_SETTING_REFUSED, 0},
      {"QV_MESH_MEMORY", "0x40", ENV_SETTING_REFUSED, 0},
      {"QV_MESH_MEMORY", "inf", ENV_SETTING_REFUSED, 0},
      {"QV_MESH_MEMORY", "abc", ENV_SETTING_REFUSED, 0},
      {"QV_MESH_MEMORY", "2X", ENV_SETTING_REFUSED, 0},
      {"QV_MESH_MEMORY", "2GBs", ENV_SETTING_REFUSED, 0},
      {"QV_MESH_MEMORY", "1e400", ENV_SETTING_REFUSED, 0},
      {"QV_INTERRUPT_WINDOW", "0", ENV_SETTING_USED, 0},
      {"QV_INTERRUPT_WINDOW", "2.5", ENV_SETTING_USED, 2.5},
      {"QV_INTERRUPT_WINDOW", "-1", ENV_SETTING_REFUSED, 0},
      {"QV_INTERRUPT_WINDOW", "1s", ENV_SETTING_REFUSED, 0},
      {"QV_INTERRUPT_WINDOW", "nan", ENV_SETTING_REFUSED, 0},
  };
  struct Kept {
    std::string name, value;
    // Tells a variable that was absent from one that was set to nothing, since the value is "" for
    // both.
    bool set;
  };
  std::vector<Kept> kept;
  for (const char *name : {"QV_THREADS", "QV_MESH_MEMORY", "QV_INTERRUPT_WINDOW"}) {
    const char *old = std::getenv(name);
    // The value is copied at once, because the pointer from getenv need not survive the setenv
    // calls below.
    kept.push_back({name, old ? old : "", old != nullptr});
  }
  for (const Case &c : cases) {
    setenv(c.name, c.value, 1);
    int threads = 0;
    double bytes = 0;
    const bool isThreads = std::string(c.name) == "QV_THREADS";
    const bool isWindow = std::string(c.name) == "QV_INTERRUPT_WINDOW";
    double seconds = 0;
    // The variable's name picks the reader, and just the output belonging to it is passed; the
    // other two stay 0.
    const envSettingState state = isThreads  ? envThreadCount(&threads)
                                  : isWindow ? envInterruptWindow(&seconds)
                                             : envMeshMemory(&bytes);
    // Cleared right after the call, so that the size cases run without the thread count left over
    // from the cases before them.
    unsetenv(c.name);
    EXPECT_EQ(state, c.state) << c.name << "=" << c.value;
    if (c.state == ENV_SETTING_USED || c.state == ENV_SETTING_CAPPED) {
      // Bytes are turned back into megabytes: "2G" gives 2147483648 / 1048576 = 2048. Dividing by
      // a power of two is exact, so == holds here too.
      EXPECT_EQ(isThreads ? threads : isWindow ? seconds : bytes / 1048576.0, c.result) << c.name << "=" << c.value;
    }
  }
  // The loop above left all three variables unset, so the ones that were absent before need
  // nothing.
  for (const Kept &k : kept)
    if (k.set) setenv(k.name.c_str(), k.value.c_str(), 1);
}
