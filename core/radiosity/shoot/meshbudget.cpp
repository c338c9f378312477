// The mesh's memory budget, from the environment or the machine. Without a
// tighter limit it is a quarter of the machine's whole physical memory,
// not what is free at the moment, so that the same model and settings give
// the same solution on a machine whatever else runs there. Under a limit
// (a container's cgroup, ulimit -v) the mesh may take what the solve can
// really use: the limit, less what the process holds when the first shot
// starts, the threads' stacks and kept memory, and the reserve, at what the
// process really grows by for each byte the mesh counts.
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
// What the process grows by for each byte the mesh counts (a node, its
// share of the vertices and references, the record a shot walks it with),
// measured on the sample hall refined to a million elements on 1, 4 and 8
// threads. In address space: the allocator's extents and retained pages,
// the write's reserve of a third of the pool blocks, the surfaces' colour
// sums and the arrays that double; 1.10 to 1.26 with the threads' own
// growth in. In memory: about 0.8, since a node's record lives only while
// its surface is shot; the cgroup kills where the address space refuses,
// so that side keeps a full byte for each.
constexpr double kAddressPerMeshByte = 1.3;
constexpr double kResidentPerMeshByte = 1.0;

}  // namespace

double meshBudgetCeiling(const memLimits *limits, int threads) {
  const double reserved = kReserveBytes + workPoolThreadResidentBytes(threads);
  double room = limits->physical - limits->resident - reserved;
  if (std::isfinite(limits->cgroup))
    room = std::min(room, limits->cgroup - limits->resident - reserved);
  room = std::max(0.0, room) / kResidentPerMeshByte;
  if (std::isfinite(limits->addressSpace)) {
    const double space = limits->addressSpace - limits->addressInUse - kReserveBytes -
                         workPoolThreadAddressBytes(threads);
    room = std::min(room, std::max(0.0, space) / kAddressPerMeshByte);
  }
  return room;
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
