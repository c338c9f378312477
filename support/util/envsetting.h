// The environment variables that set the engine's resources, read by one
// parser so that every program takes and refuses the same values.
//   QV_THREADS      a whole decimal number of threads, 1 or more; above
//                   ENV_MAX_THREADS it is held to that.
//   QV_MESH_MEMORY  a decimal number of megabytes above 0, or with a unit
//                   K, M, G or T (an optional B; any case): "2G" is 2048 MB.
//   QV_INTERRUPT_WINDOW  a decimal number of seconds, 0 or more, within which
//                   a further interrupt signal belongs to the first one.
// Hexadecimal, infinite and NaN values, signs other than a leading '+',
// and words are refused.
#pragma once

#include "qvapi.h"

QV_EXTERN_C_BEGIN

enum { ENV_MAX_THREADS = 256 };

typedef enum envSettingState {
  ENV_SETTING_UNSET,    // not in the environment (or empty)
  ENV_SETTING_USED,     // taken as written
  ENV_SETTING_CAPPED,   // above its largest value, held to that
  ENV_SETTING_REFUSED,  // cannot be used; the output is left alone
} envSettingState;

// QV_THREADS into *threads.
QV_API envSettingState envThreadCount(int *threads);
// QV_MESH_MEMORY into *bytes.
QV_API envSettingState envMeshMemory(double *bytes);
// QV_INTERRUPT_WINDOW into *seconds.
QV_API envSettingState envInterruptWindow(double *seconds);
// The text of the named variable, or "" when unset.
QV_API const char *envSettingText(const char *name);

QV_EXTERN_C_END
