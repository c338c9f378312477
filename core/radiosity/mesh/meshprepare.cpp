// Geometric preparation of surfaces before shooting, the energy and mesh
// resets, and the invalidation of display colours.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <initializer_list>

#include "geomvec.h"
#include "geomtri.h"
#include "mesh.h"
#include "meshtree.h"
#include "qvcolor.h"
#include "vertex.h"
#include "workpool.h"

namespace {

void clearDisplay(elementVertex *v) {
  if (!v) return;
  v->displayColor = 0;
  v->displayFlags &= VERTEX_SOLUTION_FLAGS;
}

// The file reader stores no position for refinement vertices and marks
// them through their reference field; each is placed once, by the first
// node that reaches it.
void placeMarked(elementVertex *v, const elementVertex *a, const elementVertex *b) {
  if (!v || !v->reference) return;
  v->reference = nullptr;
  v->position = {(a->position.x + b->position.x) * 0.5f, (a->position.y + b->position.y) * 0.5f,
                 (a->position.z + b->position.z) * 0.5f};
}

// With displayClear the leaves' vertices are known to show nothing yet.
void prepareTree(solElement *node, bool displayClear) {
  if (node->kind == ELEMENT_LEAF) {
    if (displayClear) return;
    for (elementVertex *v : node->corners) clearDisplay(v);
    for (elementVertex *v : node->midEdge) clearDisplay(v);
    return;
  }
  int n = elementCornerCount(node);
  solElement *const *child = node->children;
  for (int i = 0; i < n; ++i)
    if (child[i])
      placeMarked(child[i]->corners[(i + 1) % n], node->corners[i], node->corners[(i + 1) % n]);
  // The centre where the split put it, at the mean of the four mid-edge
  // vertices: the midpoint of two of them differs in the last bit, and a
  // solution read back would not go on as it would have.
  if (n == 4 && child[0] && child[1] && child[2] && child[3]) {
    elementVertex *centre = child[2]->corners[0];
    if (centre && centre->reference) {
      centre->reference = nullptr;
      centre->position = vertexCentroidPosition(child[0]->corners[1], child[1]->corners[2],
                                                child[2]->corners[3], child[3]->corners[0]);
    }
  } else if (n == 4 && child[0] && child[2]) {
    placeMarked(child[2]->corners[0], child[2]->corners[3], child[0]->corners[1]);
  }
  colorSetGray(&node->unshot, 0.0f);
  for (int i = 0; i < 4; ++i) {
    if (!child[i]) continue;
    prepareTree(child[i], displayClear);
    colorAdd(&node->unshot, &node->unshot, &child[i]->unshot);
  }
}

void measurePatch(solPatch *patch) {
  elementVertex *const *c = patch->root->corners;
  if (c[3]) {
    patch->longestEdge =
        geomQuadLongestEdge(&c[0]->position, &c[1]->position, &c[2]->position, &c[3]->position);
    patch->area =
        geomQuadArea(&c[0]->position, &c[1]->position, &c[2]->position, &c[3]->position, nullptr);
  } else {
    patch->longestEdge = geomTriLongestEdge(&c[0]->position, &c[1]->position, &c[2]->position);
    patch->area = geomTriArea(&c[0]->position, &c[1]->position, &c[2]->position);
  }
}

uint16_t dominantAxis(const vec3 &n) {
  float x = std::fabs(n.x), y = std::fabs(n.y), z = std::fabs(n.z);
  if (x >= y && x >= z) return 0;
  return y >= z ? 1 : 2;
}

bool pointsBack(const solPatch *neighbour, const solPatch *patch) {
  // Every patch has three links; only the fourth asks for the neighbour's
  // root, which is often far from the patches in hand.
  for (int i = 0; i < 3; ++i)
    if (neighbour->neighbours[i] == patch) return true;
  return neighbour->neighbours[3] == patch && elementCornerCount(neighbour->root) == 4;
}

// Grows bounds by the patch's box as patchBounds and geomBoxUnion give them
// (the same comparisons in the same order), or starts them with it.
void growByPatch(box3 &bounds, const solPatch *patch, float tolerance, bool first) {
  elementVertex *const *c = patch->root->corners;
  const vec3 &p = c[0]->position, &q = c[1]->position, &r = c[2]->position;
  vec3 low, high;
  for (int axis = 0; axis < 3; ++axis) {
    const float a = (&p.x)[axis], b = (&q.x)[axis], e = (&r.x)[axis];
    float lo, hi;
    if (c[3]) {
      const float f = (&c[3]->position.x)[axis];
      lo = std::min(std::min(a, b), std::min(e, f));
      hi = std::max(std::max(a, b), std::max(e, f));
    } else {
      lo = std::min(std::min(a, b), e);
      hi = std::max(std::max(a, b), e);
    }
    (&low.x)[axis] = lo - tolerance;
    (&high.x)[axis] = hi + tolerance;
  }
  if (first) {
    bounds = {low, high};
    return;
  }
  for (int axis = 0; axis < 3; ++axis) {
    (&bounds.min.x)[axis] = std::min((&bounds.min.x)[axis], (&low.x)[axis]);
    (&bounds.max.x)[axis] = std::max((&bounds.max.x)[axis], (&high.x)[axis]);
  }
}

// Calls change (vertex) for every corner and mid-edge slot of the leaves.
template <typename Change>
void eachLeafSlot(solElement *node, const Change &change) {
  if (node->kind != ELEMENT_LEAF) {
    for (solElement *child : node->children)
      if (child) eachLeafSlot(child, change);
    return;
  }
  for (elementVertex *const *slots : {node->corners, node->midEdge})
    for (int i = 0; i < 4; ++i)
      if (elementVertex *v = slots[i]) change(v);
}

void invalidateTree(solElement *node, uint16_t mask, uint16_t toggle) {
  eachLeafSlot(node, [=](elementVertex *v) {
    v->displayFlags = static_cast<uint16_t>((v->displayFlags & mask) ^ toggle);
  });
}

// The same for subtrees walked side by side, which meet at shared vertices.
// Only for a change that gives the same however often it is made (toggle
// and mask share no bit): whichever thread comes first, the flags end as
// one change leaves them.
void invalidateTreeShared(solElement *node, uint16_t mask, uint16_t toggle) {
  eachLeafSlot(node, [=](elementVertex *v) {
    std::atomic_ref<uint16_t> flags(v->displayFlags);
    const uint16_t before = flags.load(std::memory_order_relaxed);
    const uint16_t after = static_cast<uint16_t>((before & mask) ^ toggle);
    if (after != before) flags.store(after, std::memory_order_relaxed);
  });
}

}  // namespace

