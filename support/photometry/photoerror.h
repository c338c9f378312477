// The photometry library's own last-error text, kept beside the messages
// library's last error so that programs can say why a distribution was
// refused after a failed load.
#pragma once

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Id -1 empties the slot; any other id is the number of a "qvmsg" message,
// formatted with the arguments and kept (at most 127 bytes, cut at a
// character boundary).
QV_API void photoSetError(int id, ...);
// The pending text, or null when the slot is empty.
QV_API const char *photoGetError(void);
// Empties the slot.
QV_API void photoClearError(void);

QV_EXTERN_C_END
