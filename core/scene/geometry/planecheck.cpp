/*
 * Compares the plane stored with a polygon to the normal its corners give, and reports corners
 * that are not flat, a reversed plane or a tilted one, with the measurements behind the verdict.
 */
#include "planecheck.h"

#include <algorithm>
#include <cmath>

#include "geompi.h"
#include "polygon.h"

namespace {

constexpr double kLeastTolerance = 0.001;
constexpr double kRelativeTolerance = 0.001;

}  // namespace

planeCheck polygonCheckPlane(polygon *p) {
  planeCheck check{PLANE_AGREES, 0.0f, {0, 0, 0}, 0.0f, 0.0f};
  const int count = polygonVertexCount(p);
  const vec3 *v = polygonVertices(p);
  // Newell's normal, and the centre the corners' plane passes through.
  double nx = 0, ny = 0, nz = 0, cx = 0, cy = 0, cz = 0, longest = 0;
  for (int i = 0; i < count; ++i) {
    const vec3 &a = v[i], &b = v[(i + 1) % count];
    nx += (double(a.y) - b.y) * (double(a.z) + b.z);
    ny += (double(a.z) - b.z) * (double(a.x) + b.x);
    nz += (double(a.x) - b.x) * (double(a.y) + b.y);
    cx += a.x, cy += a.y, cz += a.z;
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
    longest = std::max(longest, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  const double area2 = std::sqrt(nx * nx + ny * ny + nz * nz);
  // Written as a negation so that NaN also lands here. Polygons with no corners or no area return
  // as agreeing, before the divisions below.
  if (!(area2 > 1e-12 * longest * longest) || !std::isfinite(area2)) return check;
  nx /= area2, ny /= area2, nz /= area2;
  cx /= count, cy /= count, cz /= count;
  check.cornerNormal = {float(nx), float(ny), float(nz)};
  // A longest edge of 5 allows 0.005 off the plane; one of 0.2 falls back to the least tolerance,
  // 0.001.
  check.tolerance = float(std::max(kLeastTolerance, kRelativeTolerance * longest));
  for (int i = 0; i < count; ++i)
    check.offPlane = std::max(check.offPlane, float(std::fabs(nx * (v[i].x - cx) + ny * (v[i].y - cy) +
                                                              nz * (v[i].z - cz))));
  const double px = p->plane[0], py = p->plane[1], pz = p->plane[2];
  const double length = std::sqrt(px * px + py * py + pz * pz);
  // A stored normal of zero length counts as 90 degrees off.
  const double cosine = length > 0 ? (px * nx + py * ny + pz * nz) / length : 0.0;
  // Rounding can push the cosine just past 1, where acos would give NaN.
  check.degrees = float(std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / qvgeom::kPi);
  // Flatness comes first, since bent corners have no single normal to compare with.
  if (check.offPlane > check.tolerance)
    check.slip = PLANE_NOT_FLAT;
  else if (cosine < 0)
    check.slip = PLANE_REVERSED;
  else if (check.degrees > kPlaneSlipDegrees)
    check.slip = PLANE_OFF_NORMAL;
  return check;
}
