// Shooting as the step driver uses it (not exported).
#pragma once

#include <cstdint>

#include "light.h"

// radShoot, with the resume point kept for the shooter (the light and its
// serial, or the patch a ShootingPatch light stands for and 0), so that
// another shot in between neither uses nor loses it.
int radShootOwned(light *l, const void *owner, uint32_t serial);
