// The projection and the exact 2-D predicates of the triangulation, inline
// for the library's own loops (not exported; geomtriangulate.h exports the
// same functions for callers). Determinants are taken in double from float
// coordinates and compared with 0 without any tolerance.
#pragma once

#include "geomtriangulate.h"

namespace qvgeom {

// The two coordinates kept by each projection case; each keeps the loops
// counter-clockwise seen along the normal.
struct ProjectionAxes {
  int u, v;
};
inline constexpr ProjectionAxes kProjectionAxes[6] = {{1, 2}, {2, 0}, {0, 1},
                                                      {2, 1}, {0, 2}, {1, 0}};

inline ProjectionAxes projectionAxes(const triangulation *t) {
  return kProjectionAxes[t->projection >= 0 && t->projection < 6 ? t->projection : 2];
}

inline vec2 project(ProjectionAxes axes, const vec3 &p) {
  const float c[3] = {p.x, p.y, p.z};
  return {c[axes.u], c[axes.v]};
}

inline double orient2(const vec2 &a, const vec2 &b, const vec2 &c) {
  return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

inline bool inCircle2(const vec2 &a, const vec2 &b, const vec2 &c, const vec2 &d) {
  auto length2 = [](const vec2 &p) { return double(p.x) * p.x + double(p.y) * p.y; };
  double det = length2(a) * orient2(b, c, d) - length2(b) * orient2(a, c, d) +
               length2(c) * orient2(a, b, d) - length2(d) * orient2(a, b, c);
  return det > 0;
}

// s strictly inside the counter-clockwise triangle p, q, r.
inline bool inTriangle2(const vec2 &p, const vec2 &q, const vec2 &r, const vec2 &s) {
  return orient2(s, r, p) > 0 && orient2(s, p, q) > 0 && orient2(s, q, r) > 0;
}

// Proper crossing of pq and rs; touching does not count.
inline bool segmentsCross2(const vec2 &p, const vec2 &q, const vec2 &r, const vec2 &s) {
  return orient2(p, q, r) * orient2(p, q, s) < 0 && orient2(r, s, p) * orient2(r, s, q) < 0;
}

}  // namespace qvgeom
