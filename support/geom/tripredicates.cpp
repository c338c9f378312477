// The projection and the exact 2-D predicates of the triangulation.
#include <cmath>

#include "geomvec.h"
#include "quadedge.h"

using namespace qvgeom;

namespace {

double length2(const vec2 &a) { return double(a.x) * a.x + double(a.y) * a.y; }

}  // namespace

int geomProjectionCase(const vec3 *n) {
  float ax = std::fabs(n->x), ay = std::fabs(n->y), az = std::fabs(n->z);
  if (ax > ay && az < ax) return n->x > 0 ? 0 : 3;
  if (ax <= ay && az < ay) return n->y > 0 ? 1 : 4;
  return n->z > 0 ? 2 : 5;
}

void geomProjectPoint(const triangulation *t, const vec3 *p, vec2 *out) {
  // Each case keeps the loops counter-clockwise seen along the normal.
  static const struct {
    int u, v;
  } kAxes[6] = {{1, 2}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 0}};
  const float c[3] = {p->x, p->y, p->z};
  int projection = t->projection >= 0 && t->projection < 6 ? t->projection : 2;
  *out = {c[kAxes[projection].u], c[kAxes[projection].v]};
}

double geomOrient2(const vec2 *a, const vec2 *b, const vec2 *c) {
  return (double(b->x) - a->x) * (double(c->y) - a->y) -
         (double(b->y) - a->y) * (double(c->x) - a->x);
}

int geomInCircle2(const vec2 *a, const vec2 *b, const vec2 *c, const vec2 *d) {
  double det = length2(*a) * geomOrient2(b, c, d) - length2(*b) * geomOrient2(a, c, d) +
               length2(*c) * geomOrient2(a, b, d) - length2(*d) * geomOrient2(a, b, c);
  return det > 0;
}

int geomInTriangle2(const vec2 *p, const vec2 *q, const vec2 *r, const vec2 *s) {
  return geomOrient2(s, r, p) > 0 && geomOrient2(s, p, q) > 0 && geomOrient2(s, q, r) > 0;
}

int geomTriRightOf(const triangulation *t, const vec3 *p, const qeEdge *e) {
  vec2 pp, o = projected(t, org(mut(e))), d = projected(t, dest(mut(e)));
  geomProjectPoint(t, p, &pp);
  return geomOrient2(&pp, &d, &o) > 0;
}

int geomTriLeftOf(const triangulation *t, const vec3 *p, const qeEdge *e) {
  vec2 pp, o = projected(t, org(mut(e))), d = projected(t, dest(mut(e)));
  geomProjectPoint(t, p, &pp);
  return geomOrient2(&pp, &o, &d) > 0;
}

int geomSegmentsCross2(const vec2 *p, const vec2 *q, const vec2 *r, const vec2 *s) {
  return geomOrient2(p, q, r) * geomOrient2(p, q, s) < 0 &&
         geomOrient2(r, s, p) * geomOrient2(r, s, q) < 0;
}

int geomTriFaceEdgeCount(qeEdge *e) {
  int count = 0;
  qeEdge *edge = e;
  do {
    ++count;
    edge = lnext(edge);
  } while (edge != e);
  return count;
}

int geomTriEdgeNeedsFlip(const triangulation *t, qeEdge *e) {
  if (kindOf(e) == QE_LOOP) return 0;
  if (geomTriFaceEdgeCount(e) != 3 || geomTriFaceEdgeCount(sym(e)) != 3) return 0;
  // Left triangle a, c, b (counter-clockwise); d opposite across e.
  vec2 a = projected(t, org(e)), c = projected(t, dest(e));
  vec2 b = projected(t, dest(lnext(e)));
  vec2 d = projected(t, dest(lnext(sym(e))));
  return geomInCircle2(&a, &c, &b, &d);
}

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
  bool leftOfOut = geomOrient2(&corner, &b, &p) > 0;
  bool leftOfIn = geomOrient2(&a, &corner, &p) > 0;
  if (geomOrient2(&a, &corner, &b) > 0) return leftOfOut && leftOfIn;  // convex
  return leftOfOut || leftOfIn;
}

}  // namespace qvgeom
