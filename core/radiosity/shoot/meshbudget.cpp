// The mesh's memory budget, from the environment or the machine. Without a
// tighter limit it is a quarter of the machine's whole physical memory,
// not what is free at the moment, so that the same model and settings give
// the same solution on a machine whatever else runs there. Under a limit
// (a container's cgroup, ulimit -v) the mesh may take what the solve can
// really use: the limit, less what the process holds when the first shot
// starts, the threads' stacks and kept records, and the reserve.
#include "meshbudget.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "envsetting.h"
#include "qvmessage.h"
#include "workpool.h"

namespace {

constexpr double kBytesPerMB = 1048576.0;
// Kept back for the end of a step and the write (the program's reserve).
constexpr double kReserveBytes = 64.0 * kBytesPerMB;
// The mesh's counted bytes against what the process grows by as it
// refines (the allocator's blocks and retained pages, the surfaces' colour
// sums, the occluder trees): measured at about 1 : 1.6 on the sample hall.
constexpr double kMeshShare = 0.5;

}  // namespace

double meshBudgetCeiling(const memLimits *limits, int threads) {
  const double reserved = kReserveBytes + workPoolThreadResidentBytes(threads);
  double room = limits->physical - limits->resident - reserved;
  if (std::isfinite(limits->cgroup))
    room = std::min(room, limits->cgroup - limits->resident - reserved);
  if (std::isfinite(limits->addressSpace))
    room = std::min(room, limits->addressSpace - limits->addressInUse - kReserveBytes -
                              workPoolThreadAddressBytes(threads));
  return std::max(0.0, room) * kMeshShare;
}

double meshBudgetBytes(void) {
  memLimits limits;
  memLimitsRead(&limits);
  const double ceiling = meshBudgetCeiling(&limits, workPoolThreadCount());
  double asked = 0;
  if (envMeshMemory(&asked) == ENV_SETTING_USED) {
    if (asked <= ceiling) return asked;
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
      messageTell("qvmsg", MSG_WARNING, 28405, asked / kBytesPerMB, ceiling / kBytesPerMB);
    return ceiling;
  }
  return std::min(0.25 * limits.physical, ceiling);
}
