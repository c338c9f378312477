// Building contours: vertices, closing, holes, reversal, and the records' life.
#include <cmath>

#include "contourpools.h"
#include "geomvec.h"
#include "vecops.h"

using namespace qvgeom;

namespace {

// The vertices form a ring and last->next is the first one. The last vertex is freed at the end,
// because the walk stops on reaching it.
void freeLoop(contourLoop *loop) {
  if (contourVertex *last = loop->last) {
    contourVertex *v = last->next;
    while (v != last) {
      contourVertex *next = v->next;
      contourVertexFree(v);
      v = next;
    }
    contourVertexFree(last);
  }
  contourLoopFree(loop);
}

// Stops at a null link as well as on coming back to the first loop. State, mode and plane are left
// as they were.
void freeLoops(contour *c) {
  contourLoop *first = c->loops;
  if (first) {
    contourLoop *loop = first;
    do {
      contourLoop *next = loop->next;
      freeLoop(loop);
      loop = next;
    } while (loop && loop != first);
  }
  c->loops = nullptr;
  c->vertexCount = 0;
  c->holeCount = 0;
}

void reverseLoop(contourLoop *loop) {
  contourVertex *last = loop->last;
  if (!last) return;
  contourVertex *first = last->next;
  // Turn every link round; the old first vertex becomes the last.
  contourVertex *prev = last, *v = first;
  // For the ring A B C with last = C, A gets linked to C, B to A and C to B. With last set to A,
  // the walk then runs C B A.
  do {
    contourVertex *next = v->next;
    v->next = prev;
    prev = v;
    v = next;
  } while (v != first);
  loop->last = first;
}

// Newell normal, d and area of one loop; 0 values for fewer than 3 vertices.
void loopPlane(const contourLoop *loop, int count, vec3 &normal, float &d, float &area) {
  normal = {0, 0, 0};
  d = 0;
  area = 0;
  // This test comes before loop is touched, since geomContourClose passes null with a count of 0.
  if (count < 3) return;
  const contourVertex *last = loop->last;
  vec3 sum = {0, 0, 0};
  const contourVertex *v = last;
  // Every edge adds its share, so a few collinear vertices do not spoil the normal. A
  // counter-clockwise unit square in the xy plane sums to (0, 0, 2), twice its area.
  do {
    const vec3 &a = v->p, &b = v->next->p;
    normal.x += (a.y - b.y) * (a.z + b.z);
    normal.y += (a.z - b.z) * (a.x + b.x);
    normal.z += (a.x - b.x) * (a.y + b.y);
    sum = add(sum, a);
    v = v->next;
  } while (v != last);
  geomVec3Normalize(&normal);
  // Puts the plane through the average of the vertices, which spreads the error when they are not
  // quite flat.
  d = -dot(normal, scale(sum, 1.0f / count));

  // A fan from the last vertex.
  vec3 fan = {0, 0, 0};
  const vec3 &origin = last->p;
  // Triangles outside a concave outline have the opposite sign and cancel. Each cross product is
  // twice a triangle's area, hence the 0.5 below.
  for (v = last->next; v->next != last; v = v->next)
    fan = add(fan, cross(sub(v->p, origin), sub(v->next->p, origin)));
  area = 0.5f * std::fabs(dot(normal, fan));
}

}  // namespace

contour *geomContourCreate(void) {
  contour *c = contourRecordAlloc();
  if (!c) return nullptr;
  *c = contour{};
  // This state tells geomContourReset and geomContourFree that there are no loops to give back.
  c->state = CONTOUR_NEW;
  return c;
}

void geomContourReset(contour *c, int mode) {
  if (c->state != CONTOUR_NEW) freeLoops(c);
  c->loops = nullptr;
  c->state = CONTOUR_OPEN;
  c->mode = mode;
}

int geomContourAddVertexId(contour *c, const vec3 *p, int id) {
  if (c->state != CONTOUR_OPEN) return 0;
  contourLoop *loop = c->loops;
  bool newLoop = !loop;
  if (newLoop) {
    loop = contourLoopAlloc();
    if (!loop) return 0;
    *loop = {nullptr, loop};  // a ring of one
  }
  contourVertex *v = contourVertexAlloc();
  if (!v) {
    // c is not linked to the loop until the vertex exists, so a failed allocation leaves the
    // contour unchanged.
    if (newLoop) contourLoopFree(loop);
    return 0;
  }
  *v = {*p, id, v};
  if (loop->last) {
    // last->next is the first vertex, so v goes in between the two. Adding A and then B reads A B
    // in mode 1, where last moves on to B, and B A in other modes.
    v->next = loop->last->next;
    loop->last->next = v;
    if (c->mode == 1) loop->last = v;  // otherwise v becomes the first
  } else {
    loop->last = v;
  }
  c->loops = loop;
  c->vertexCount += 1;
  return 1;
}

int geomContourAddVertex(contour *c, const vec3 *p) { return geomContourAddVertexId(c, p, 0); }

void geomContourClose(contour *c) {
  if (c->state != CONTOUR_OPEN) return;
  // An open contour has one loop, because holes are accepted only after closing, so vertexCount is
  // the count of that loop.
  if (c->loops)
    loopPlane(c->loops, c->vertexCount, c->normal, c->d, c->area);
  else
    loopPlane(nullptr, 0, c->normal, c->d, c->area);
  c->state = CONTOUR_CLOSED;
}

int geomContourAddHole(contour *outer, contour *hole) {
  if (!outer || !hole || outer == hole) return 0;
  if (outer->state != CONTOUR_CLOSED || !outer->loops) return 0;
  if (hole->holeCount != 0 || hole->vertexCount < 1 || !hole->loops) return 0;
  geomContourClose(hole);  // its plane and area are needed
  contourLoop *loop = hole->loops;
  // The hole must wind against the outer loop. Only the links need turning, as the hole's own
  // normal goes away with its record.
  if (dot(outer->normal, hole->normal) > 0) reverseLoop(loop);

  contourLoop *first = outer->loops;
  // The outer loop stays first in the ring and the hole goes right behind it, so the newest hole
  // comes second.
  loop->next = first->next;
  first->next = loop;
  outer->area -= hole->area;
  outer->vertexCount += hole->vertexCount;
  outer->holeCount += 1;
  // Only the record is freed: its loop and vertices now belong to outer. After a return of 1 the
  // caller must not use hole again; after 0 it still owns it.
  contourRecordFree(hole);
  return 1;
}

void geomContourReverse(contour *c) {
  if (c->state != CONTOUR_CLOSED || !c->loops) return;
  contourLoop *loop = c->loops;
  do {
    reverseLoop(loop);
    loop = loop->next;
  } while (loop != c->loops);
  // Negating the normal and d together keeps the same plane but faces it the other way; the area
  // does not change.
  c->normal = scale(c->normal, -1.0f);
  c->d = -c->d;
}

void geomContourSwap(contour *a, contour *b) {
  contour held = *a;
  *a = *b;
  *b = held;
}

contour *geomContourDuplicate(const contour *c) {
  contour *copy = contourRecordAlloc();
  if (copy) *copy = *c;
  return copy;
}

int geomContourReplace(const contour *a, contour *c) {
  contour *held = geomContourDuplicate(a);
  if (!held) return 0;
  geomContourSwap(held, c);
  geomContourFree(held);
  return 1;
}

void geomContourFree(contour *c) {
  if (!c) return;
  if (c->state != CONTOUR_NEW) freeLoops(c);
  contourRecordFree(c);
}
