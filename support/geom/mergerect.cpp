// Step 4 of the triangulation: two triangles that form a rectangle become one face.
#include "geomtri.h"
#include "quadedge.h"

using namespace qvgeom;

int geomTriMergeRectangles(triangulation *t) {
  geomWorkStack stack;
  geomWorkStackInit(&stack);
  for (qeRecord *r = t->edges; r; r = r->next)
    if (r->kind != QE_LOOP) geomWorkStackPush(&stack, &r->e[0]);
  while (qeEdge *e = geomWorkStackPop(&stack)) {
    if (!isTriangle(e) || !isTriangle(sym(e))) continue;
    // Around the quadrilateral: dest(e), the apex left of e, org(e), the apex right of it.
    const vec3 &p0 = dest(e)->p, &p1 = dest(lnext(e))->p;
    const vec3 &p2 = org(e)->p, &p3 = dest(lnext(sym(e)))->p;
    if (geomQuadIsRectangle(&p0, &p1, &p2, &p3)) qeDeleteEdge(t, e);
  }
  geomWorkStackFree(&stack);
  return 1;
}
