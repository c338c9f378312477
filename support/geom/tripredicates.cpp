// The projection and the exact 2-D predicates of the triangulation, exported
// for callers; the library's own loops use the inline forms of tri2d.h.
#include <cmath>

#include "quadedge.h"

using namespace qvgeom;

int geomProjectionCase(const vec3 *n) {
  float ax = std::fabs(n->x), ay = std::fabs(n->y), az = std::fabs(n->z);
  if (ax > ay && az < ax) return n->x > 0 ? 0 : 3;
  if (ax <= ay && az < ay) return n->y > 0 ? 1 : 4;
  return n->z > 0 ? 2 : 5;
}

void geomProjectPoint(const triangulation *t, const vec3 *p, vec2 *out) {
  *out = project(projectionAxes(t), *p);
}

double geomOrient2(const vec2 *a, const vec2 *b, const vec2 *c) { return orient2(*a, *b, *c); }

int geomInCircle2(const vec2 *a, const vec2 *b, const vec2 *c, const vec2 *d) {
  return inCircle2(*a, *b, *c, *d);
}

int geomInTriangle2(const vec2 *p, const vec2 *q, const vec2 *r, const vec2 *s) {
  return inTriangle2(*p, *q, *r, *s);
}

int geomTriRightOf(const triangulation *t, const vec3 *p, const qeEdge *e) {
  ProjectionAxes axes = projectionAxes(t);
  vec2 pp = project(axes, *p), o = projected(t, org(mut(e))), d = projected(t, dest(mut(e)));
  return orient2(pp, d, o) > 0;
}

int geomTriLeftOf(const triangulation *t, const vec3 *p, const qeEdge *e) {
  ProjectionAxes axes = projectionAxes(t);
  vec2 pp = project(axes, *p), o = projected(t, org(mut(e))), d = projected(t, dest(mut(e)));
  return orient2(pp, o, d) > 0;
}

int geomSegmentsCross2(const vec2 *p, const vec2 *q, const vec2 *r, const vec2 *s) {
  return segmentsCross2(*p, *q, *r, *s);
}

int geomTriFaceEdgeCount(qeEdge *e) { return faceEdgeCount(e); }

int geomTriEdgeNeedsFlip(const triangulation *t, qeEdge *e) { return edgeNeedsFlip(t, e); }

qeEdge *geomTriLeftmostEdge(const triangulation *t, qeEdge *e) {
  qeEdge *best = e;
  vec2 bestPoint = projected(t, org(e));
  for (qeEdge *edge = lprev(e); edge != e; edge = lprev(edge)) {
    vec2 p = projected(t, org(edge));
    // Ties in u go to the lower v: the middle one of three vertices on a
    // vertical line would make a flat ear.
    if (p.x < bestPoint.x || (p.x == bestPoint.x && p.y < bestPoint.y)) {
      best = edge;
      bestPoint = p;
    }
  }
  return best;
}

namespace qvgeom {

bool cornerContains(const triangulation *t, qeEdge *e, const vec2 &p) {
  vec2 a = projected(t, org(lprev(e))), corner = projected(t, org(e)), b = projected(t, dest(e));
  bool leftOfOut = orient2(corner, b, p) > 0;
  bool leftOfIn = orient2(a, corner, p) > 0;
  if (orient2(a, corner, b) > 0) return leftOfOut && leftOfIn;  // convex
  return leftOfOut || leftOfIn;
}

}  // namespace qvgeom
