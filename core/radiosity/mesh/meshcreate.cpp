// Creation and destruction of surfaces, patches and element nodes, and
// their boxes.
#include <cstring>

#include "geomvec.h"
#include "mesh.h"
#include "meshtree.h"
#include "qvcolor.h"
#include "vertex.h"

namespace {

// Pool records arrive uninitialised, so the kind, all four corners, the child slots and unshot are
// written here. A null c4 is stored as it is: an empty corners[3] is how elementCornerCount tells
// a triangle from a quad.
void initLeaf(solElement *node, elementVertex *c1, elementVertex *c2, elementVertex *c3,
              elementVertex *c4) {
  node->kind = ELEMENT_LEAF;
  node->corners[0] = c1;
  node->corners[1] = c2;
  node->corners[2] = c3;
  node->corners[3] = c4;
  for (solElement *&child : node->children) child = nullptr;
  colorSetGray(&node->unshot, 0.0f);
}

bool distinctCorners(const elementVertex *c1, const elementVertex *c2, const elementVertex *c3,
                     const elementVertex *c4) {
  // Corners are compared by pointer, so two separate vertices at the same position still pass.
  if (!c1 || !c2 || !c3) return false;
  if (c1 == c2 || c1 == c3 || c2 == c3) return false;
  return !c4 || (c4 != c1 && c4 != c2 && c4 != c3);
}

bool registerVertex(elementVertex *v, int flag) {
  // A set reference marks a vertex as already registered, which keeps one shared by several
  // elements to a single entry. An empty slot counts as success.
  if (!v || v->reference) return true;
  vertexRef *ref = vertexRefAdd(v);
  if (!ref) return false;
  ref->flag = flag;
  v->reference = ref;
  return true;
}

bool registerBelow(solElement *node) {
  bool ok = true;
  if (node->kind == ELEMENT_LEAF) {
    // The call stands before && ok, so the walk goes on registering the remaining vertices after
    // one has failed.
    for (elementVertex *v : node->midEdge) ok = registerVertex(v, 0) && ok;
    return ok;
  }
  for (solElement *child : node->children) {
    if (!child) continue;
    // Each child's corners are taken here by its parent, so a leaf only has its mid-edge slots
    // left to add.
    for (elementVertex *v : child->corners) ok = registerVertex(v, 0) && ok;
    ok = registerBelow(child) && ok;
  }
  return ok;
}

}  // namespace

std::size_t meshTreePieces(const solSurface *surface, std::size_t wanted,
                           std::vector<meshPiece> &pieces) {
  // The vector may already hold pieces; those before first are neither cut nor counted towards
  // wanted.
  const std::size_t first = pieces.size();
  std::size_t inner = 0;
  for (const solPatch *p = surface->patches; p; p = p->next) {
    if (!p->root) continue;
    pieces.push_back({p->root, p->longestEdge * p->resolution, p->area});
    if (p->root->kind == ELEMENT_INNER) ++inner;
  }
  // A level at a time, each inner piece replaced by its children in place.
  std::vector<meshPiece> level;
  // Wanted is a threshold, not a limit: a full tree under one root grows 1, 4, 16, 64, 256, 1024
  // and stops there for wanted 1024, but 1023 inner pieces would still all be cut, giving up to
  // 4092. Eight rounds bound the depth when a few branches are much deeper than the rest.
  for (int round = 0; round < 8 && inner > 0 && pieces.size() - first < wanted; ++round) {
    level.assign(pieces.begin() + static_cast<std::ptrdiff_t>(first), pieces.end());
    pieces.resize(first);
    // Counted afresh each round, so the result covers only the pieces left in the list, not inner
    // nodes already replaced by their children.
    inner = 0;
    for (const meshPiece &piece : level) {
      if (piece.node->kind == ELEMENT_LEAF) {
        pieces.push_back(piece);
        continue;
      }
      for (solElement *child : piece.node->children) {
        if (!child) continue;
        // A root of size 8 and area 16 hands its children 4 and 4, and theirs 2 and 1; nothing is
        // measured from the vertices.
        pieces.push_back({child, piece.size * 0.5f, piece.area * 0.25f});
        if (child->kind == ELEMENT_INNER) ++inner;
      }
    }
  }
  return inner;
}

void meshFreeSubtree(solElement *node) {
  // A leaf returns before its child slots are read.
  if (!node || node->kind == ELEMENT_LEAF) return;
  for (solElement *child : node->children) {
    if (!child) continue;
    meshFreeSubtree(child);
    meshFreeNode(child);
  }
}

