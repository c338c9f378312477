// Memory figures of the solution's mesh: what its pools hold now, and what
// they would hold refined down to an element size.
#include <cmath>

#include "mesh.h"
#include "refine.h"
#include "surflist_private.h"
#include "surflistedit.h"
#include "texorientstore.h"
#include "vertex.h"

using surflist::state;

// Adds up the bytes the mesh pools hold now, and forecasts the total for a mesh refined evenly to
// an element size. The forecast counts nodes and vertices patch by patch and leaves their cost in
// bytes to the pools' estimators.
int surfListMemSize(void) {
  return refineMemSize() + meshPoolsMemSize() + vertexPoolsMemSize() + vertexRefsMemSize() +
         (int)texOrientMemoryUsed();
}

double surfListMemEstimate(float elementSize) {
  double nodes = 0.0;
  double vertices[4] = {0, 0, 0, 0};
  for (solSurface *s = state.head; s; s = s->next) {
    int kind = ((s->flags & SURF_NORMALS) ? 1 : 0) | ((s->flags & SURF_UVS) ? 2 : 0);
    for (solPatch *p = s->patches; p; p = p->next) {
      int halvings = 0;
      // The limit of 30 ends the loop when elementSize is 0 or negative. An edge of 8 with size 1
      // takes 3 halvings.
      for (float edge = p->resolution * p->longestEdge; edge > elementSize && halvings < 30; edge *= 0.5f)
        halvings++;
      double levelNodes = 1.0;
      // Sums every level of the tree, not only the leaves: 3 halvings give 1 + 4 + 16 + 64 = 85
      // nodes.
      for (int k = 0; k <= halvings; k++, levelNodes *= 4.0) nodes += levelNodes;
      double side = std::ldexp(1.0, halvings) + 1.0;
      bool quad = p->root && p->root->corners[3];
      // Counts shared grid points once: 3 halvings give side 9, so 81 vertices for a quad and 45
      // for a triangle.
      vertices[kind] += quad ? side * side : side * (side + 1.0) / 2.0;
    }
  }
  return (double)refineMemSize() + meshPoolsEstimate(nodes) + vertexPoolsEstimate(vertices) +
         vertexRefsMemSize() + (double)texOrientMemoryUsed();
}
