// The surface hierarchy: insertion, flattening and the stack of hierarchies.
#include "surftree.h"

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "geomvec.h"
#include "mesh.h"
#include "qvmessage.h"
#include "surflist.h"

namespace {

// Surfaces are inserted one at a time into a linked tree of build nodes, which is then copied into
// one array that can be walked without recursion. surfTreeAlloc comes first because it sizes the
// node pool; each insertion then asks findPlace for the cheapest spot and lets attach splice the
// leaf in. surfTreeBuild or surfTreeBuildDetached flattens the tree and frees the pool. The built
// array is held in base and also sits in slot 0 of the stack, so stack code frees only slots 1 and
// up.
struct BuildNode {
  box3 box;
  float area;
  float ownWeight;       // what the node adds to its parent's children weight
  float cost;            // area x children weight + children cost
  float childrenWeight;  // 2 for a leaf
  float childrenCost;    // 0 for a leaf
  BuildNode *nextSibling, *parent, *firstChild;
  solSurface *surface;   // null for an inner node
};

// surfTreeBuild passes through kBuilding, so a build that fails leaves surfTreeGet returning null.
enum State { kNone = 0, kBuilding = 1, kBuilt = 2 };

BuildNode *buildNodes;
int buildCapacity, buildCursor;
BuildNode *root;
// Null surfaces and surfaces without patches are counted too, so a positive count does not mean
// there is a root; the build functions test both.
int surfacesAdded;
State state = kNone;
surfTreeNode *base;
double baseBytes;
uint32_t baseGeneration = 1;  // moves whenever the base may change
bool firstTime = true;

surfTreeNode **stack;
int stackCapacity;
// -1 means no stack, 0 only the base, and higher values count the pushed hierarchies.
int top = -1;

float area(const box3 &b) { return geomBoxSurfaceArea(&b); }

struct Placement {
  BuildNode *node = nullptr;
  int mode = 0;  // 0: new parent of node and N; 1: one more child of node
};

// Searches x's subtree for a spot that costs less than best. On success it returns true with best
// lowered and place set; otherwise both stay as they were, so a caller can go on comparing with
// them.
bool findPlace(BuildNode *x, const BuildNode *n, float &best, Placement &place) {
  box3 u;
  geomBoxUnion(&u, &x->box, &n->box);
  float unionArea = area(u);
  bool grown = u.min.x != x->box.min.x || u.min.y != x->box.min.y || u.min.z != x->box.min.z ||
               u.max.x != x->box.max.x || u.max.y != x->box.max.y || u.max.z != x->box.max.z;
  bool found = false;
  // The cost of a new parent over x and n. With a union area of 10 and a leaf n of area 6 (cost
  // 12), it is (1 + 1) x 10 + 12 = 32.
  float asParent = (x->ownWeight + n->ownWeight) * unionArea + n->cost;
  if (asParent < best) {
    best = asParent;
    place = {x, 0};
    found = true;
  }
  if (!x->firstChild) return found;
  // Any place below x makes x's box grow, so this share is paid whichever child is chosen.
  // Comparing the bounds exactly keeps it at zero when n already fits, free of rounding in the
  // areas.
  float increase = grown ? (unionArea - x->area) * x->childrenWeight : 0.0f;
  // If the growth alone uses up the budget, nothing below x can win and the subtree is skipped.
  if (best <= increase) return found;
  float asChild = x->area * n->ownWeight + n->cost + increase;
  if (asChild < best) {
    best = asChild;
    place = {x, 1};
    found = true;
  }
  for (BuildNode *child = x->firstChild; child; child = child->nextSibling) {
    // A child may spend only what the growth leaves. With best 50 and increase 12 it gets 38; if
    // it finds 30, best becomes 42.
    float budget = best - increase;
    if (findPlace(child, n, budget, place)) {
      best = budget + increase;
      found = true;
    }
  }
  return found;
}

// Adds n under b, then carries the new boxes and costs up to the root. When b needs a new parent,
// its contents move to a fresh node and b itself becomes that parent, so root and the sibling
// links that point at b stay valid.
void attach(BuildNode *b, int mode, BuildNode *n) {
  float oldCost = b->cost;
  if (mode == 0 || !b->firstChild) {
    BuildNode *copy = &buildNodes[buildCursor++];
    *copy = *b;
    copy->parent = b;
    copy->nextSibling = nullptr;
    // The moved children must name the copy as their parent, because later cost updates climb
    // through these links.
    for (BuildNode *c = copy->firstChild; c; c = c->nextSibling) c->parent = copy;
    b->surface = nullptr;
    b->childrenWeight = copy->ownWeight;
    b->childrenCost = copy->cost;
    b->firstChild = copy;
  }
  b->childrenWeight += n->ownWeight;
  b->childrenCost += n->cost;
  n->nextSibling = b->firstChild;
  n->parent = b;
  b->firstChild = n;
  if (geomBoxExtend(&b->box, &n->box)) b->area = area(b->box);
  b->cost = b->area * b->childrenWeight + b->childrenCost;
  // Two leaves of area 6 with a union of 10 give 10 x 2 + 24 = 44 against 12 before, a rise of 32,
  // the figure findPlace worked out.
  float delta = b->cost - oldCost;
  for (BuildNode *child = b, *p = b->parent; p; child = p, p = p->parent) {
    if (!geomBoxExtend(&p->box, &child->box)) {
      // The boxes above stay as they are: only the costs move.
      for (; p; p = p->parent) {
        p->childrenCost += delta;
        p->cost += delta;
      }
      return;
    }
    float before = p->cost;
    p->area = area(p->box);
    p->childrenCost += delta;
    p->cost = p->area * p->childrenWeight + p->childrenCost;
    // An ancestor whose box grew rises by more than its child did, so the amount passed up is
    // measured again at each level.
    delta = p->cost - before;
  }
}

// The array is sized from this count, and flatten does no bounds check of its own.
int countNodes(const BuildNode *b) {
  int n = 1;
  for (const BuildNode *c = b->firstChild; c; c = c->nextSibling) n += countNodes(c);
  return n;
}

// Writes the subtree depth first from at and returns the slot after it, which is also the node's
// skip. A root with two leaves takes slots 0 to 2 with skips 3, 2 and 3. Without link, the
// surfaces keep their entries into the base.
surfTreeNode *flatten(const BuildNode *b, surfTreeNode *at, bool link) {
  surfTreeNode *node = at++;
  node->box = b->box;
  node->surface = b->surface;
  if (link && b->surface) b->surface->hierarchyEntry = node;
  for (const BuildNode *c = b->firstChild; c; c = c->nextSibling) at = flatten(c, at, link);
  node->skip = at;
  return at;
}

void freeBuildNodes() {
  std::free(buildNodes);
  buildNodes = nullptr;
  buildCapacity = buildCursor = 0;
  root = nullptr;
}

void freeBase() {
  ++baseGeneration;
  std::free(base);
  base = nullptr;
  baseBytes = 0;
}

// Stops above slot 0, whose array is not the stack's to free.
void freePushed() {
  for (; top >= 1; --top) std::free(stack[top]);
}

// Surfaces hold no link into pushed arrays, so the whole array is scanned.
void clearSurface(surfTreeNode *nodes, const solSurface *surface) {
  if (!nodes) return;
  for (surfTreeNode *node = nodes, *end = nodes->skip; node < end; ++node)
    if (node->surface == surface) node->surface = nullptr;
}

// A rebuild replaces the base: surfaces of the list left out of the new one
// (their layer is hidden now) must not keep links into the old.
void unlinkFromBase() {
  if (!base) return;
  const surfTreeNode *end = base->skip;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    if (s->hierarchyEntry >= base && s->hierarchyEntry < end) s->hierarchyEntry = nullptr;
}

}  // namespace