bool meshRegisterVertices(solSurface *surface) {
  bool ok = true;
  // Every patch's corners first, so that no corner is taken for a
  // refinement vertex when another patch's tree reaches it.
  for (solPatch *p = surface->patches; p; p = p->next)
    for (elementVertex *v : p->root->corners) ok = registerVertex(v, 1) && ok;
  // Corners registered above keep flag 1 here, because registerVertex passes over a vertex that
  // already has a reference.
  for (solPatch *p = surface->patches; p; p = p->next) ok = registerBelow(p->root) && ok;
  return ok;
}

int solSurfaceInit(solSurface *surface, const vec3 *normal, float offset, attr *a, layer *l) {
  if (!surface) return 0;
  // Clears every field not set below, the patch list and flags among them; without a normal it
  // stays zero.
  std::memset(surface, 0, sizeof *surface);
  if (normal) surface->normal = *normal;
  surface->offset = offset;
  surface->attr = a;
  surface->layer = l;
  return 1;
}

solSurface *surfCreate(const vec3 *normal, float offset, attr *a, layer *l) {
  solSurface *surface = meshNewSurface();
  if (surface) solSurfaceInit(surface, normal, offset, a, l);
  return surface;
}

solPatch *patchCreate(solSurface *surface, elementVertex *c1, elementVertex *c2,
                      elementVertex *c3, elementVertex *c4, float resolution) {
  if (!distinctCorners(c1, c2, c3, c4)) return nullptr;
  solPatch *patch = meshNewPatch();
  if (!patch) return nullptr;
  // Both records are in hand before the surface is touched, so a failure leaves its patch list
  // unchanged.
  solElement *root = meshNewRootNode();
  if (!root) {
    meshFreePatch(patch);
    return nullptr;
  }
  std::memset(patch, 0, sizeof *patch);
  patch->resolution = resolution;
  patch->root = root;
  if (surface) {
    // Patches created as A, B, C are therefore listed as C, B, A.
    patch->next = surface->patches;
    surface->patches = patch;
  }
  initLeaf(root, c1, c2, c3, c4);
  for (elementVertex *v : root->corners) {
    if (!v) continue;
    v->displayColor = 0;
    v->displayFlags = 0;
  }
  return patch;
}

void patchSetNeighbours(solPatch *patch, solPatch *n0, solPatch *n1, solPatch *n2,
                        solPatch *n3) {
  if (!patch) return;
  solPatch *given[4] = {n0, n1, n2, n3};
  // Only this patch's side of each link is written; patchCheckNeighbours later drops those that
  // are not returned.
  for (int i = 0; i < 4; ++i) patch->neighbours[i] = given[i] == patch ? nullptr : given[i];
}

solElement *nodeCreate(elementVertex *c1, elementVertex *c2, elementVertex *c3,
                       elementVertex *c4) {
  solElement *node = meshNewNode();
  if (node) initLeaf(node, c1, c2, c3, c4);
  return node;
}

void nodeSetLeaf(solElement *node, elementVertex *c1, elementVertex *c2, elementVertex *c3,
                 elementVertex *c4) {
  initLeaf(node, c1, c2, c3, c4);
}

void surfDestroy(solSurface *surface) {
  if (!surface) return;
  // The vertices are found by walking the trees, so they must be registered and released before
  // any node goes back to its pool.
  meshRegisterVertices(surface);
  vertexRefsReleaseAll();
  solPatch *next;
  for (solPatch *p = surface->patches; p; p = next) {
    // Read before the patch is released, since its record may not be used afterwards.
    next = p->next;
    meshFreeSubtree(p->root);
    meshFreeRootNode(p->root);
    meshFreePatch(p);
  }
  meshFreeSurface(surface);
}

void patchBounds(const solPatch *patch, box3 *box) {
  if (!patch || !box) return;
  elementVertex *const *c = patch->root->corners;
  if (c[3])
    geomBoxFrom4Points(box, &c[0]->position, &c[1]->position, &c[2]->position, &c[3]->position);
  else
    geomBoxFrom3Points(box, &c[0]->position, &c[1]->position, &c[2]->position);
  // The margin gives a flat patch some thickness: with a tolerance of 0.01, one lying in z = 0
  // gets a box from -0.01 to 0.01.
  float tolerance = geomGetDistanceTol();
  box->min = {box->min.x - tolerance, box->min.y - tolerance, box->min.z - tolerance};
  box->max = {box->max.x + tolerance, box->max.y + tolerance, box->max.z + tolerance};
}

void surfBounds(const solSurface *surface, box3 *box) {
  if (!surface || !box || !surface->patches) return;
  // The first patch overwrites the box, so whatever the caller had in it does not enter the union.
  patchBounds(surface->patches, box);
  for (const solPatch *p = surface->patches->next; p; p = p->next) {
    box3 patchBox;
    patchBounds(p, &patchBox);
    geomBoxUnion(box, box, &patchBox);
  }
}
