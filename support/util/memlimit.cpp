// Memory limits from the kernel's files. A container limits a process by
// its cgroup, which the kernel enforces by killing it; the address-space
// limit makes allocations fail instead. Both are read, so that a budget
// stays inside whichever is smaller.
#include "memlimit.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// jemalloc's control, where the program is linked with it.
extern "C" int mallctl(const char *name, void *old, std::size_t *oldLength, void *value,
                       std::size_t length) __attribute__((weak));

namespace {

// Values this large mean "no limit" (v1 writes the largest page multiple).
constexpr double kNoLimit = 1e18;

// The number in the file, or HUGE_VAL for "max", a missing file or no number.
double limitInFile(const std::string &path) {
  std::ifstream in(path);
  std::string word;
  if (!(in >> word) || word == "max") return HUGE_VAL;
  char *end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0' || !(value >= 0) || value >= kNoLimit) return HUGE_VAL;
  return value;
}

// The smallest limit in `file` of the group at `path` under `base` and of its parents.
double smallestUpward(const std::string &base, std::string path, const char *file) {
  double smallest = HUGE_VAL;
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::string folder = path == "/" || path.empty() ? base : base + path;
    smallest = std::min(smallest, limitInFile(folder + "/" + file));
    if (path.empty() || path == "/") return smallest;
    const std::size_t slash = path.rfind('/');
    path = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
  }
}

bool namesMemory(const std::string &controllers) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = controllers.find(',', start);
    if (controllers.compare(start, comma - start, "memory") == 0) return true;
    if (comma == std::string::npos) return false;
    start = comma + 1;
  }
}

// Sizes from /proc/self/statm, in pages: the address space and the resident part.
void statm(double *size, double *resident) {
  *size = *resident = 0;
  std::FILE *file = std::fopen("/proc/self/statm", "r");
  if (!file) return;
  unsigned long pages = 0, residentPages = 0;
  const int read = std::fscanf(file, "%lu %lu", &pages, &residentPages);
  std::fclose(file);
  const double pageSize = double(sysconf(_SC_PAGESIZE));
  if (read >= 1) *size = double(pages) * pageSize;
  if (read >= 2) *resident = double(residentPages) * pageSize;
}

std::size_t heapStatistic(const char *name) {
  std::size_t value = 0, length = sizeof value;
  return mallctl(name, &value, &length, nullptr, 0) == 0 ? value : 0;
}

// Where the heap maps its memory depends on where the kernel places each
// mapping, which moves from run to run: whether two extents lie side by
// side, and so whether a request needs one more, varied the address space
// a run held by a few MB. Which pages the heap's objects land on depends on
// the order the threads asked for them: the same objects took a few pages
// more or less. What the heap maps beyond the bytes its objects hold is
// left out.
double heapUnused() {
  if (!mallctl) return 0.0;
  std::uint64_t epoch = 1;
  std::size_t length = sizeof epoch;
  mallctl("epoch", &epoch, &length, &epoch, length);  // the statistics as they are now
  const std::size_t mapped = heapStatistic("stats.mapped"),
                    allocated = heapStatistic("stats.allocated");
  return double(heapStatistic("stats.retained")) + (mapped > allocated ? double(mapped - allocated) : 0.0);
}

}  // namespace

double memLimitCgroup(const char *cgroupFile, const char *root) {
  std::ifstream in(cgroupFile ? cgroupFile : "");
  const std::string base = root ? root : "";
  double smallest = HUGE_VAL;
  std::string line;
  while (std::getline(in, line)) {
    // hierarchy:controllers:path; v2's line is "0::path".
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controllers.empty()) {
      // Mounted at the root alone, or beside v1 hierarchies as "unified".
      for (const char *mount : {"", "/unified"})
        smallest = std::min(smallest, smallestUpward(base + mount, path, "memory.max"));
    } else if (namesMemory(controllers)) {
      smallest = std::min(smallest, smallestUpward(base + "/memory", path, "memory.limit_in_bytes"));
    }
  }
  return smallest;
}

void memLimitsRead(memLimits *limits) {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  limits->physical = pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) : HUGE_VAL;
  limits->cgroup = memLimitCgroup("/proc/self/cgroup", "/sys/fs/cgroup");
  struct rlimit limit;
  limits->addressSpace = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                             ? double(limit.rlim_cur)
                             : HUGE_VAL;
  statm(&limits->addressInUse, &limits->resident);
  limits->heapUnused = heapUnused();
}

double memAddressInUse(void) {
  double size = 0, resident = 0;
  statm(&size, &resident);
  return size;
}

double memLimitHeadroom(const memLimits *limits) {
  double headroom = limits->physical;
  if (std::isfinite(limits->cgroup))
    headroom = std::min(headroom, std::max(0.0, limits->cgroup - limits->resident));
  if (std::isfinite(limits->addressSpace))
    headroom = std::min(headroom, std::max(0.0, limits->addressSpace - limits->addressInUse));
  return headroom;
}

memLimitKind memLimitTightest(const memLimits *limits) {
  memLimitKind kind = MEM_LIMIT_MACHINE;
  double headroom = limits->physical;
  if (std::isfinite(limits->cgroup) && std::max(0.0, limits->cgroup - limits->resident) < headroom) {
    headroom = std::max(0.0, limits->cgroup - limits->resident);
    kind = MEM_LIMIT_CGROUP;
  }
  if (std::isfinite(limits->addressSpace) &&
      std::max(0.0, limits->addressSpace - limits->addressInUse) < headroom)
    kind = MEM_LIMIT_ADDRESS_SPACE;
  return kind;
}

int memLimitNameMessage(memLimitKind kind) {
  static const int kNames[] = {28870, 28871, 28872};  // in the order of memLimitKind
  return kNames[kind];
}

double memThreadStackBytes(void) {
  pthread_attr_t attr;
  std::size_t size = 8u << 20;
  if (pthread_getattr_default_np(&attr) == 0) {
    if (pthread_attr_getstacksize(&attr, &size) != 0) size = 8u << 20;
    pthread_attr_destroy(&attr);
  }
  return double(size);
}
