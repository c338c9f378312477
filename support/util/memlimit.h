// What this process may hold in memory: the machine's physical memory, the
// limit of the memory cgroup it runs in (a container's) and its
// address-space limit (ulimit -v), each read when asked.
#pragma once

#include "qvapi.h"

QV_EXTERN_C_BEGIN

typedef struct memLimits {
  double physical;      // bytes of the whole machine (not what is free now)
  double cgroup;        // the smallest memory limit of the process's cgroup and its parents
  double addressSpace;  // the soft RLIMIT_AS
  double addressInUse;  // the address space the process holds now
  double resident;      // the memory the process holds now
  double heapUnused;    // of addressInUse, what the heap maps beyond the bytes its objects hold
} memLimits;

// The memory limit of the cgroup that `cgroupFile` (a /proc/<pid>/cgroup)
// names, read under `root` (where the cgroup file systems are mounted):
// cgroup v2's memory.max, else v1's memory.limit_in_bytes, the smallest of
// the group's and its parents'. HUGE_VAL when there is none or it cannot be read.
QV_API double memLimitCgroup(const char *cgroupFile, const char *root);
// The limits of this process; HUGE_VAL for a limit that is not set.
QV_API void memLimitsRead(memLimits *limits);
// The address space the process holds now (what memLimitsRead calls
// addressInUse), without the cgroup's files.
QV_API double memAddressInUse(void);
// The bytes the process may still take: the least of what its cgroup's
// limit leaves beside its resident memory, what its address-space limit
// leaves beside the address space it holds, and the physical memory; HUGE_VAL
// when none is known.
QV_API double memLimitHeadroom(const memLimits *limits);

// The limit that sets memLimitHeadroom's answer.
typedef enum memLimitKind {
  MEM_LIMIT_MACHINE,        // the physical memory
  MEM_LIMIT_CGROUP,         // the cgroup's limit beside the resident memory
  MEM_LIMIT_ADDRESS_SPACE,  // the address-space limit beside the address space held
} memLimitKind;
QV_API memLimitKind memLimitTightest(const memLimits *limits);
// The number of the limit's name in the catalogue "qvmsg", for a message
// that says which limit acted ("the address-space limit (ulimit -v)").
QV_API int memLimitNameMessage(memLimitKind kind);
// The address space a new thread's stack takes: the C library's default
// for threads started without their own size (the soft stack limit).
QV_API double memThreadStackBytes(void);

QV_EXTERN_C_END
