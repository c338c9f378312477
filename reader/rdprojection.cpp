/*
 * Turns a texture orientation into a projection record in one or two rounds. axes builds the code
 * and the vectors from the points as given; where fitting applies, buildProjection measures the
 * vertices against those vectors, moves the points and calls axes again. defaultOrientation
 * supplies the input for a surface without an orientation.
 */
#include "rdprojection.h"

#include <cfloat>

namespace rd {

namespace {

constexpr int kProjectionMask = 0x700;
constexpr int kPlanar = 0, kVertexCoords = 0x100, kCylindrical = 0x200, kSpherical = 0x300, kNone = 0x400;

// Wrap codes with their two bits exchanged: 1 -> 2, 2 -> 1, 3 -> 3.
int exchanged(int wrap) { return (wrap & 1) << 1 | (wrap & 2) >> 1; }
// The u wrap sits in bits 3 and 4 of the flags and goes to bits 4 and 5 of the code: flags 0x08
// hold wrap 1, exchanged to 2, which gives 0x20. Wrap 3 asks for fitting and becomes 0 when
// fitCountsAsRepeat is set.
int uWrapCode(int flags, bool fitCountsAsRepeat) {
  int wrap = flags >> 3 & 3;
  if (fitCountsAsRepeat && wrap == 3) wrap = 0;
  return exchanged(wrap) << 4;
}
int vWrapCode(int flags, bool fitCountsAsRepeat) {
  int wrap = flags >> 5 & 3;
  if (fitCountsAsRepeat && wrap == 3) wrap = 0;
  return exchanged(wrap) << 6;
}

Vec3 rescaled(Vec3 v, float newLength) { return normalized(v) * newLength; }

// B without its part along A.
Vec3 orthogonalPart(Vec3 a, Vec3 b) {
  // A zero a has no direction to remove, so b comes back unchanged instead of being divided by
  // zero.
  float aa = dot(a, a);
  return aa > 0 ? b - a * (dot(a, b) / aa) : b;
}

// Steps 1 and 2: the code and the axes, without fitting.
QvTextureProjection axes(int baseCode, const TextureOrientation &o, const TileSize &tile) {
  QvTextureProjection p{};
  const int flags = o.flags;
  const int projection = flags & kProjectionMask;
  Vec3 a = o.uPoint - o.origin, b = o.vPoint - o.origin;
  Vec3 u, v, w;
  switch (projection) {
    case kNone:
    case kSpherical: {
      p.code = baseCode | (projection == kNone ? 4 : 3);
      Vec3 bOrtho = orthogonalPart(a, b);
      u = normalized(bOrtho);
      v = normalized(a);
      w = normalized(cross(a, bOrtho));
      break;
    }
    case kVertexCoords:
      p.code = baseCode | 1 | uWrapCode(flags, true) | vWrapCode(flags, true);
      return p;  // all vectors zero
    case kCylindrical: {
      p.code = baseCode | 2 | vWrapCode(flags, false);
      if (tile.fixed) a = rescaled(a, tile.width);
      Vec3 bOrtho = orthogonalPart(a, b);
      u = normalized(bOrtho);
      v = a;
      w = normalized(cross(a, bOrtho));
      break;
    }
    // Besides planar, projection values without a constant, such as 0x500, get these axes too, but
    // buildProjection never fits those.
    default:
      p.code = baseCode | uWrapCode(flags, false) | vWrapCode(flags, false);
      u = a;
      v = b;
      if (tile.fixed) {
        u = rescaled(u, tile.width);
        v = rescaled(v, tile.height);
      }
      w = cross(u, v);
  }
  store(u, p.u);
  store(v, p.v);
  store(w, p.w);
  store(o.origin, p.origin);
  return p;
}

}  // namespace

QvTextureProjection buildProjection(int baseCode, const TextureOrientation &o, const TileSize &tile,
                                    const float *positions, int vertexCount) {
  QvTextureProjection first = axes(baseCode, o, tile);
  if (tile.fixed) return first;
  const int projection = o.flags & kProjectionMask;
  const bool fitU = (o.flags & 0x18) == 0x18 && projection == kPlanar;
  const bool fitV = (o.flags & 0x60) == 0x60 && (projection == kPlanar || projection == kCylindrical);
  if ((!fitU && !fitV) || vertexCount <= 0) return first;

  const Vec3 u = vec(first.u), v = vec(first.v);
  const Vec3 n = cross(u, v);
  // nv lies in the plane at right angles to v, so dot(sAxis, q) ignores any part along v and is 1
  // at q = u. With u = (2,0,0) and v = (0,1,0), sAxis is (0.5,0,0), and q = (3,0,0) has s = 1.5.
  const Vec3 nv = cross(n, v), nu = cross(n, u);
  const float du = dot(u, nv), dv = dot(v, nu);
  if (du == 0 || dv == 0) return first;  // no plane to fit in
  const Vec3 sAxis = nv * (1 / du), tAxis = nu * (1 / dv);
  float sMin = 0, sMax = 1, tMin = 0, tMax = 1;
  // The inverted range lets the first vertex set both ends, and at least one vertex is certain
  // here. A direction that is not fitted keeps 0 to 1.
  if (fitU) sMin = FLT_MAX, sMax = -FLT_MAX;
  if (fitV) tMin = FLT_MAX, tMax = -FLT_MAX;
  for (int i = 0; i < vertexCount; i++) {
    const Vec3 q = vec(positions + 3 * i) - o.origin;
    if (fitU) {
      const float s = dot(sAxis, q);
      sMin = std::fmin(sMin, s);
      sMax = std::fmax(sMax, s);
    }
    if (fitV) {
      const float t = dot(tAxis, q);
      tMin = std::fmin(tMin, t);
      tMax = std::fmax(tMax, t);
    }
  }
  const Vec3 a = o.uPoint - o.origin, b = o.vPoint - o.origin;
  TextureOrientation fitted = o;
  fitted.origin = o.origin + a * sMin + b * tMin;
  fitted.uPoint = o.origin + a * sMax + b * tMin;
  fitted.vPoint = o.origin + a * sMin + b * tMax;
  return axes(baseCode, fitted, tile);
}

// The sign of u follows the normal so that cross(u, v) points to the normal's side: for n =
// (0,-1,0), u is (1,0,0) and v is (0,0,1). Ties go to the later axis, so (1,1,0) counts as y.
TextureOrientation defaultOrientation(Vec3 n) {
  TextureOrientation o;
  o.flags = 0x78;  // planar, fitted both ways
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ax > ay && ax > az) {
    o.uPoint = {0, n.x >= 0 ? 1.0f : -1.0f, 0};
    o.vPoint = {0, 0, 1};
  } else if (ay > az) {
    o.uPoint = {n.y >= 0 ? -1.0f : 1.0f, 0, 0};
    o.vPoint = {0, 0, 1};
  } else {
    o.uPoint = {n.z >= 0 ? 1.0f : -1.0f, 0, 0};
    o.vPoint = {0, 1, 0};
  }
  return o;
}

}  // namespace rd
