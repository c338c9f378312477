// Loads the window layer (libqvglwindow.so, beside the program's other
// libraries) on first use.
#pragma once

#include "glwindow.h"

// The layer's table; null when the library cannot be loaded (the reason
// is not recorded).
const glWindowApi *glWindowLoad(void);

// Records, as the pending error, why no window could be had: the layer
// that cannot be loaded, the display that cannot be opened (DISPLAY's value,
// or that it is not set), or the window that cannot be made on it.
void glWindowRecordFailure(void);
