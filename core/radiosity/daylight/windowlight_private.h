// Shared by the WindowLight's files: the window geometry and the colours
// of its sub-patches (windowlight.cpp), and the slots of the receiver and
// the irradiance (windowlightwalk.cpp) that the operation table points at.
#pragma once

#include "windowlight.h"

namespace windowlight {

// Computes the window's area, centre, box, plane and daylight colour once
// (again when forced); false while the window has no area yet.
bool ensureGeometry(windowLight *w, bool force = false);
// The window sky colour times the window's transmission at the sub-patch.
void subPatchColour(const windowLight *w, windowSubPatch *s);
// The separation factor (no public getter).
float separation();

// Slot 9: far switch and subdivision limits for a receiver surface.
void receiverSetup(void *K, solSurface *receiver, int noShadows);
// Slot 13: the limits as configured, the exact form factor; then slot 14.
int irradianceAt(void *K, shooterPair *pair, const vec3 *point, int noShadows, color *out);
// Slot 14: at a vertex, with the limits slot 9 set.
int irradianceAtVertex(void *K, shooterPair *pair, const elementVertex *vertex, int noShadows,
                       color *out);

}  // namespace windowlight