void surfTreeBegin(void) {
  if (firstTime) {
    firstTime = false;
    state = kNone;
    return;
  }
  surfTreeEnd();
}

void surfTreeEnd(void) {
  freeBuildNodes();
  surfacesAdded = 0;
  freeBase();
  surfTreeStackFree();
  state = kNone;
}

int surfTreeAlloc(int n) {
  freeBuildNodes();
  surfacesAdded = 0;
  if (n <= 0) return 1;
  // The first surface takes one node and each later one at most two, so three need 5 of the 6
  // allotted. The limit keeps 2 * n within an int.
  if (n > INT_MAX / 2 ||
      !(buildNodes = static_cast<BuildNode *>(std::calloc(2 * static_cast<size_t>(n), sizeof(BuildNode))))) {
    messageSetLastError("qvmsg", 12852, n);
    return 0;
  }
  buildCapacity = 2 * n;
  return 1;
}

int surfTreeAddSurface(solSurface *surface) {
  box3 box;
  // The box stays unset for a null surface or one without patches; the callee returns before
  // reading it in both cases.
  if (surface && surface->patches) surfBounds(surface, &box);
  return surfTreeAddSurfaceBounds(surface, &box);
}

int surfTreeAddSurfaceBounds(solSurface *surface, const box3 *bounds) {
  ++surfacesAdded;
  if (!surface) return 1;
  // A leaf, and the copy of the node it joins.
  if (buildCursor + (root ? 2 : 1) > buildCapacity) {
    messageSetLastError("qvmsg", 12852, surfacesAdded);
    return 0;
  }
  if (!surface->patches) return 1;  // nothing to hit
  const box3 box = *bounds;
  BuildNode *n = &buildNodes[buildCursor++];
  *n = BuildNode{};
  n->box = box;
  n->area = area(box);
  n->ownWeight = 1.0f;
  n->cost = 2 * n->area;
  n->childrenWeight = 2.0f;
  n->surface = surface;
  if (!root) {
    root = n;
    return 1;
  }
  float best = FLT_MAX;
  Placement place;
  // An infinite or NaN cost never compares below FLT_MAX, so a surface with such bounds finds no
  // place.
  if (!findPlace(root, n, best, place)) {
    std::fputs(messageFormat("qvmsg", 12817), stderr);
    std::fputc('\n', stderr);
    return 0;
  }
  attach(place.node, place.mode, n);
  return 1;
}

