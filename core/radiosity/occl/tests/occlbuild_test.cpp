// The occluder tree's build against a plain reference: the same leaves,
// inserted by the same cost rule, must flatten to the same node array bit
// for bit, whatever the boxes (ties, flat, huge, of infinite extent).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "occl_fixtures.h"
#include "workpool.h"

namespace {

// ---- The reference: boxes linked by pointers, each step written out ----

struct RefBox {
  float box[6];
  RefBox *firstChild = nullptr, *nextSibling = nullptr, *parent = nullptr;
  const rayElement *element = nullptr;
  float weight = 2.0f, subtreeCost = 0, area = 0;
};

float refArea(const float *b) {
  float dx = b[1] - b[0], dy = b[3] - b[2], dz = b[5] - b[4];
  return 2 * (dx * dy + dy * dz + dz * dx);
}

void refGrow(float *b, const float *other) {
  for (int axis = 0; axis < 3; ++axis) {
    b[2 * axis] = std::min(b[2 * axis], other[2 * axis]);
    b[2 * axis + 1] = std::max(b[2 * axis + 1], other[2 * axis + 1]);
  }
}

float refTotal(const RefBox *b) { return b->area * b->weight + b->subtreeCost; }

bool refFind(RefBox *x, const RefBox *n, float nCost, float &best, RefBox *&place, int &mode) {
  float u[6];
  std::memcpy(u, x->box, sizeof u);
  refGrow(u, n->box);
  float unionArea = refArea(u);
  bool found = false;
  if (nCost + 2 * unionArea < best) {
    best = nCost + 2 * unionArea;
    place = x, mode = 0, found = true;
  }
  if (!x->firstChild) return found;
  float increase = (unionArea - x->area) * x->weight;
  if (best <= increase) return found;
  if (nCost + unionArea + increase < best) {
    best = nCost + unionArea + increase;
    place = x, mode = 1, found = true;
  }
  for (RefBox *child = x->firstChild; child; child = child->nextSibling) {
    float budget = best - increase;
    if (refFind(child, n, nCost, budget, place, mode)) {
      best = budget + increase;
      found = true;
    }
  }
  return found;
}

void refInsert(RefBox *root, RefBox *n, std::vector<RefBox> &pool) {
  float nCost = refTotal(n), best = FLT_MAX;
  RefBox *b = nullptr;
  int mode = 0;
  if (!refFind(root, n, nCost, best, b, mode)) return;
  float oldCost = refTotal(b);
  if (mode == 0) {
    RefBox *copy = &pool.emplace_back(*b);  // reserved: nothing moves
    copy->nextSibling = nullptr;
    copy->parent = b;
    for (RefBox *c = copy->firstChild; c; c = c->nextSibling) c->parent = copy;
    b->firstChild = copy;
    b->element = nullptr;
    b->weight = 1.0f;
    b->subtreeCost = refTotal(copy);
  }
  b->weight += 1.0f;
  b->subtreeCost += nCost;
  n->nextSibling = b->firstChild;
  n->parent = b;
  b->firstChild = n;
  refGrow(b->box, n->box);
  b->area = refArea(b->box);
  float delta = refTotal(b) - oldCost;
  for (RefBox *child = b, *p = b->parent; p; child = p, p = p->parent) {
    float before = refTotal(p);
    refGrow(p->box, child->box);
    p->area = refArea(p->box);
    p->subtreeCost += delta;
    delta = refTotal(p) - before;
  }
}

// A flattened node with its skip as an index, comparable across arrays.
struct FlatNode {
  float box[6];
  const rayElement *element;
  long skip;
};

void refFlatten(const RefBox *b, std::vector<FlatNode> &out) {
  size_t at = out.size();
  FlatNode node{};
  std::memcpy(node.box, b->box, sizeof node.box);
  node.element = b->element;
  out.push_back(node);
  for (const RefBox *c = b->firstChild; c; c = c->nextSibling) refFlatten(c, out);
  out[at].skip = static_cast<long>(out.size());
}

// The tree over the patches' leaves, in the order given.
std::vector<FlatNode> referenceTree(const std::vector<const solPatch *> &patches) {
  std::vector<RefBox> pool;
  pool.reserve(2 * patches.size() + 1);
  float bounds[6] = {FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};
  for (const solPatch *p : patches) {
    if (!p->intersection) continue;
    RefBox &leaf = pool.emplace_back();
    for (int axis = 0; axis < 3; ++axis) leaf.box[2 * axis] = FLT_MAX, leaf.box[2 * axis + 1] = -FLT_MAX;
    for (int i = 0; i < 4 && p->root->corners[i]; ++i) {
      const float *q = &p->root->corners[i]->position.x;
      for (int axis = 0; axis < 3; ++axis) {
        leaf.box[2 * axis] = std::min(leaf.box[2 * axis], q[axis]);
        leaf.box[2 * axis + 1] = std::max(leaf.box[2 * axis + 1], q[axis]);
      }
    }
    for (int axis = 0; axis < 3; ++axis) {
      leaf.box[2 * axis] -= 1e-5f;
      leaf.box[2 * axis + 1] += 1e-5f;
      bounds[2 * axis] = std::min(bounds[2 * axis], leaf.box[2 * axis] - 1e-5f);
      bounds[2 * axis + 1] = std::max(bounds[2 * axis + 1], leaf.box[2 * axis + 1] + 1e-5f);
    }
    leaf.element = p->intersection;
    leaf.area = refArea(leaf.box);
  }
  std::vector<FlatNode> flat;
  if (pool.empty()) return flat;
  auto key = [](const RefBox &b) { return b.area == b.area ? b.area : -FLT_MAX; };
  std::sort(pool.begin(), pool.end(), [&](const RefBox &a, const RefBox &b) { return key(a) > key(b); });
  size_t leaves = pool.size();
  RefBox *root = &pool[0];
  std::memcpy(root->box, bounds, sizeof bounds);
  root->area = refArea(root->box);
  for (size_t i = 1; i < leaves; ++i) refInsert(root, &pool[i], pool);
  refFlatten(root, flat);
  return flat;
}

std::vector<FlatNode> flatOf(const occluderTree *tree) {
  std::vector<FlatNode> flat;
  if (!tree || !tree->nodes) return flat;
  for (const occlNode *n = tree->nodes; n < tree->nodes->skip; ++n) {
    FlatNode node{};
    std::memcpy(node.box, n->box, sizeof node.box);
    node.element = n->element;
    node.skip = n->skip - tree->nodes;
    flat.push_back(node);
  }
  return flat;
}

// Bit for bit (NaN boxes compare by their bits too); the first difference named.
void expectSameTree(const std::vector<FlatNode> &expected, const std::vector<FlatNode> &found,
                    const std::string &name) {
  ASSERT_EQ(found.size(), expected.size()) << name;
  for (size_t i = 0; i < expected.size(); ++i) {
    const FlatNode &e = expected[i], &f = found[i];
    ASSERT_TRUE(std::memcmp(e.box, f.box, sizeof e.box) == 0 && e.element == f.element &&
                e.skip == f.skip)
        << name << ": node " << i << " of " << expected.size();
  }
}

std::vector<FlatNode> libraryTree(const std::vector<const solPatch *> &patches, int expected) {
  occluderTree *tree = occlTreeCreate(expected);
  EXPECT_NE(tree, nullptr);
  if (!tree) return {};
  for (const solPatch *p : patches) EXPECT_EQ(occlTreeAdd(tree, const_cast<solPatch *>(p)), 1);
  EXPECT_EQ(occlTreeBuild(tree), 1);
  std::vector<FlatNode> flat = flatOf(tree);
  occlTreeFree(tree);
  return flat;
}

// ---- Leaves of chosen boxes ----

// Patches outside the surface list whose leaf boxes are chosen directly: a
// triangle from the box's low corner to its high corner, with a record of
// its own that the tree only points at.
struct Leaves {
  std::deque<elementVertex> vertices;
  std::deque<solElement> roots;
  std::deque<solPatch> patches;
  std::deque<rayElement> records;
  std::vector<const solPatch *> order;

