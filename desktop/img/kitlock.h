// The kit lock: loading, resizing and freeing kit bitmaps are serialised.
#pragma once

#include "qvapi.h"

// Waits for the lock in slices of 2000 ms: with flag 0 gives up after the
// first slice (0), with a nonzero flag waits until it is free. 1 when held.
QV_API int imgKitAcquire(int waitWithoutLimit);
// Releases a lock taken by imgKitAcquire.
QV_API void imgKitRelease();
