// The view section: the 192-byte view record turned into eye, direction, up
// vector, field of view and clip distances.
#include <cmath>

#include "geompi.h"
#include "rdbytes.h"
#include "rdsections.h"

namespace rd {

namespace {

// Rebuilds the eye from angles: a point on the z axis at the stored distance is turned by the
// inclination about x, then by the azimuth about z, and added to the centre. The direction runs
// from there back to the centre. The record is read even when no view is wanted, so the stream
// still moves past it.
constexpr double kDegree = qvgeom::kPi / 180.0;

struct Row3 {
  double v[3];
};

// Row vector times rotation about x (angle a, radians).
Row3 rotateX(Row3 p, double a) {
  double c = std::cos(a), s = std::sin(a);
  return {{p.v[0], p.v[1] * c - p.v[2] * s, p.v[1] * s + p.v[2] * c}};
}

// Row vector times rotation about z.
Row3 rotateZ(Row3 p, double a) {
  double c = std::cos(a), s = std::sin(a);
  return {{p.v[0] * c - p.v[1] * s, p.v[0] * s + p.v[1] * c, p.v[2]}};
}

}  // namespace

int readView(QvReader &reader, Stream &stream) {
  if (reader.version <= 2) return 1;
  unsigned char b[192];
  if (!stream.read(b, sizeof b)) return 0;
  QvViewReceiver *view = reader.ViewReceiver();
  if (!wants(view)) return 1;
  view->Begin();

  const float width = float(getF64(b + 104) - getF64(b + 96));
  const float height = float(getF64(b + 120) - getF64(b + 112));
  const bool parallel = getI16(b + 58) == 1;
  // A parallel view does not use the stored distance: one unit off the centre is enough to give
  // the direction.
  const double distance = parallel ? 1.0 : getF64(b + 64);
  const double nearPlane = getF64(b + 128), farPlane = getF64(b + 136);
  const double centre[3] = {getF64(b + 144), getF64(b + 152), getF64(b + 160)};
  const double azimuth = getF64(b + 168) * kDegree;
  const double inclination = getF64(b + 176) * kDegree;
  const double twist = getF64(b + 184) * kDegree;

  view->SetAspect(height == 0 ? 0.0f : width / height);
  view->SetFieldOfView(parallel ? 0.0f : float(2 * std::atan2(width / 2, nearPlane)));

  Row3 offset = rotateZ(rotateX({{0, 0, distance}}, inclination), azimuth);
  float eye[3], direction[3], up[3];
  for (int i = 0; i < 3; i++) {
    eye[i] = float(centre[i] + offset.v[i]);
    direction[i] = float(centre[i] - eye[i]);
  }
  view->SetEye(eye);
  view->SetDirection(direction);
  // Twist comes first, while the line of sight is still the z axis. With twist and azimuth 0 and
  // inclination 90, up becomes (0, 0, 1) and the offset (0, -distance, 0).
  Row3 upRow = rotateZ(rotateX(rotateZ({{0, 1, 0}}, twist), inclination), azimuth);
  for (int i = 0; i < 3; i++) up[i] = float(upRow.v[i]);
  view->SetUp(up);
  view->SetNear(float(nearPlane));
  view->SetFar(float(farPlane));
  view->SetParallel(parallel ? 1 : 0);
  return view->Commit();
}

}  // namespace rd
