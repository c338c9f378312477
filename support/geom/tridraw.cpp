// Debug drawing of a triangulation's edges.
#include <GL/gl.h>

#include "quadedge.h"

using namespace qvgeom;

void geomTriDrawEdges(const triangulation *t) {
  for (const qeRecord *r = t->edges; r; r = r->next) {
    if (r->kind == QE_LOOP)
      glColor4ub(255, 85, 85, 0);
    else
      glColor4ub(136, 255, 85, 0);
    // One record serves both directions of an edge: e[0] and e[2] run opposite ways, so their
    // origins are the edge's two ends.
    const triVertex *from = r->e[0].data.org, *to = r->e[2].data.org;
    glBegin(GL_LINE_STRIP);
    glVertex3f(from->p.x, from->p.y, from->p.z);
    glVertex3f(to->p.x, to->p.y, to->p.z);
    glEnd();
  }
}
