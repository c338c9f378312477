// What the display modules share among themselves and not with callers.
#pragma once

// Resets the cached diffuse colour of the current surface to black (a new
// ambient term makes the cached colours of a surface meaningless).
void elemResetSurfaceDiffuse(void);
