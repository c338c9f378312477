// Progressive refinement: the step driver, its termination test, the
// iteration counter, the loop settings and the abort flag. A step shoots
// the brightest pending light; once none is left, the patch with the most
// unshot energy, wrapped for one shot as a ShootingPatch light.
#pragma once

#include <cstdint>

#include "light.h"
#include "qvapi.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// What the next shot will be, so that a program can show it first.
typedef struct shooterInfo {
  int32_t set;          // 1 when the description names a shooter
  light *shooter;       // the light to shoot, or null for a patch
  solSurface *surface;  // the patch's surface, or null for a light
  solPatch *patch;      // the patch to shoot, or null for a light
  uint32_t serial;      // the light's serial when described (0: not checked), so that a
                        // light made after the described one was deleted is not taken for it
} shooterInfo;

// The window surface of the WindowLight the description names, or null.
QV_API solSurface *solShooterWindowSurface(const shooterInfo *info);

// The caller's abort test, called with 1; nonzero stops the shot.
typedef int (*radAbortFunc)(int);

// ---- Iteration counter ----

// Steps completed; 0 after a reset, set from a solution file when one is read.
QV_API void radSetIterationCount(int n);
QV_API int radGetIterationCount(void);
// The number the next step will carry.
QV_API int radNextIterationNumber(void);

// ---- Termination settings ----

// Steps after which the loop is done (1000000 at load); a negative n stores 0.
QV_API void radSetIterationLimit(int n);
QV_API int radGetIterationLimit(void);
// Done once the energy left is at most this fraction of the light power
// (0.0 at load); below 0 or not a number stores 0.0, above 1 stores 1.0.
QV_API void radSetStopFraction(float fraction);
QV_API float radGetStopFraction(void);
// While nonzero, neither the limit nor the fraction is tested.
QV_API void radSetIgnoreTermination(int flag);
// While nonzero, steps skip the lights and shoot patches only.
QV_API void radSetSourcesDone(int flag);

// The same settings as the solution API offers them.
QV_API void solSetTermination(int limit, float fraction);
QV_API void solGetTermination(int *limit, float *fraction);
QV_API void solSetTerminationIgnore(int flag);

// ---- Abort ----

// Installs the callback the shots poll (null: none).
QV_API void radSetAbortCallback(radAbortFunc callback);
QV_API radAbortFunc radGetAbortCallback(void);
// 1 when the callback stopped the current or last step.
QV_API int radWasAborted(void);
QV_API void radSetAborted(int flag);
// 1 once an allocation failed during a step: from then on no element is
// split, and the shot it broke off left no light (radShoot), so that the
// step can be done again; 2 once a step was broken off outside its shot
// (the solution is still that of the last whole step). The setter keeps
// the larger value; 0 clears it.
QV_API int radMemoryRanOut(void);
QV_API void radSetMemoryRanOut(int flag);

// ---- Steps ----

// 1 when the loop should stop: no light power at all, the iteration limit
// reached, or the energy left at most the stop fraction of the light power.
QV_API int radIsDone(void);
// One shot: 1 after a shot or an aborted one; 0 when done, when nothing
// can shoot, or after messageSetLastError when the shooter could not be
// prepared (a light that fails stays pending). Memory running out in the
// middle of it aborts it (radMemoryRanOut). An aborted step leaves the
// solution as the last whole step left it (radShoot): the shooter stays
// pending with its energy, the iteration count is unchanged, and the next
// step shoots it again from the start.
QV_API int radStep(void);
// Fills the description with the next shooter; 1, or 0 with set 0 when
// done or when nothing can shoot (0 for null).
QV_API int radNextShooter(shooterInfo *info);
// Shoots the described shooter: 1 after a shot or an aborted one; 0 when
// done or for a null or unset description; 0 after messageSetLastError when
// the light is no longer pending, the patch no longer on a listed surface
// (both refused: set becomes 0), or the shooter could not be prepared.
QV_API int radShootShooter(shooterInfo *info);
// Clears the sources-done and aborted flags and every resume point.
QV_API void radClearShooter(void);
// Iteration count 0, then radClearShooter.
QV_API void radReset(void);

QV_EXTERN_C_END
