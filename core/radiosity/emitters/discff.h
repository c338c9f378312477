// The disc approximation of the form factor from a small emitter to a
// receiver point, shared by the emitter patches and the shooting patch's
// element leaves (not exported).
#pragma once

#include <algorithm>

#include "geompi.h"
#include "geomtypes.h"
#include "vecops.h"

namespace discff {

// A / (pi r^2 + A) x min(1, cos_e cos_r) for an emitter of area A facing
// along emitterNormal whose centre lies at r from the point; 0 when either
// side faces away.
inline float formFactor(float area, const vec3 &r, const vec3 &emitterNormal, const vec3 &normal) {
  const float cosR = qvgeom::dot(normal, r);
  if (cosR <= 0.0f) return 0.0f;
  const float cosE = -qvgeom::dot(emitterNormal, r);
  if (cosE <= 0.0f) return 0.0f;
  const float distance2 = qvgeom::dot(r, r);
  const float t = std::min(cosE * cosR / distance2, 1.0f);
  return area / (qvgeom::kPiF * distance2 + area) * t;
}

}  // namespace discff
