// Resets of the surfaces' energy and mesh, and the display colours of the
// whole list: mesh operations whose changes the list's modules are told of.
#include "mesh.h"
#include "meshtree.h"
#include "qvcolor.h"
#include "surflist.h"
#include "surflistedit.h"
#include "vertex.h"

namespace {

// Clears the light from a surface's patches, either keeping the element tree or cutting it back to
// the roots, and marks display colours out of date across the whole list. Both surface resets
// report the change through surfListChanged before they touch the patches.
void resetTreeEnergy(solElement *node) {
  colorSetGray(&node->unshot, 0.0f);
  if (node->kind == ELEMENT_LEAF) {
    for (elementVertex *v : node->corners) vertexReset(v);
    return;
  }
  for (solElement *child : node->children)
    if (child) resetTreeEnergy(child);
}

}  // namespace

void surfResetEnergy(solSurface *surface, int keepRefinement) {
  if (!surface) return;
  surfListChanged(SURFLIST_MESH | SURFLIST_ENERGY);
  for (solPatch *p = surface->patches; p; p = p->next) {
    p->refinement = nullptr;
    p->unshot = 0.0f;
    // Dropping the refinement only resets the root here and frees no nodes; surfListResetEnergy
    // follows with meshNodesReset to release them in bulk.
    if (keepRefinement)
      resetTreeEnergy(p->root);
    else
      meshResetRoot(p->root);
  }
  surface->flags &= ~SURF_RESERVED;
}

void surfResetMesh(solSurface *surface) {
  if (!surface) return;
  surfListChanged(SURFLIST_ENERGY);
  // The vertices are registered and the refined ones released while the subtrees still exist,
  // because the loop below frees the elements that lead to them.
  meshRegisterVertices(surface);
  vertexRefsReleaseRefined();
  for (solPatch *p = surface->patches; p; p = p->next) {
    meshFreeSubtree(p->root);
    meshResetRoot(p->root);
    p->refinement = nullptr;
    p->unshot = 0.0f;
  }
  surface->flags &= ~SURF_RESERVED;
}

void surfListInvalidateColors(void) {
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    surfInvalidateColors(s, 0xFFFE, 0);
}

void surfListMarkColorsStale(void) {
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) s->flags |= SURF_COLORS_STALE;
}
