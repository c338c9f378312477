// The threads a shot lights its receivers with: how many (QV_THREADS, else
// every core the process may run on) and which light kinds may light
// several receivers at once.
// Each receiver is lit by one thread from start to end, so a solution is
// the same whatever the count.
#pragma once

#include <cstddef>
#include <functional>

#include "light.h"
#include "qvapi.h"

class WorkPool;

QV_EXTERN_C_BEGIN
// Sets the count; below 1 goes back to what the environment asks for.
QV_API void radSetThreadCount(int n);
// The count in force (decided on first use).
QV_API int radGetThreadCount(void);
QV_EXTERN_C_END

// The pool for a shot of the light, or null when it is shot by the calling
// thread alone (one thread, a kind whose evaluation keeps per-receiver
// state in the light itself, or a sky whose shadow rays draw from the
// shared random sequence).
WorkPool *shootThreadsFor(const light *l);

// Runs task(0 .. count - 1) on the count of threads in force (a pool of its
// own for the call; the caller alone for one thread or one task): the
// engine's set-up work (intersection records, occluder leaves, culling
// planes), whose tasks each write their own results. Tasks must not throw.
void radRunTasks(std::size_t count, const std::function<void(std::size_t task)> &task);
