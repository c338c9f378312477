// Building luminaire frames from directions, targets and polygons, and
// carrying them through transforms.
#include <cmath>

#include "geommat.h"
#include "geomvec.h"
#include "lidframe.h"
#include "vecops.h"

namespace {

vec3 cross(const vec3 &a, const vec3 &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
using qvgeom::dot;
using qvgeom::sub;

constexpr vec3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};

vec3 normalized(vec3 v) {
  geomVec3Normalize(&v);
  return v;
}

// Columns reference, second, main.
void setFrame(lidFrame *f, const vec3 &reference, const vec3 &second, const vec3 &main) {
  const vec3 *axes[3] = {&reference, &second, &main};
  for (int c = 0; c < 3; ++c) {
    f->m[c] = axes[c]->x;
    f->m[3 + c] = axes[c]->y;
    f->m[6 + c] = axes[c]->z;
  }
}

vec3 column(const lidFrame *f, int c) { return {f->m[c], f->m[3 + c], f->m[6 + c]}; }

// The axis of v's smallest absolute component: x against y goes to y on a
// tie, and z wins only when strictly smaller.
vec3 smallestAxis(const vec3 &v) {
  const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  if (ax < ay) return az < ax ? kZ : kX;
  return az < ay ? kZ : kY;
}

// An up vector counts when it normalises and is not (nearly) parallel to `axis`.
bool usableUp(const vec3 *up, const vec3 &axis, vec3 &unitUp) {
  if (!up) return false;
  unitUp = *up;
  return geomVec3Normalize(&unitUp) && std::fabs(dot(axis, unitUp)) < geomGetAngleCos();
}

// A frame written left-handed (second = reference x main, as a socket's
// "Frame:" may say it) stays so: its second axis is where horizontal angle 90
// was put. The handedness is the frame's own, whatever m does.
void transformWith(lidFrame *out, const lidFrame *f, const mat4 *m) {
  const bool leftHanded = dot(cross(column(f, 0), column(f, 1)), column(f, 2)) < 0.0f;
  vec3 main = column(f, 2), reference = column(f, 0);
  geomDirTransform(&main, &main, m);
  geomDirTransform(&reference, &reference, m);
  main = normalized(main);
  vec3 second = normalized(leftHanded ? cross(reference, main) : cross(main, reference));
  reference = normalized(leftHanded ? cross(main, second) : cross(second, main));
  setFrame(out, reference, second, main);
}

}  // namespace

void lidFrameFromDirection(lidFrame *f, const vec3 *d) {
  vec3 main = d ? *d : vec3{0, 0, 0};
  if (!geomVec3Normalize(&main)) main = {0, 0, -1};
  vec3 second = normalized(cross(smallestAxis(main), main));
  vec3 reference = normalized(cross(second, main));
  setFrame(f, reference, second, main);
}

void lidFrameFromDirectionAlias(lidFrame *f, const vec3 *d) { lidFrameFromDirection(f, d); }

void lidFrameFromAxisUp(lidFrame *f, const vec3 *d, const vec3 *up) {
  vec3 main = d ? *d : vec3{0, 0, 0};
  if (!geomVec3Normalize(&main)) main = {0, 0, -1};
  vec3 second = up ? cross(main, *up) : vec3{0, 0, 0};
  // Without an up vector (or with one along the axis) the dominant components decide.
  if (!geomVec3Normalize(&second)) {
    const float ax = std::fabs(main.x), ay = std::fabs(main.y), az = std::fabs(main.z);
    if (ax > ay)
      second = az < ay ? cross(kZ, main) : cross(main, kY);
    else
      second = az < ax ? cross(kZ, main) : cross(main, kX);
    second = normalized(second);
  }
  vec3 reference = normalized(cross(second, main));
  setFrame(f, reference, second, main);
}

void lidFrameFromTarget(lidFrame *f, const vec3 *position, const vec3 *target, const vec3 *up,
                        int flag) {
  const vec3 aim = sub(*target, *position);
  const vec3 t = normalized(aim);
  vec3 unitUp;
  if (flag) {
    const vec3 &main = t;
    vec3 second;
    if (usableUp(up, main, unitUp)) {
      second = cross(main, unitUp);
    } else {
      const float ax = std::fabs(aim.x), ay = std::fabs(aim.y), az = std::fabs(aim.z);
      if (az > ax)
        second = cross(main, ay < ax ? kY : kX);
      else
        second = ay < az ? cross(main, kY) : cross(main, vec3{0, 0, -1});
    }
    second = normalized(second);
    setFrame(f, normalized(cross(second, main)), second, main);
    return;
  }
  // The aimed direction becomes the second axis.
  vec3 reference = usableUp(up, t, unitUp) ? cross(t, unitUp) : cross(smallestAxis(t), t);
  reference = normalized(reference);
  setFrame(f, reference, t, normalized(cross(reference, t)));
}

void lidFrameFromPolygon(lidFrame *f, int count, const vec3 *points) {
  vec3 normal = {0, 0, 0};
  int longest = 0;
  float longestLength = -1.0f;
  for (int k = 0; k < count; ++k) {
    const vec3 &p = points[k], &q = points[(k + 1) % count];
    normal.x += (p.y - q.y) * (p.z + q.z);
    normal.y += (p.z - q.z) * (p.x + q.x);
    normal.z += (p.x - q.x) * (p.y + q.y);
    vec3 edge = sub(q, p);
    float length = dot(edge, edge);
    if (length > longestLength) {
      longestLength = length;
      longest = k;
    }
  }
  vec3 main = normalized(normal);
  vec3 edge = count > 0 ? sub(points[(longest + 1) % count], points[longest]) : vec3{1, 0, 0};
  vec3 reference = normalized(cross(edge, main));
  setFrame(f, reference, normalized(cross(main, reference)), main);
}

void lidFrameTransform(lidFrame *out, const lidFrame *f, const mat4 *m) { transformWith(out, f, m); }

void lidFrameTransformAlias(lidFrame *out, const lidFrame *f, const mat4 *m) {
  transformWith(out, f, m);
}

void lidFrameTransformNormal(lidFrame *out, const lidFrame *f, const mat4 *m) {
  mat4 inverse, normalMatrix;
  if (!geomMat4Invert(&inverse, m)) {
    *out = *f;
    return;
  }
  geomMat4Transpose(&normalMatrix, &inverse);
  transformWith(out, f, &normalMatrix);
}

int lidFrameAlongAxis(const lidFrame *f, const vec3 *p, const vec3 *q) {
  vec3 segment = sub(*q, *p);
  if (!geomVec3Normalize(&segment)) return 0;
  return std::fabs(dot(segment, column(f, 2))) > 0.8f;
}
