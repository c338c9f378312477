// The mesh's memory budget, from the environment or the machine. Without a
// tighter limit it is a quarter of the machine's whole physical memory,
// not what is free at the moment, so that the same model and settings give
// the same solution on a machine whatever else runs there. Under a limit
// (a container's cgroup, ulimit -v) the mesh may take what the solve can
// really use: the limit, less what the process holds when the first shot
// starts, the threads' stacks and heaps and the reserve, at what the
// process really grows by for each byte the mesh counts, a shot's own
// records and references in.
#include "meshbudget.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <string>

#include "envsetting.h"
#include "qvmessage.h"
#include "workpool.h"

namespace {

constexpr double kBytesPerMB = 1048576.0;
// Kept back for the end of a step and the write (the program's reserve).
constexpr double kReserveBytes = 64.0 * kBytesPerMB;
// Each thread beyond the caller, at one figure whatever it measured as it
// started, so that a run's budget is the same every time: the stacks of
// its two pools' workers and the room its heap keeps beside what it holds
// (an extent, up to 64 MB of address space), of which it touches
// WORK_POOL_THREAD_HEAP.
constexpr double kThreadHeapAddressBytes = 64.0 * kBytesPerMB;
constexpr double kThreadHeapResidentBytes = double(WORK_POOL_THREAD_HEAP);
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
// Beside the mesh, a shot that lights all of it takes, for each byte the
// mesh counts, its references, the levels' records and the gathering
// pieces: the sample room split to its budget in one shot grew by 1.89
// bytes of address space a counted byte on one thread, 1.97 on four.
constexpr double kShotPerMeshByte = 0.75;

// The process as it started, single-threaded: the same every run.
memLimits startLimits() {
  memLimits limits;
  memLimitsRead(&limits);
  return limits;
}
const memLimits atStart = startLimits();

// The address space the heap maps and holds nothing in as a first shot
// begins (7 to 13 MB seen on the sample and the hall), at one figure above
// what it was seen to take.
constexpr double kHeapUnusedBytes = 16.0 * kBytesPerMB;

// What a run holds beside its start when its first shot begins, on one
// thread, at least (its reserves, the heap's first extents, a small
// model's records), and what each further thread was seen to add to that.
// What the process holds beyond their sum is counted as it is; below it,
// the fixed figures count, so that the jitter of the threads' own heaps
// between runs does not move the budget.
constexpr double kSetUpBytes = 96.0 * kBytesPerMB;
constexpr double kWorkerSetUpBytes = 24.0 * kBytesPerMB;

// `mesh`: what a mesh held already takes there, which is the mesh's.
double heldBeyondStart(double now, double start, int threads, double mesh) {
  return std::max(now - start - mesh - std::max(0, threads - 1) * kWorkerSetUpBytes, kSetUpBytes);
}

double kept = 0.0;  // meshBudgetKeep
// Whether a kept budget the memory cannot give was told; once for each one kept.
std::atomic<bool> keptShortTold{false};

double threadAddressBytes(int threads) {
  return std::max(0, threads - 1) * (2 * memThreadStackBytes() + kThreadHeapAddressBytes);
}

double threadResidentBytes(int threads) {
  return std::max(0, threads - 1) * kThreadHeapResidentBytes;
}

}  // namespace

double meshBudgetCeiling(const memLimits *limits, const memLimits *start, int threads,
                         double meshBytes, memLimitKind *tightest) {
  const double resident =
      start->resident +
      heldBeyondStart(limits->resident, start->resident, threads, meshBytes * kResidentPerMeshByte);
  const double residentReserved = kReserveBytes + threadResidentBytes(threads);
  const double residentPerByte = kResidentPerMeshByte + kShotPerMeshByte;
  memLimitKind kind = MEM_LIMIT_MACHINE;
  double room = std::max(0.0, limits->physical - resident - residentReserved) / residentPerByte;
  if (std::isfinite(limits->cgroup)) {
    const double cgroupRoom = std::max(0.0, limits->cgroup - resident - residentReserved) / residentPerByte;
    if (cgroupRoom < room) room = cgroupRoom, kind = MEM_LIMIT_CGROUP;
  }
  if (std::isfinite(limits->addressSpace)) {
    // The heap's empty mappings, whose amount moves from run to run, count
    // at one figure where the heap tells them (at the start, single-threaded,
    // they are the same every run).
    const double nowInUse =
        limits->addressInUse - limits->heapUnused + (limits->heapUnused > 0 ? kHeapUnusedBytes : 0.0);
    const double inUse = start->addressInUse + heldBeyondStart(nowInUse, start->addressInUse, threads,
                                                               meshBytes * kAddressPerMeshByte);
    const double space = limits->addressSpace - inUse - kReserveBytes - threadAddressBytes(threads);
    const double spaceRoom = std::max(0.0, space) / (kAddressPerMeshByte + kShotPerMeshByte);
    if (spaceRoom < room) room = spaceRoom, kind = MEM_LIMIT_ADDRESS_SPACE;
  }
  if (tightest) *tightest = kind;
  return room;
}

