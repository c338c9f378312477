// Shadow rays of a shot: the shooter pair that the irradiance operations
// hand on, and whether light passes a shadow ray under the visibility mode.
#pragma once

#include "light.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// The light being shot and the receiver surface; one per receiver surface.
struct shooterPair {
  light *shooter;
  solSurface *receiver;
};

QV_API void shooterPairSet(shooterPair *pair, light *shooter, solSurface *receiver);
// 1 when the visibility mode traces the shadow rays of this shooter.
QV_API int shadowRaysTraced(const light *shooter);
// White when light passes the ray (0), filtered by see-through occluders;
// nonzero when the ray is blocked (black). Visibility mode 2, and mode 1 for
// shooters that are not light sources, trace nothing and pass.
QV_API int rayTransmission(ray *r, const shooterPair *pair, color *transmitted);

QV_EXTERN_C_END