  void add(vec3 lo, vec3 hi, bool record = true) {
    solElement &root = roots.emplace_back();
    root.kind = ELEMENT_LEAF;
    const vec3 corners[3] = {lo, hi, vec3{lo.x, hi.y, lo.z}};
    for (int i = 0; i < 3; ++i) {
      elementVertex &v = vertices.emplace_back();
      v.position = corners[i];
      root.corners[i] = &v;
    }
    solPatch &p = patches.emplace_back();
    p.root = &root;
    p.intersection = record ? &records.emplace_back() : nullptr;
    order.push_back(&p);
  }
};

enum class Sizes { Spread, FewSizes, Flat, Huge, Infinite, Identical };

void fill(Leaves &leaves, Sizes sizes, int count, std::mt19937 &rng) {
  std::uniform_real_distribution<float> where(0, 50), unit(0, 1);
  std::uniform_int_distribution<int> grid(0, 9), pick(0, 2);
  const float steps[3] = {0.5f, 1.0f, 2.0f};
  for (int i = 0; i < count; ++i) {
    bool endless = false;
    vec3 lo{where(rng), where(rng), where(rng)};
    vec3 size{unit(rng) * 4, unit(rng) * 4, unit(rng) * 4};
    switch (sizes) {
      case Sizes::Spread:
        // Mostly small, a few large, as rooms hold walls and clutter.
        if (unit(rng) < 0.05f) size = vec3{size.x * 10, size.y * 10, size.z * 10};
        break;
      case Sizes::FewSizes:
        // On a grid, in three sizes: many equal areas and equal boxes.
        lo = vec3{float(grid(rng)), float(grid(rng)), float(grid(rng))};
        size = vec3{steps[pick(rng)], steps[pick(rng)], 0};
        break;
      case Sizes::Flat:
        // Far enough out that the margin is lost: zero area, and ties.
        lo = vec3{4e4f + float(grid(rng)) * 8, 4e4f, 4e4f + float(grid(rng)) * 8};
        size = unit(rng) < 0.5f ? vec3{0, 0, 0} : vec3{8, 0, 0};
        break;
      case Sizes::Huge:
        // Areas that overflow, among ordinary ones.
        if (unit(rng) < 0.1f) {
          lo = vec3{-1e20f * unit(rng), lo.y, -3e19f};
          size = vec3{2e20f, size.y, 1e20f};
        }
        break;
      case Sizes::Infinite:
        // A box of infinite extent and zero thickness has a NaN area.
        if (unit(rng) < 0.05f) {
          lo = vec3{-INFINITY, 4e4f, 4e4f};
          size = vec3{0, 0, 0};
          endless = true;
        }
        break;
      case Sizes::Identical:
        lo = vec3{1, 2, 3};
        size = vec3{1, 1, 0};
        break;
    }
    vec3 hi{lo.x + size.x, lo.y + size.y, lo.z + size.z};
    if (endless) hi.x = INFINITY;
    leaves.add(lo, hi, unit(rng) > 0.02f);  // a few patches have no record
  }
}

TEST(OcclBuild, ChosenBoxesGiveTheReferenceTree) {
  struct Case {
    const char *name;
    Sizes sizes;
    int count;
  } cases[] = {
      {"one leaf", Sizes::Spread, 1},          {"two leaves", Sizes::Spread, 2},
      {"three leaves", Sizes::Spread, 3},      {"spread", Sizes::Spread, 3000},
      {"few sizes on a grid", Sizes::FewSizes, 3000},
      {"flat boxes far out", Sizes::Flat, 800}, {"huge boxes", Sizes::Huge, 1500},
      {"boxes of infinite extent", Sizes::Infinite, 1000},
      {"identical boxes", Sizes::Identical, 300},
  };
  Scene scene;  // an empty list: the leaves keep the records they are given
  ASSERT_EQ(occlBuildElements(), 1);
  std::mt19937 rng(39);
  for (const Case &c : cases) {
    Leaves leaves;
    fill(leaves, c.sizes, c.count, rng);
    std::vector<FlatNode> expected = referenceTree(leaves.order);
    // Sized right, and grown from nothing as leaves come.
    expectSameTree(expected, libraryTree(leaves.order, c.count), c.name);
    expectSameTree(expected, libraryTree(leaves.order, 1), std::string(c.name) + ", grown");
  }
}

// ---- A generated block of offices ----

// Rooms on a grid, their walls, floors and ceilings cut into equal patches,
// with desks, glass partitions and windows: many equal areas, as in the
// models the trees are built for.
void addOffices(Scene &scene, int roomsX, int roomsY, std::mt19937 &rng) {
  attr *wall = scene.material();
  attr *glass = scene.material(ATTR_TRANSMITS, {0.75f, 0.75f, 0.75f});
  std::uniform_real_distribution<float> unit(0, 1);
  const float room = 4, height = 3, cell = 0.5f;
  auto grid = [&](vec3 origin, vec3 du, vec3 dv, int nu, int nv, attr *material, uint16_t flags) {
    solSurface *s = scene.addSurface(material, flags);
    for (int i = 0; i < nu; ++i)
      for (int j = 0; j < nv; ++j) {
        auto at = [&](float a, float b) {
          return vec3{origin.x + a * du.x + b * dv.x, origin.y + a * du.y + b * dv.y,
                      origin.z + a * du.z + b * dv.z};
        };
        scene.addPatch(s, {at(float(i), float(j)), at(float(i + 1), float(j)),
                           at(float(i + 1), float(j + 1)), at(float(i), float(j + 1))});
      }
  };
  const int cells = int(room / cell), rows = int(height / cell);
  for (int rx = 0; rx < roomsX; ++rx)
    for (int ry = 0; ry < roomsY; ++ry) {
      const float x = rx * room, y = ry * room;
      grid({x, y, 0}, {cell, 0, 0}, {0, cell, 0}, cells, cells, wall, 0);            // floor
      grid({x, y, height}, {0, cell, 0}, {cell, 0, 0}, cells, cells, wall, 0);       // ceiling
      grid({x, y, 0}, {cell, 0, 0}, {0, 0, cell}, cells, rows, wall, 0);             // south wall
      const bool partition = unit(rng) < 0.3f;
      grid({x, y, 0}, {0, 0, cell}, {0, cell, 0}, rows, cells, partition ? glass : wall, 0);
      if (ry == roomsY - 1)  // outer wall with a window
        grid({x + 1, y + room, 1}, {0, 0, 0.25f}, {0.5f, 0, 0}, 4, 4, glass, SURF_WINDOW);
      // A desk: a top and four sides.
      const float dx = x + 1 + unit(rng), dy = y + 1 + unit(rng);
      grid({dx, dy, 0.75f}, {0.4f, 0, 0}, {0, 0.4f, 0}, 3, 2, wall, 0);
      for (int side = 0; side < 4; ++side) {
        vec3 o{dx + (side == 1 ? 1.2f : 0), dy + (side == 2 ? 0.8f : 0), 0};
        vec3 along = side % 2 ? vec3{0, 0.4f, 0} : vec3{0.4f, 0, 0};
        grid(o, along, {0, 0, 0.25f}, side % 2 ? 2 : 3, 3, wall, 0);
      }
    }
}

// The patches of the listed surfaces that `takes` accepts, in list order.
template <typename Takes>
std::vector<const solPatch *> patchesOf(Takes takes) {
  std::vector<const solPatch *> out;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    if (takes(s))
      for (const solPatch *p = s->patches; p; p = p->next) out.push_back(p);
  return out;
}

// Each patch's record as bytes, in list order; and whether the records of
// each array follow one another in list order, as one thread places them.
std::vector<std::vector<unsigned char>> recordBytes(bool &inListOrder) {
  std::vector<std::vector<unsigned char>> out;
  const unsigned char *last[5] = {};
  inListOrder = true;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    for (const solPatch *p = s->patches; p; p = p->next) {
      const rayElement *e = p->intersection;
      if (!e) {
        out.emplace_back();
        continue;
      }
      const size_t size = e->kind == RAY_ELEMENT_QUAD   ? sizeof(rayElementQuad)
                          : e->kind == RAY_ELEMENT_PAIR ? sizeof(rayElementPair)
                                                        : sizeof(rayElement);
      const unsigned char *bytes = reinterpret_cast<const unsigned char *>(e);
      const int array = e->kind == RAY_ELEMENT_PARALLELOGRAM ? RAY_ELEMENT_TRIANGLE : e->kind;
      if (last[array] && bytes != last[array] + size) inListOrder = false;
      last[array] = bytes;
      out.emplace_back(bytes, bytes + size);
    }
  return out;
}

// Built by one thread or by four, the records are the same and the engine's
// trees are the reference trees.
TEST(OcclBuild, TheEngineTreesOfAnOfficeBlockAreTheReferenceTrees) {
  Scene scene;
  std::mt19937 rng(5);
  addOffices(scene, 6, 5, rng);
  auto seeThrough = [](const solSurface *s) { return s->attr && (s->attr->flags & ATTR_TRANSMITS); };
  std::vector<std::vector<unsigned char>> oneThread;
  for (const int threads : {1, 4}) {
    const std::string on = std::to_string(threads) + " thread(s)";
    workPoolSetThreadCount(threads);
    ASSERT_EQ(occlBuildElements(), 1);
    bool inListOrder = false;
    std::vector<std::vector<unsigned char>> records = recordBytes(inListOrder);
    EXPECT_TRUE(inListOrder) << on;
    if (oneThread.empty())
      oneThread = records;
    else
      EXPECT_TRUE(records == oneThread) << on;
    ASSERT_EQ(occlBuildTrees(), 1);
    ASSERT_EQ(occlBuildTreeAll(), 1);
    struct Tree {
      const char *name;
      const occluderTree *tree;
      std::vector<const solPatch *> patches;
    } trees[] = {
        {"all", occlTreeAll(), patchesOf([](const solSurface *) { return true; })},
        {"opaque", occlTreeOpaque(), patchesOf([&](const solSurface *s) { return !seeThrough(s); })},
        {"see-through", occlTreeSeeThrough(), patchesOf(seeThrough)},
        {"window", occlTreeWindow(),
         patchesOf([](const solSurface *s) { return (s->flags & SURF_WINDOW) != 0; })},
    };
    for (const Tree &t : trees) {
      ASSERT_FALSE(t.patches.empty()) << t.name;
      expectSameTree(referenceTree(t.patches), flatOf(t.tree), std::string(t.name) + ", " + on);
    }
  }
  workPoolSetThreadCount(0);
}

}  // namespace