namespace {

// QV_MESH_MEMORY as written; a plain number is megabytes.
std::string settingAsWritten() {
  const std::string amount = envSettingText("QV_MESH_MEMORY");
  if (!amount.empty() && (std::isdigit(static_cast<unsigned char>(amount.back())) || amount.back() == '.'))
    return messageFormat("qvmsg", 28865, amount.c_str());
  return amount;
}

// The budget on exactly `threads` threads; the setting told when held.
meshBudget budgetOn(const memLimits *limits, const memLimits *start, int threads, double meshBytes,
                    bool tell) {
  meshBudget budget{0, MESH_BUDGET_LIMIT, MEM_LIMIT_MACHINE, threads};
  const double ceiling = meshBudgetCeiling(limits, start, threads, meshBytes, &budget.limit);
  double asked = 0;
  if (envMeshMemory(&asked) == ENV_SETTING_USED) {
    if (asked <= ceiling) {
      budget.bytes = asked;
      budget.source = MESH_BUDGET_SETTING;
      return budget;
    }
    static std::atomic<bool> told{false};
    if (tell && !told.exchange(true))
      messageTell("qvmsg", MSG_WARNING, 28405, settingAsWritten().c_str(), ceiling / kBytesPerMB);
    budget.bytes = ceiling;
    return budget;
  }
  const double quarter = 0.25 * limits->physical;
  budget.bytes = std::min(quarter, ceiling);
  if (quarter <= ceiling) budget.source = MESH_BUDGET_MACHINE;
  if (kept <= 0.0) return budget;
  if (kept <= budget.bytes) {
    budget.bytes = kept;
    budget.source = MESH_BUDGET_KEPT;
    return budget;
  }
  if (tell && !keptShortTold.exchange(true)) {
    const memLimitKind acting = budget.source == MESH_BUDGET_MACHINE ? MEM_LIMIT_MACHINE : budget.limit;
    const std::string limit = messageFormat("qvmsg", memLimitNameMessage(acting));
    messageTell("qvmsg", MSG_WARNING, 28867, kept / kBytesPerMB, limit.c_str(), budget.bytes / kBytesPerMB);
  }
  return budget;
}

}  // namespace

meshBudget meshBudgetFor(const memLimits *limits, const memLimits *start, int threads,
                         double meshBytes) {
  threads = std::max(1, threads);
  const double alone = budgetOn(limits, start, 1, meshBytes, false).bytes;
  while (threads > 1 && budgetOn(limits, start, threads, meshBytes, false).bytes < 0.5 * alone) --threads;
  return budgetOn(limits, start, threads, meshBytes, true);
}

meshBudget meshBudgetTake(double meshBytes) {
  memLimits limits;
  memLimitsRead(&limits);
  const int asked = workPoolThreadCount();
  const meshBudget budget = meshBudgetFor(&limits, &atStart, asked, meshBytes);
  if (budget.threads < asked) {
    workPoolSetThreadCount(budget.threads);
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
      messageTell("qvmsg", MSG_WARNING, 28860, asked, budget.bytes / kBytesPerMB, budget.threads);
  }
  return budget;
}

void meshBudgetTellReached(const meshBudget *budget, int elements) {
  std::string amount, source;
  if (budget->source == MESH_BUDGET_SETTING) {
    amount = settingAsWritten();
    source = messageFormat("qvmsg", 28861);
  } else {
    amount = messageFormat("qvmsg", 28864, budget->bytes / kBytesPerMB);
    if (budget->source == MESH_BUDGET_KEPT) {
      source = messageFormat("qvmsg", 28866);
    } else if (budget->source == MESH_BUDGET_MACHINE) {
      source = messageFormat("qvmsg", 28862);
    } else {
      const std::string limit = messageFormat("qvmsg", memLimitNameMessage(budget->limit));
      source = messageFormat("qvmsg", 28863, limit.c_str());
    }
  }
  messageTell("qvmsg", MSG_WARNING, 27200, elements, amount.c_str(), source.c_str());
}

void meshBudgetKeep(double bytes) {
  kept = std::isfinite(bytes) && bytes > 0.0 ? bytes : 0.0;
  keptShortTold = false;
}

double meshBudgetKept(void) {
  return kept;
}
