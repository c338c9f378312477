// The kit lock: loading, resizing and freeing kit bitmaps are serialised
// across processes by one named semaphore per user, made on first use with
// a count of 1 (free) and kept for the life of the process. Beside it a
// small shared record (the semaphore's name and ".holder") names the
// process holding it, so that a lock whose holder died is freed again.
#pragma once

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Opens the lock, creating it free when it does not exist yet: 1, or 0 when
// it can be neither opened nor created.
QV_API int imgKitCreateEvent(void);
// Waits for the lock in slices (2000 ms): with flag 0 gives up after the
// first slice (0), with a nonzero flag waits until it is free. 1 when held;
// 0 at once when the lock cannot be opened.
QV_API int imgKitAcquire(int waitWithoutLimit);
// Releases a lock taken by imgKitAcquire; a free lock stays free (count 1).
QV_API void imgKitRelease(void);
// Uses another semaphore ("/" and a name without further '/') and slice
// length from now on, so that tests keep their locks apart; null keeps the
// name, a slice below 1 keeps the slice. 0 when the name is not valid.
QV_API int imgKitUseLock(const char *name, int sliceMilliseconds);

QV_EXTERN_C_END
