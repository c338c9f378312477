// Counts of the rays cast, for benchmarks: eye rays of traced images,
// secondary rays (reflected and transmitted), and shadow rays (segments
// tested for occlusion). Counting is off unless started; the counters are
// shared by every thread.
#pragma once

#include <cstdint>

#include "qvapi.h"

QV_EXTERN_C_BEGIN

typedef struct rayCounts {
  uint64_t eye, secondary, shadow;
} rayCounts;

enum rayCountKind { RAY_COUNT_EYE, RAY_COUNT_SECONDARY, RAY_COUNT_SHADOW };

// Zeroes the counts and starts counting.
QV_API void rayCountStart(void);
// Stops counting; the counts since the start.
QV_API rayCounts rayCountStop(void);
// One ray of the kind, while counting.
QV_API void rayCountAdd(int kind);

QV_EXTERN_C_END
