// Step 2 of the triangulation: every face cut into triangles from its
// leftmost vertex.
#include "quadedge.h"

using namespace qvgeom;

namespace {

// Cuts one face of more than three edges; the pieces still to cut are pushed.
// 0 when no memory is left.
int cutFace(triangulation *t, qeEdge *e, geomWorkStack *stack) {
  // b is the leftmost vertex: a convex corner, so a, b, c turn counter-clockwise.
  qeEdge *eb = geomTriLeftmostEdge(t, e);
  qeEdge *ea = lprev(eb);
  qeEdge *ec = lnext(eb);
  vec2 a = projected(t, org(ea)), b = projected(t, org(eb)), c = projected(t, org(ec));

  // Of the vertices inside the ear, the one deepest toward b sees b.
  qeEdge *winner = nullptr;
  double deepest = 0;
  for (qeEdge *ed = lprev(ea); ed != ec; ed = lprev(ed)) {
    vec2 d = projected(t, org(ed));
    if (!geomInTriangle2(&a, &b, &c, &d) || !cornerContains(t, ed, b)) continue;
    double depth = geomOrient2(&d, &c, &a);
    if (!winner || depth > deepest) {
      winner = ed;
      deepest = depth;
    }
  }

  if (winner) {
    qeEdge *diagonal = qeConnect(t, ea, winner, QE_INSERTED);  // b to d
    if (!diagonal) return 0;
    geomWorkStackPush(stack, diagonal);
    geomWorkStackPush(stack, sym(diagonal));
  } else {
    qeEdge *diagonal = qeConnect(t, eb, ea, QE_INSERTED);  // c to a: the ear on its left
    if (!diagonal) return 0;
    geomWorkStackPush(stack, sym(diagonal));
  }
  return 1;
}

}  // namespace

int geomTriClipEars(triangulation *t) {
  if (!t->start) return 1;
  geomWorkStack stack;
  geomWorkStackInit(&stack);
  if (!geomWorkStackPush(&stack, t->start)) return 0;
  int ok = 1;
  while (qeEdge *e = geomWorkStackPop(&stack)) {
    if (geomTriFaceEdgeCount(e) <= 3) continue;
    if (!cutFace(t, e, &stack)) {
      ok = 0;
      break;
    }
  }
  geomWorkStackFree(&stack);
  return ok;
}
