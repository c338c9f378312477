// The memory the refined mesh may take. Refinement splits elements until
// the mesh costs this much, then splits no more and the solve goes on.
#pragma once

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Bytes the mesh may take: the environment variable QV_MESH_MEMORY in
// megabytes when it holds a positive number, else a quarter of the smaller of
// the machine's physical memory and the address space the process's limit
// (ulimit -v) still leaves it.
QV_API double meshBudgetBytes(void);

QV_EXTERN_C_END
