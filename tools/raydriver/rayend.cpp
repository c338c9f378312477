/*
 * Both endings go through rayRaiseError, which acts on the open flag and clean-up registered
 * earlier in the run.
 */
#include "rayend.h"

#include "qvmessage.h"
#include "tool.h"
#include "traceimage.h"

namespace {

bool rayFileOpen = false;
void (*failureCleanup)(void) = nullptr;

}  // namespace

void rayNoteRayFileOpen(int open) { rayFileOpen = open != 0; }

void raySetFailureCleanup(void (*cleanup)(void)) { failureCleanup = cleanup; }

void rayRaiseError(int failed) {
  if (rayFileOpen) traceRayFileClose();
  rayFileOpen = false;
  // A pending error runs the clean-up even when `failed` is 0, since that ending also has status
  // 1.
  if ((failed || messageHasError()) && failureCleanup) failureCleanup();
  toolRaiseError(failed);
}

void rayEndRecorded(int tell) {
  if (tell) toolTellPendingError();
  rayRaiseError(1);
}
