// Debug drawing of a contour's loops.
#include <GL/gl.h>

#include "geomcontour.h"

void geomContourDraw(const contour *c) {
  if (c->state == CONTOUR_NEW || !c->loops) return;
  const contourLoop *loop = c->loops;
  do {
    if (const contourVertex *last = loop->last) {
      // A closed contour gets the edge from its last vertex back to the first, an open one does
      // not. Each loop, holes included, is drawn separately.
      glBegin(c->state == CONTOUR_CLOSED ? GL_LINE_LOOP : GL_LINE_STRIP);
      const contourVertex *v = last->next;
      do {
        glVertex3f(v->p.x, v->p.y, v->p.z);
        v = v->next;
      } while (v != last->next);
      glEnd();
    }
    loop = loop->next;
  } while (loop != c->loops);
}
