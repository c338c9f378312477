// Shooting as the refinement and the hidden vertices use it (not exported).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "light.h"
#include "solmesh.h"

class WorkPool;

// A reference for the vertex in the shot in progress, kept until the shot
// is applied or dropped; null when memory ran out.
vertexRef *shotRefAdd(elementVertex *v);
// task(0 .. count - 1) on the threads, `chunk` indices at a time, the
// caller (lighting a receiver) being thread 0: the references a task makes
// (shotRefAdd) come from its thread's arena and join the caller's receiver.
void shotRunMakingRefs(WorkPool *threads, std::size_t count,
                       const std::function<void(std::size_t)> &task, std::size_t chunk);
// shotRunMakingRefs with every thread set up to light the caller's receiver
// (shotLightClaimed); no task starts once the shot is aborted.
void shotRunLighting(light *l, solSurface *surface, WorkPool *threads, std::size_t count,
                     const std::function<void(std::size_t)> &task, std::size_t chunk);
// task(0 .. count - 1) on the threads with each set up to light the
// caller's receiver (radShotIrradiance), to the end whatever an abort asks.
void shotRunOnReceiver(light *l, solSurface *surface, WorkPool *threads, std::size_t count,
                       const std::function<void(std::size_t)> &task, std::size_t chunk);
// The light at a vertex, into the reference the calling thread has just
// made for it.
void shotLightClaimed(light *l, elementVertex *v, vertexRef *ref, shooterPair *pair);
// The threads the calling thread spreads a receiver's points over while it
// lights one; null: it lights them alone.
void refineSetPointThreads(WorkPool *threads);
// The threads the calling thread spreads its receiver's points over; null
// when it lights them alone.
WorkPool *refinePointThreads(void);

// Where a test makes a shot's allocation fail (radFailAllocationAfter).
enum { SHOT_FAIL_REFERENCE = 1, SHOT_FAIL_HIDDEN_FILL = 2, SHOT_FAIL_PIECES = 3 };
// True when the test hook makes this allocation of the kind fail.
bool shotAllocationFails(int point);
// What the shots of the light's kind take a point to cost, in nanoseconds,
// until a shot measures it again (0: not measured): below a microsecond a
// large receiver is lit on one thread. For tests.
QV_API void shotSetPointCost(const lightClass *kind, double nanos);
// The receivers the last shot over the surfaces lit with their points
// spread over the threads. For tests.
QV_API int shotSpreadReceivers(void);
