// The memory the refined mesh may take. Refinement splits elements until
// the mesh costs this much, then splits no more and the solve goes on.
#pragma once

#include "memlimit.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

// What set a budget.
typedef enum meshBudgetSource {
  MESH_BUDGET_MACHINE,  // a quarter of the machine's physical memory
  MESH_BUDGET_LIMIT,    // what a limit of the process leaves (meshBudget.limit says which)
  MESH_BUDGET_SETTING,  // QV_MESH_MEMORY
  MESH_BUDGET_KEPT,     // the budget of the run the solution comes from (meshBudgetKeep)
} meshBudgetSource;

typedef struct meshBudget {
  double bytes;  // what the mesh may take, counted as refineBytesPerElement counts it
  meshBudgetSource source;
  memLimitKind limit;  // the limit that acts, for MESH_BUDGET_LIMIT
  int threads;         // the threads it leaves room for
} meshBudget;

// The most the mesh can take under `limits` (read as the first shot
// begins): what the tightest of them (the cgroup's, the address space's,
// the machine's) leaves once what the process held at its `start` and has
// taken since (at least a fixed figure for the set-up and for each
// thread's share of it), the `threads` threads' own memory (each at a fixed
// figure), the memory kept back for ending a step and what a shot takes
// beside the mesh are set aside, over what the process grows by for each
// byte the mesh counts. A mesh the process holds already (`meshBytes`, as
// counted, a solution read to go on with) is the mesh's, not the set-up's:
// the ceiling is the whole mesh's, as it was for the run that made it.
// `tightest`, when not null, says which limit acted.
QV_API double meshBudgetCeiling(const memLimits *limits, const memLimits *start, int threads,
                                double meshBytes, memLimitKind *tightest);
// The budget under `limits` for QV_MESH_MEMORY (envMeshMemory) and `threads`
// threads asked, `meshBytes` held: the setting when set, held to the
// ceiling and told when it was above it; else the kept budget
// (meshBudgetKept) where the ceiling and a quarter of the machine's
// physical memory leave that much (told when they do not), else the
// smaller of those two. Fewer threads where each would take more from the
// mesh than it may: the count that keeps the mesh at least half of what it
// has on one thread.
QV_API meshBudget meshBudgetFor(const memLimits *limits, const memLimits *start, int threads,
                                double meshBytes);
// meshBudgetFor this process's limits now and as it started, and the
// threads in force (workPoolThreadCount); fewer threads are put in force
// and told once.
QV_API meshBudget meshBudgetTake(double meshBytes);
// The budget a solution's run set, kept with the solution so that a run
// that goes on with it grows the mesh as one run made straight through
// would: set by the solution's reader (0: none), and by the first shot to
// the budget it takes.
QV_API void meshBudgetKeep(double bytes);
// The kept budget in bytes; 0 when none.
QV_API double meshBudgetKept(void);
// Tells that the mesh reached `budget` holding `elements` elements, naming
// what set the budget and saying it in the unit QV_MESH_MEMORY gave it.
QV_API void meshBudgetTellReached(const meshBudget *budget, int elements);

QV_EXTERN_C_END
