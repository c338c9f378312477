// The mesh's memory budget, from the environment or the machine. The
// physical memory is the machine's whole, not what is free at the moment,
// so that the same model and settings give the same solution on a machine
// whatever else runs there. A quarter of it leaves room for what a shot
// takes besides the mesh: each thread keeps the records and references of
// the largest receiver it lit.
#include "meshbudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kBytesPerMB = 1048576.0;

// The process's address space now, from the kernel's page counts.
double addressSpaceInUse() {
  std::FILE *statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long pages = 0;
  const int read = std::fscanf(statm, "%lu", &pages);
  std::fclose(statm);
  return read == 1 ? double(pages) * double(sysconf(_SC_PAGESIZE)) : 0;
}

double machineBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  double bytes = pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) : HUGE_VAL;
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    bytes = std::min(bytes, std::max(0.0, double(limit.rlim_cur) - addressSpaceInUse()));
  return bytes;
}

}  // namespace

double meshBudgetBytes(void) {
  if (const char *text = std::getenv("QV_MESH_MEMORY")) {
    char *end = nullptr;
    const double megabytes = std::strtod(text, &end);
    if (end != text && *end == '\0' && megabytes > 0 && std::isfinite(megabytes))
      return megabytes * kBytesPerMB;
  }
  return 0.25 * machineBytes();
}
