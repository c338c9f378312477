// Occluder trees: leaves from the patches' records, the hierarchy by
// cost-driven insertion, and the flattened array the queries walk.
#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "occlinternal.h"
#include "occltree.h"
#include "qvmessage.h"
#include "workpool.h"

namespace {

constexpr float kLeafMargin = 1e-5f;

float boxArea(const float *b) {
  float dx = b[1] - b[0], dy = b[3] - b[2], dz = b[5] - b[4];
  return 2 * (dx * dy + dy * dz + dz * dx);
}

void boxGrow(float *b, const float *other) {
  for (int axis = 0; axis < 3; ++axis) {
    b[2 * axis] = std::min(b[2 * axis], other[2 * axis]);
    b[2 * axis + 1] = std::max(b[2 * axis + 1], other[2 * axis + 1]);
  }
}

// A NaN area (a leaf of infinite extent) sorts last instead of breaking the order.
float sortKey(const occlBuildBox &b) { return b.area == b.area ? b.area : -FLT_MAX; }

float totalCost(const occlBuildBox *b) { return b->area * b->weight + b->subtreeCost; }

bool reserveBoxes(occluderTree *tree, int wanted) {
  if (wanted <= tree->capacity) return true;
  void *grown = std::realloc(tree->boxes, static_cast<size_t>(wanted) * sizeof(occlBuildBox));
  if (!grown) return false;
  tree->boxes = static_cast<occlBuildBox *>(grown);
  tree->size += (wanted - tree->capacity) * static_cast<int32_t>(sizeof(occlBuildBox));
  tree->capacity = wanted;
  return true;
}

// Room for `wanted` boxes, doubling as single additions would.
bool growBoxes(occluderTree *tree, int wanted) {
  int capacity = tree->capacity;
  while (capacity < wanted) {
    if (capacity > INT_MAX / 2) return false;
    capacity = capacity > 0 ? 2 * capacity : 16;
  }
  return reserveBoxes(tree, capacity);
}

// The leaf of a patch: its corners' box, widened by the margin.
void makeLeaf(const solPatch *patch, occlBuildBox *leaf) {
  const solElement *root = patch->root;
  std::memset(leaf, 0, sizeof *leaf);
  for (int axis = 0; axis < 3; ++axis) {
    leaf->box[2 * axis] = FLT_MAX;
    leaf->box[2 * axis + 1] = -FLT_MAX;
  }
  for (int i = 0; i < 4 && root->corners[i]; ++i) {
    const float *p = &root->corners[i]->position.x;
    for (int axis = 0; axis < 3; ++axis) {
      leaf->box[2 * axis] = std::min(leaf->box[2 * axis], p[axis]);
      leaf->box[2 * axis + 1] = std::max(leaf->box[2 * axis + 1], p[axis]);
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    leaf->box[2 * axis] -= kLeafMargin;
    leaf->box[2 * axis + 1] += kLeafMargin;
  }
  leaf->element = patch->intersection;
  leaf->weight = 2.0f;
  leaf->area = boxArea(leaf->box);
}

// The bounds grow by each leaf with a further margin.
void growBounds(float *bounds, const float *leaf) {
  for (int axis = 0; axis < 3; ++axis) {
    bounds[2 * axis] = std::min(bounds[2 * axis], leaf[2 * axis] - kLeafMargin);
    bounds[2 * axis + 1] = std::max(bounds[2 * axis + 1], leaf[2 * axis + 1] + kLeafMargin);
  }
}

// Patches per run of the parallel leaf making.
constexpr size_t kLeafRun = 4096;

// Where N costs least: as a new parent of X and N (mode 0), or as one more
// child of an inner X (mode 1). A subtree is not searched when the growth
// of X alone already costs the budget.
struct Placement {
  occlBuildBox *box = nullptr;
  int mode = 0;
};

float unionAreaOf(const occlBuildBox *x, const occlBuildBox *n) {
  float u[6];
  std::memcpy(u, x->box, sizeof u);
  boxGrow(u, n->box);
  return boxArea(u);
}

bool findPlace(occlBuildBox *x, const occlBuildBox *n, float nCost, float &best,
               Placement &place) {
  float unionArea = unionAreaOf(x, n);
  bool found = false;
  float asParent = nCost + 2 * unionArea;
  if (asParent < best) {
    best = asParent;
    place = {x, 0};
    found = true;
  }
  if (!x->firstChild) return found;
  float increase = (unionArea - x->area) * x->weight;
  if (best <= increase) return found;
  float asChild = nCost + unionArea + increase;
  if (asChild < best) {
    best = asChild;
    place = {x, 1};
    found = true;
  }
  for (occlBuildBox *child = x->firstChild; child; child = child->nextSibling) {
    float budget = best - increase;
    if (!child->firstChild) {
      // A leaf, as most children are: only a new parent of it and N, here.
      float childAsParent = nCost + 2 * unionAreaOf(child, n);
      if (childAsParent < budget) {
        best = childAsParent + increase;
        place = {child, 0};
        found = true;
      }
      continue;
    }
    if (findPlace(child, n, nCost, budget, place)) {
      best = budget + increase;
      found = true;
    }
  }
  return found;
}

// Links N in where it costs least; false when it fits nowhere (a cost that
// is not a number), and N is left out.
bool insert(occluderTree *tree, occlBuildBox *n) {
  float nCost = totalCost(n);
  float best = FLT_MAX;
  Placement place;
  if (!findPlace(tree->root, n, nCost, best, place)) return false;
  occlBuildBox *b = place.box;
  float oldCost = totalCost(b);
  if (place.mode == 0) {
    occlBuildBox *copy = &tree->boxes[tree->used++];
    *copy = *b;
    copy->nextSibling = nullptr;
    copy->parent = b;
    for (occlBuildBox *c = copy->firstChild; c; c = c->nextSibling) c->parent = copy;
    b->firstChild = copy;
    b->element = nullptr;
    b->weight = 1.0f;
    b->subtreeCost = totalCost(copy);
  }
  b->weight += 1.0f;
  b->subtreeCost += nCost;
  n->nextSibling = b->firstChild;
  n->parent = b;
  b->firstChild = n;
  boxGrow(b->box, n->box);
  b->area = boxArea(b->box);
  float delta = totalCost(b) - oldCost;
  for (occlBuildBox *child = b, *p = b->parent; p; child = p, p = p->parent) {
    float before = totalCost(p);
    boxGrow(p->box, child->box);
    p->area = boxArea(p->box);
    p->subtreeCost += delta;
    delta = totalCost(p) - before;
  }
  return true;
}

// Touches each page of a new array on the shooting threads, so that the
// serial work that fills it later does not stop for the kernel at each.
void firstTouch(void *array, size_t bytes) {
  constexpr size_t kPage = 4096, kRun = 64 * kPage;
  char *start = static_cast<char *>(array);
  workPoolRunTasks((bytes + kRun - 1) / kRun, [&](size_t run) {
    for (size_t at = run * kRun; at < std::min(bytes, (run + 1) * kRun); at += kPage) start[at] = 0;
  });
}

occlNode *flatten(const occlBuildBox *b, occlNode *at) {
  occlNode *node = at++;
  std::memcpy(node->box, b->box, sizeof node->box);
  node->element = b->element;
  for (const occlBuildBox *c = b->firstChild; c; c = c->nextSibling) at = flatten(c, at);
  node->skip = at;
  return at;
}

void dropBuild(occluderTree *tree) {
  std::free(tree->boxes);
  tree->boxes = nullptr;
  tree->root = nullptr;
  tree->used = tree->capacity = 0;
}

}  // namespace

occluderTree *occlTreeCreate(int n) {
  if (n < 0) n = 0;
  occlEnsureElements();  // the leaves are the patches' records
  occluderTree *tree = static_cast<occluderTree *>(std::calloc(1, sizeof(occluderTree)));
  if (!tree) {
    messageSetLastError("qvmsg", 12851, n);
    return nullptr;
  }
  tree->size = static_cast<int32_t>(sizeof(occlBuildBox));
  for (int axis = 0; axis < 3; ++axis) {
    tree->bounds[2 * axis] = FLT_MAX;
    tree->bounds[2 * axis + 1] = -FLT_MAX;
  }
  if (n > 0 && (n > INT_MAX / 2 || !reserveBoxes(tree, 2 * n))) {
    std::free(tree);
    messageSetLastError("qvmsg", 12851, n);
    return nullptr;
  }
  return tree;
}

int occlTreeAdd(occluderTree *tree, solPatch *patch) {
  if (!tree || !patch || !patch->intersection) return 1;
  if (tree->used == tree->capacity && !growBoxes(tree, tree->used + 1)) {
    messageSetLastError("qvmsg", 12851, tree->count + 1);
    return 0;
  }
  occlBuildBox *leaf = &tree->boxes[tree->used++];
  makeLeaf(patch, leaf);
  growBounds(tree->bounds, leaf->box);
  ++tree->count;
  return 1;
}

int occlTreeAddPatches(occluderTree *tree, solPatch *const *patches, size_t count) {
  if (!tree) return 1;
  // Runs of patches make their leaves on the shooting threads, each run's
  // leaves after those of the runs before it: the boxes come out as one
  // thread adding the patches in order would leave them.
  const size_t runs = (count + kLeafRun - 1) / kLeafRun;
  std::vector<size_t> firstLeaf;
  std::vector<std::array<float, 6>> runBounds;
  try {
    firstLeaf.assign(runs + 1, 0);
    runBounds.resize(runs);
  } catch (const std::bad_alloc &) {
    messageSetLastError("qvmsg", 12851, tree->count + 1);
    return 0;
  }
  auto runEnd = [&](size_t run) { return std::min(count, (run + 1) * kLeafRun); };
  workPoolRunTasks(runs, [&](size_t run) {
    size_t leaves = 0;
    for (size_t i = run * kLeafRun; i < runEnd(run); ++i) leaves += patches[i] && patches[i]->intersection;
    firstLeaf[run + 1] = leaves;
  });
  for (size_t run = 0; run < runs; ++run) firstLeaf[run + 1] += firstLeaf[run];
  const size_t added = firstLeaf[runs];
  if (added == 0) return 1;
  if (added > static_cast<size_t>(INT_MAX - tree->used) ||
      !growBoxes(tree, tree->used + static_cast<int>(added))) {
    messageSetLastError("qvmsg", 12851, tree->count + 1);
    return 0;
  }
  occlBuildBox *boxes = tree->boxes + tree->used;
  workPoolRunTasks(runs, [&](size_t run) {
    std::array<float, 6> &bounds = runBounds[run];
    for (int axis = 0; axis < 3; ++axis) bounds[2 * axis] = FLT_MAX, bounds[2 * axis + 1] = -FLT_MAX;
    occlBuildBox *leaf = boxes + firstLeaf[run];
    for (size_t i = run * kLeafRun; i < runEnd(run); ++i) {
      if (!patches[i] || !patches[i]->intersection) continue;
      makeLeaf(patches[i], leaf);
      growBounds(bounds.data(), leaf->box);
      ++leaf;
    }
  });
  // The bounds are minima and maxima of numbers (never NaN, never -0): the
  // same in any order.
  for (const std::array<float, 6> &bounds : runBounds)
    for (int axis = 0; axis < 3; ++axis) {
      tree->bounds[2 * axis] = std::min(tree->bounds[2 * axis], bounds[2 * axis]);
      tree->bounds[2 * axis + 1] = std::max(tree->bounds[2 * axis + 1], bounds[2 * axis + 1]);
    }
  tree->used += static_cast<int>(added);
  tree->count += static_cast<int>(added);
  return 1;
}

int occlTreeBuild(occluderTree *tree) {
  if (!tree || tree->used == 0) return 1;
  std::free(tree->nodes);
  tree->nodes = nullptr;
  int leaves = tree->used;
  // Inner boxes are made as leaves are linked; room for all of them first,
  // so that no linked box moves.
  if (leaves > INT_MAX / 2 || !reserveBoxes(tree, 2 * leaves)) {
    dropBuild(tree);
    messageSetLastError("qvmsg", 12851, leaves);
    return 0;
  }
  // Large occluders first, so that they settle near the root.
  std::sort(tree->boxes, tree->boxes + leaves, [](const occlBuildBox &a, const occlBuildBox &b) {
    return sortKey(a) > sortKey(b);
  });
  tree->root = &tree->boxes[0];
  std::memcpy(tree->root->box, tree->bounds, sizeof tree->bounds);
  tree->root->area = boxArea(tree->root->box);
  // The inner boxes to come are written one by one as leaves are linked.
  firstTouch(tree->boxes + leaves, static_cast<size_t>(leaves) * sizeof(occlBuildBox));
  int nodeCount = 1;
  for (int i = 1; i < leaves; ++i) {
    const int before = tree->used;
    if (insert(tree, &tree->boxes[i])) nodeCount += 1 + (tree->used - before);
  }
  tree->nodes = static_cast<occlNode *>(std::malloc(static_cast<size_t>(nodeCount) * sizeof(occlNode)));
  if (!tree->nodes) {
    dropBuild(tree);
    messageSetLastError("qvmsg", 12851, leaves);
    return 0;
  }
  firstTouch(tree->nodes, static_cast<size_t>(nodeCount) * sizeof(occlNode));
  flatten(tree->root, tree->nodes);
  dropBuild(tree);
  tree->size = static_cast<int32_t>(nodeCount * sizeof(occlNode) + sizeof(occlBuildBox));
  return 1;
}

void occlTreeFree(occluderTree *tree) {
  if (!tree) return;
  std::free(tree->boxes);
  std::free(tree->nodes);
  std::free(tree);
}