void meshResetRoot(solElement *root) {
  meshNoteChange();
  for (elementVertex *v : root->corners) vertexReset(v);
  root->kind = ELEMENT_LEAF;
  for (solElement *&child : root->children) child = nullptr;
  colorSetGray(&root->unshot, 0.0f);
}

void surfPrepareGeometry(solSurface *surface) { surfPrepareGeometryBounds(surface, nullptr); }

void surfPrepareGeometryBounds(solSurface *surface, box3 *bounds) {
  if (!surface) return;
  // One pass: the neighbour check reads only links and corner counts, which
  // the rest of the preparation leaves alone.
  surfPreparation preparation;
  surfPrepareBegin(&preparation, surface);
  for (solPatch *p = surface->patches; p; p = p->next) {
    surfPreparePatch(&preparation, p);
    patchCheckNeighbours(p);
  }
  surfPrepareEnd(&preparation, bounds);
}

void surfPrepareBegin(surfPreparation *preparation, solSurface *surface) {
  *preparation = {};
  preparation->surface = surface;
  preparation->tolerance = geomGetDistanceTol();
}

void surfPreparePatch(surfPreparation *preparation, solPatch *patch) {
  measurePatch(patch);
  patch->refinement = nullptr;
  prepareTree(patch->root, preparation->displayClear != 0);
  patch->unshot = colorMagnitude(&patch->root->unshot);
  // A root corner still marked for placing could move after its patch's box
  // was taken; the boxes are then taken again at the end.
  for (const elementVertex *v : patch->root->corners)
    if (v && v->reference) preparation->cornerMarked = 1;
  growByPatch(preparation->bounds, patch, preparation->tolerance, preparation->patches == 0);
  ++preparation->patches;
}

void surfPrepareEnd(surfPreparation *preparation, box3 *bounds) {
  solSurface *surface = preparation->surface;
  if (bounds) {
    if (preparation->cornerMarked)
      surfBounds(surface, bounds);
    else if (preparation->patches > 0)
      *bounds = preparation->bounds;
  }
  surface->axis = dominantAxis(surface->normal);
}

void patchCheckNeighbours(solPatch *patch) {
  const int n = elementCornerCount(patch->root);
  for (int i = 0; i < n; ++i)
    if (patch->neighbours[i] && !pointsBack(patch->neighbours[i], patch))
      patch->neighbours[i] = nullptr;
}

void surfInvalidateVertexColors(solSurface *surface, uint16_t mask, uint16_t toggle) {
  if (!surface) return;
  // A toggle must be made once per slot that names the vertex: in order.
  if ((toggle & mask) != 0) {
    for (solPatch *p = surface->patches; p; p = p->next) invalidateTree(p->root, mask, toggle);
    return;
  }
  // Every lit receiver comes here after each shot; a large one is walked
  // on the threads.
  thread_local std::vector<meshPiece> scratch;
  std::vector<meshPiece> &pieces = scratch;  // the workers read this thread's
  pieces.clear();
  if (meshTreePieces(surface, MESH_PIECES_WANTED, pieces) >= MESH_PIECES_PARALLEL) {
    workPoolRunTasks(pieces.size(),
                     [&](std::size_t i) { invalidateTreeShared(pieces[i].node, mask, toggle); });
    return;
  }
  for (const meshPiece &piece : pieces) invalidateTree(piece.node, mask, toggle);
}

void nodeInvalidateVertexColorsShared(solElement *node, uint16_t mask, uint16_t toggle) {
  if (node) invalidateTreeShared(node, mask, toggle);
}

void surfInvalidateColors(solSurface *surface, uint16_t mask, uint16_t toggle) {
  if (!surface) return;
  surfInvalidateVertexColors(surface, mask, toggle);
  surface->flags |= SURF_COLORS_STALE;
}

float surfAveragePatchArea(const solSurface *surface) {
  if (!surface || !surface->patches) return 1.0f;
  float sum = 0.0f;
  int count = 0;
  for (const solPatch *p = surface->patches; p; p = p->next, ++count) sum += p->resolution;
  return sum / static_cast<float>(count);
}
