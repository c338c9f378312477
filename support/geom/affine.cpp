// Decomposition of an affine matrix into scale, shear, rotation and
// translation (the unmatrix method), and its inverse.
#include <algorithm>
#include <cmath>

#include "geommat.h"

namespace {

struct Row {
  double x, y, z;
};

double dot(const Row &a, const Row &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Row cross(const Row &a, const Row &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// a - k b
Row minus(const Row &a, double k, const Row &b) {
  return {a.x - k * b.x, a.y - k * b.y, a.z - k * b.z};
}
Row scaled(const Row &a, double k) { return {a.x * k, a.y * k, a.z * k}; }

// Returns the length and normalises r (a zero row stays zero).
double normalize(Row &r) {
  double len = std::sqrt(dot(r, r));
  if (len > 0) r = scaled(r, 1.0 / len);
  return len;
}

constexpr double kAffineTolerance = 0.0001;

}  // namespace

int geomMat4Decompose(const mat4 *m, geomAffineParts *parts) {
  const float *e = m->m;
  if (std::fabs(e[15] - 1.0) > kAffineTolerance || std::fabs(e[11]) > kAffineTolerance ||
      std::fabs(e[7]) > kAffineTolerance || std::fabs(e[3]) > kAffineTolerance)
    return 0;

  Row r0 = {e[0], e[1], e[2]}, r1 = {e[4], e[5], e[6]}, r2 = {e[8], e[9], e[10]};
  double scaleX = normalize(r0);
  double shearXY = dot(r0, r1);
  r1 = minus(r1, shearXY, r0);
  double scaleY = normalize(r1);
  if (scaleY != 0) shearXY /= scaleY;
  double shearXZ = dot(r0, r2);
  r2 = minus(r2, shearXZ, r0);
  double shearYZ = dot(r1, r2);
  r2 = minus(r2, shearYZ, r1);
  double scaleZ = normalize(r2);
  if (scaleZ != 0) {
    shearXZ /= scaleZ;
    shearYZ /= scaleZ;
  }
  // A mirrored matrix: flip everything so the rows form a rotation.
  if (dot(r0, cross(r1, r2)) < 0) {
    scaleX = -scaleX;
    scaleY = -scaleY;
    scaleZ = -scaleZ;
    r0 = scaled(r0, -1);
    r1 = scaled(r1, -1);
    r2 = scaled(r2, -1);
  }

  double rotateY = std::asin(std::clamp(-r0.z, -1.0, 1.0));
  double rotateX, rotateZ;
  if (std::cos(rotateY) != 0) {
    rotateX = std::atan2(r1.z, r2.z);
    rotateZ = std::atan2(r0.y, r0.x);
  } else {
    rotateX = std::atan2(r1.x, r1.y);
    rotateZ = 0;
  }

  *parts = {float(scaleX),  float(scaleY),  float(scaleZ),  float(shearXY),
            float(shearYZ), float(shearXZ), float(rotateX), float(rotateY),
            float(rotateZ), e[12],          e[13],          e[14]};
  return 1;
}

void geomMat4Compose(mat4 *m, const geomAffineParts *parts) {
  geomMat4Identity(m);
  geomMat4Translate(m, parts->translateX, parts->translateY, parts->translateZ);
  geomMat4RotZ(m, parts->rotateZ);
  geomMat4RotY(m, parts->rotateY);
  geomMat4RotX(m, parts->rotateX);
  // Shears add a multiple of one row to another, columns 0..2 only.
  for (int k = 0; k < 3; ++k) {
    m->m[8 + k] += parts->shearYZ * m->m[4 + k];
    m->m[8 + k] += parts->shearXZ * m->m[k];
    m->m[4 + k] += parts->shearXY * m->m[k];
  }
  vec3 scale = {parts->scaleX, parts->scaleY, parts->scaleZ};
  geomMat4ScaleVec(m, &scale);
}
