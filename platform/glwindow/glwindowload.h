// Loads the window layer (libqvglwindow.so, beside the program's other
// libraries) on first use.
#pragma once

#include "glwindow.h"

// The layer's table; null when the library cannot be loaded (the reason
// is not recorded).
const glWindowApi *glWindowLoad(void);
