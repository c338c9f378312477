// Step 3 of the triangulation: inserted edges flipped toward a Delaunay
// triangulation; contour edges stay.
#include "quadedge.h"

using namespace qvgeom;

namespace {

void pushInserted(geomWorkStack *stack, qeEdge *e) {
  if (kindOf(e) != QE_LOOP) geomWorkStackPush(stack, e);
}

}  // namespace

int geomTriMakeDelaunay(triangulation *t) {
  if (!t->start) return 0;
  geomWorkStack stack;
  geomWorkStackInit(&stack);
  long edges = 0;
  for (qeRecord *r = t->edges; r; r = r->next) {
    ++edges;
    pushInserted(&stack, &r->e[0]);
  }
  // Bounded, so that rounding cannot make the flips cycle for ever.
  long budget = 4 * edges * edges;
  while (budget-- > 0) {
    qeEdge *e = geomWorkStackPop(&stack);
    if (!e) break;
    if (!edgeNeedsFlip(t, e)) continue;
    qeSwap(e);
    pushInserted(&stack, lnext(e));
    pushInserted(&stack, lprev(e));
    pushInserted(&stack, lnext(sym(e)));
    pushInserted(&stack, lprev(sym(e)));
  }
  geomWorkStackFree(&stack);
  return 1;
}
