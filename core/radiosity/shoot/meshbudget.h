// The memory the refined mesh may take. Refinement splits elements until
// the mesh costs this much, then splits no more and the solve goes on.
#pragma once

#include "memlimit.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

// The most the mesh can take under the limits: what the tightest of them
// (the cgroup's, the address space's, the machine's) leaves once the
// `threads` threads' own memory and the memory kept back for ending a step
// are set aside, over what the process grows by for each byte the mesh counts.
QV_API double meshBudgetCeiling(const memLimits *limits, int threads);
// Bytes the mesh may take: the environment variable QV_MESH_MEMORY
// (envMeshMemory) when it is set, held to the ceiling and told when it was
// above it, else a quarter of the machine's physical memory or the ceiling
// when that is smaller; the threads are those in force (workPoolThreadCount).
QV_API double meshBudgetBytes(void);

QV_EXTERN_C_END