int surfTreeBuild(void) {
  state = kBuilding;
  // Has to run before freeBase, since links are recognised by lying inside the old array.
  unlinkFromBase();
  if (surfacesAdded > 0 && root) {
    freeBase();
    int count = countNodes(root);
    surfTreeNode *nodes =
        static_cast<surfTreeNode *>(std::malloc(static_cast<size_t>(count) * sizeof(surfTreeNode)));
    if (!nodes) {
      messageSetLastError("qvmsg", 12852, surfacesAdded);
      return 0;
    }
    flatten(root, nodes, true);
    freeBuildNodes();
    base = nodes;
    baseBytes = static_cast<double>(count) * sizeof(surfTreeNode);
  } else {
    // An empty solution: no stale hierarchy over surfaces that are gone.
    freeBase();
    freeBuildNodes();
  }
  // This also frees the pushed hierarchies and moves the generation again, so one build can
  // advance it more than once; compare it only for equality.
  if (!surfTreeSetBase(base)) return 0;
  state = kBuilt;
  return 1;
}

int surfTreeIsBuilt(void) { return state == kBuilt; }

surfTreeNode *surfTreeGet(void) { return state == kBuilt ? base : nullptr; }

uint32_t surfTreeGeneration(void) { return baseGeneration; }

double surfTreeMemSize(void) { return base ? baseBytes : 0.0; }

void surfTreeRemoveSurface(solSurface *surface) {
  if (!surface) return;
  if (state == kBuilt && surface->hierarchyEntry) {
    surface->hierarchyEntry->surface = nullptr;
    surface->hierarchyEntry = nullptr;
  }
  for (int i = 1; i <= top; ++i) clearSurface(stack[i], surface);
}

surfTreeNode *surfTreeBuildDetached(void) {
  if (surfacesAdded <= 0 || !root) return nullptr;
  int count = countNodes(root);
  surfTreeNode *nodes =
      static_cast<surfTreeNode *>(std::malloc(static_cast<size_t>(count) * sizeof(surfTreeNode)));
  if (!nodes) {
    freeBuildNodes();
    messageSetLastError("qvmsg", 12852, surfacesAdded);
    return nullptr;
  }
  flatten(root, nodes, false);
  freeBuildNodes();
  return nodes;
}

void memFree(void *block) { std::free(block); }

int surfTreeSetBase(surfTreeNode *array) {
  if (stackCapacity == 0) {
    stack = static_cast<surfTreeNode **>(std::calloc(10, sizeof *stack));
    if (!stack) {
      messageSetLastError("qvmsg", 12853);
      return 0;
    }
    stackCapacity = 10;
  } else {
    freePushed();
  }
  top = 0;
  stack[0] = array;
  ++baseGeneration;
  return 1;
}

int surfTreePush(surfTreeNode *array) {
  if (top + 1 >= stackCapacity) {
    // The result goes to a separate pointer so that the old stack survives a failed realloc.
    void *grown = std::realloc(stack, (stackCapacity + 10) * sizeof *stack);
    if (!grown) {
      messageSetLastError("qvmsg", 12853);
      return 0;
    }
    stack = static_cast<surfTreeNode **>(grown);
    stackCapacity += 10;
  }
  stack[++top] = array;
  return 1;
}

int surfTreePop(void) {
  if (top < 1) return 0;
  std::free(stack[top--]);
  return 1;
}

surfTreeNode *surfTreeTop(void) { return top < 0 ? nullptr : stack[top]; }

int surfTreeTopIndex(void) { return top; }

void surfTreeStackFree(void) {
  freePushed();
  std::free(stack);
  stack = nullptr;
  stackCapacity = 0;
  top = -1;
}
