#include "elementdraw.h"

#include "display_private.h"

namespace {

// Per-surface drawing state, set by elemBeginSurface and elemSetSurfaceColors.
struct SurfaceState {
  color diffuse = {0, 0, 0};  // the attr's diffuse colour / pi
};
SurfaceState surface;

}  // namespace

void elemResetSurfaceDiffuse(void) { surface.diffuse = {0, 0, 0}; }
