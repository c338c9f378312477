// Vertex references: one per vertex a pass touches, newest first. Every
// pass ends by resetting the list, so it is empty between operations.
#include "pool.h"
#include "qvcolor.h"
#include "qvmessage.h"
#include "vertex.h"

namespace {

// Every thread shooting receivers keeps a list of its own.
thread_local pool references;
thread_local bool poolReady = false;
thread_local vertexRef *head = nullptr;

// Gives a thread's pool back when it ends.
struct PoolRelease {
  ~PoolRelease() {
    if (poolReady) poolFreeAll(&references);
    poolReady = false;
  }
};
thread_local PoolRelease poolRelease;

void ensurePool() {
  if (poolReady) return;
  (void)&poolRelease;
  poolInit(&references, sizeof(vertexRef), 128);
  poolReady = true;
}

}  // namespace

void vertexRefsBegin(void) {
  if (!poolReady)
    ensurePool();
  else
    poolFreeAll(&references);
  head = nullptr;
}

void vertexRefsThreadPrepare(void) { ensurePool(); }

void vertexRefsRestart(void) { vertexRefsBegin(); }

void vertexRefsEnd(void) {
  if (poolReady) poolFreeAll(&references);
  head = nullptr;
}

int vertexRefsMemSize(void) { return poolReady ? static_cast<int>(poolMemSize(&references)) : 0; }

vertexRef *vertexRefAdd(elementVertex *v) {
  ensurePool();
  auto *ref = static_cast<vertexRef *>(poolAlloc(&references));
  if (!ref) {
    messageSetLastError("qvmsg", 4912, static_cast<int>(sizeof(vertexRef)));
    return nullptr;
  }
  ref->hasValue = 0;
  colorSetGray(&ref->colour, 0.0f);
  ref->flag = 0;
  ref->reserved = 0;
  ref->vertex = v;
  ref->next = head;
  head = ref;
  return ref;
}

void vertexRefsReset(void) {
  // The blocks stay for the next pass; every pass fills the list afresh.
  if (poolReady) poolReset(&references);
  head = nullptr;
}

void vertexRefsClear(void) {
  for (vertexRef *ref = head; ref; ref = ref->next)
    if (ref->vertex) ref->vertex->reference = nullptr;
  vertexRefsReset();
}

void vertexRefsForEach(void *argument, vertexRefFunc function) {
  if (!function) return;
  for (vertexRef *ref = head; ref; ref = ref->next) function(ref, argument);
}

void vertexRefsApply(void *argument, vertexRefFunc function) {
  vertexRefsForEach(argument, function);
  vertexRefsClear();
}

void vertexRefsReleaseAll(void) {
  for (vertexRef *ref = head; ref; ref = ref->next) {
    elementVertex *v = ref->vertex;
    if (!v) continue;
    // Cleared first: a corner vertex stays in its pool and must not keep
    // pointing at a reference the reset hands out again.
    v->reference = nullptr;
    vertexRelease(v, ref->flag >= 1);
  }
  vertexRefsReset();
}

void vertexRefsReleaseRefined(void) {
  for (vertexRef *ref = head; ref; ref = ref->next) {
    elementVertex *v = ref->vertex;
    if (!v) continue;
    v->reference = nullptr;
    if (ref->flag < 1) vertexRelease(v, 0);
  }
  vertexRefsReset();
}
