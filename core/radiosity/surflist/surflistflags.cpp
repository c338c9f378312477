// Flag changes of surfaces. The light kinds change a window's flags while
// they light, below the occluder trees: the trees read the count of changes
// that reach them (surfListShadowFlagChanges) instead of being told.
#include "surflist.h"
#include "surflist_private.h"

using surflist::state;

void surfSetFlags(solSurface *surface, uint16_t flags) {
  if (!surface) return;
  uint16_t changed = surface->flags ^ flags;
  if (changed & SURF_EXCLUDED) state.energyDirty = true;
  if (changed & SURF_NO_SHADOW) state.shadowFlagChanges++;
  surface->flags = flags;
}

uint32_t surfListShadowFlagChanges(void) { return state.shadowFlagChanges; }
