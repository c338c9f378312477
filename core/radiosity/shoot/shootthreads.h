// The threads a shot lights its receivers with: the count in force
// (workPoolThreadCount) for a light whose kind may light several receivers
// at once (its class's litInParallel).
// Small receivers are lit one per thread, a large one whose points cost
// well above its splits by every thread level by level (refine.h); a
// solution is the same whatever the count.
#pragma once

#include "light.h"

class WorkPool;

// The pool for a shot of the light, or null when it is shot by the calling
// thread alone (one thread, or a kind that does not light in parallel).
WorkPool *shootThreadsFor(const light *l);
