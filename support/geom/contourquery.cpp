// What a contour tells about itself: plane, area, counts, flatness, crossings.
#include <cmath>

#include "geomcontour.h"
#include "geomvec.h"
#include "qvmessage.h"
#include "vecops.h"

using namespace qvgeom;

namespace {

struct Point2 {
  double u, v;
};

double cross2(const Point2 &a, const Point2 &b) { return a.u * b.v - a.v * b.u; }
Point2 minus2(const Point2 &a, const Point2 &b) { return {a.u - b.u, a.v - b.v}; }

// Drops the dominant component of the normal.
Point2 project(const vec3 &p, const vec3 &n) {
  // Dropping the largest component keeps the outline from collapsing to a line. For n = (0, 0, 1)
  // both tests fail and x and y remain.
  float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ax >= ay && az <= ax) return {p.y, p.z};
  if (ax < ay && az <= ay) return {p.z, p.x};
  return {p.x, p.y};
}

// Proper crossing of segments ab and cd: both parameters strictly inside 0..1.
bool segmentsCross(const Point2 &a, const Point2 &b, const Point2 &c, const Point2 &d) {
  Point2 e = minus2(b, a), f = minus2(d, c), ac = minus2(c, a);
  double den = cross2(f, e);
  if (den == 0) return false;  // parallel
  // The lines meet at a + s(b - a) = c + t(d - c), with s = sNum / den and t = tNum / den. Making
  // den positive lets both be tested without dividing: the diagonals (0,0)-(2,2) and (0,2)-(2,0)
  // give den = 8 and both numerators 4, so they cross.
  double sNum = cross2(f, ac), tNum = cross2(e, ac);
  if (den < 0) {
    den = -den;
    sNum = -sNum;
    tNum = -tNum;
  }
  return sNum > 0 && sNum < den && tNum > 0 && tNum < den;
}

}  // namespace

float geomContourArea(const contour *c) {
  // The area is worked out on closing, so before that -1 stands for no area.
  if (c->state != CONTOUR_CLOSED) {
    messageTell("qvmsg", 5, 4897, c->state);
    return -1.0f;
  }
  return c->area;
}

void geomContourPlane(const contour *c, vec3 *n, float *d) {
  if (c->state != CONTOUR_CLOSED) {
    messageTell("qvmsg", 5, 4898, c->state);
    *n = {0, 0, 0};
    *d = 0;
    return;
  }
  *n = c->normal;
  *d = c->d;
}

int geomContourVertexCount(const contour *c) { return c->vertexCount; }

int geomContourHoleCount(const contour *c) { return c->holeCount; }

int geomContourIsPlanar(const contour *c) {
  // Without a closed plane there is nothing to measure against, so the answer is 1.
  if (c->state != CONTOUR_CLOSED || !c->loops) return 1;
  float tolerance = geomGetDistanceTol();
  const contourLoop *loop = c->loops;
  do {
    if (const contourVertex *last = loop->last) {
      const contourVertex *v = last;
      do {
        // Hole vertices are measured against the outer loop's plane too.
        if (std::fabs(dot(c->normal, v->p) + c->d) > tolerance) return 0;
        v = v->next;
      } while (v != last);
    }
    loop = loop->next;
  } while (loop != c->loops);
  return 1;
}

int geomContourSelfIntersects(const contour *c) {
  if (c->state != CONTOUR_CLOSED || !c->loops || !c->loops->last) return 0;
  // Only the first loop is tested, against itself; holes are not looked at.
  const contourVertex *first = c->loops->last->next;
  const contourVertex *q = first;
  do {
    Point2 a = project(q->p, c->normal), b = project(q->next->p, c->normal);
    const contourVertex *r = first;
    do {
      // Neighbouring edges share a vertex and are skipped. An edge paired with itself needs no
      // skip, as it counts as parallel.
      if (r != q->next && r->next != q &&
          segmentsCross(a, b, project(r->p, c->normal), project(r->next->p, c->normal)))
        return 1;
      r = r->next;
    } while (r != first);
    q = q->next;
  } while (q != first);
  return 0;
}
