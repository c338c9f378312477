// Occluder trees: their shape, which surfaces each of the engine's trees
// takes, the dirty marks, and what happens when memory runs out.
#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string>

#include "occl_fixtures.h"
#include "qvmessage.h"

namespace {

// Inspects occluder trees from outside, by walking their node arrays and by comparing which
// surfaces end up in each of the engine's trees. The nodes lie parent first in one array, and skip
// points just past a node's subtree, so the first child is the next node and a child's skip is its
// next sibling. The engine's trees follow a change to a surface only once they are marked and then
// updated, which the later tests step through.
bool encloses(const float *outer, const float *inner) {
  // A box holds a minimum and maximum pair for each axis, x first. Equal bounds count as enclosed.
  for (int axis = 0; axis < 3; ++axis)
    if (inner[2 * axis] < outer[2 * axis] || inner[2 * axis + 1] > outer[2 * axis + 1])
      return false;
  return true;
}

// Checks the flattened subtree at `node` and returns the node after it.
const occlNode *checkSubtree(const occlNode *node, std::multiset<const rayElement *> &elements) {
  const occlNode *end = node->skip;
  EXPECT_GT(end, node);
  if (node->element) {
    // A multiset keeps duplicates, so a leaf stored twice shows up in the count.
    elements.insert(node->element);
    EXPECT_EQ(end, node + 1) << "a leaf has no children";
  }
  // For a root with two leaves at indices 0, 1 and 2, the skips are 3, 2 and 3: the loop goes from
  // 1 to 2, then stops at 3. The last child may end at its parent's end but not beyond it.
  for (const occlNode *child = node + 1; child < end;) {
    EXPECT_TRUE(encloses(node->box, child->box));
    child = checkSubtree(child, elements);
    EXPECT_LE(child, end);
  }
  return end;
}

std::set<const solSurface *> surfacesIn(const occluderTree *tree) {
  std::set<const solSurface *> found;
  if (!tree || !tree->nodes) return found;
  // The root's skip is the end of the whole array. A missing tree or one without nodes has already
  // returned the empty set.
  for (const occlNode *n = tree->nodes; n < tree->nodes->skip; ++n)
    if (n->element) found.insert(n->element->surface);
  return found;
}

TEST(OcclTree, EveryBoxEnclosesItsSubtreeAndEveryLeafAppearsOnce) {
  Scene scene;
  std::mt19937 rng(7);
  addRandomPolygons(scene, rng, 300, 20, noMaterial);
  // One patch without a record, which the tree ignores.
  scene.addPolygon({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  ASSERT_EQ(occlBuildElements(), 1);
  occluderTree *tree = occlTreeCreate(1);  // grows as leaves come
  ASSERT_NE(tree, nullptr);
  size_t records = 0;
  for (solPatch &p : scene.patches) {
    ASSERT_EQ(occlTreeAdd(tree, &p), 1);
    // A patch without a record is accepted with result 1 but adds no leaf, so only patches with
    // records are counted.
    records += p.intersection != nullptr;
  }
  EXPECT_EQ(tree->count, static_cast<int>(records));
  ASSERT_EQ(occlTreeBuild(tree), 1);
  ASSERT_NE(tree->nodes, nullptr);
  // The boxes gathered by occlTreeAdd do not outlive the build.
  EXPECT_EQ(tree->boxes, nullptr);
  std::multiset<const rayElement *> elements;
  checkSubtree(tree->nodes, elements);
  EXPECT_EQ(elements.size(), records);
  // The total alone could hide one leaf stored twice and another lost: three records would still
  // count 3, but only 2 of them distinct.
  EXPECT_EQ(std::set<const rayElement *>(elements.begin(), elements.end()).size(), records);
  // The root is the bounds of every leaf box, grown once more.
  for (const occlNode *n = tree->nodes; n < tree->nodes->skip; ++n) {
    if (!n->element) continue;
    const elementVertex *const *corners = n->element->patch->root->corners;
    // A triangle has a null fourth corner.
    for (int i = 0; i < 4 && corners[i]; ++i) {
      const float *p = &corners[i]->position.x;
      for (int axis = 0; axis < 3; ++axis) {
        // Leaf boxes must reach at least 1e-5 past each corner on both sides, so even a polygon
        // lying flat in an axis plane gets a box with some thickness.
        EXPECT_LE(n->box[2 * axis], p[axis] - 1e-5f);
        EXPECT_GE(n->box[2 * axis + 1], p[axis] + 1e-5f);
      }
    }
  }
  for (int i = 0; i < 6; ++i) EXPECT_EQ(tree->nodes[0].box[i], tree->bounds[i]);
  // The size is in bytes: the whole node array plus one build box.
  EXPECT_EQ(tree->size, static_cast<int>((tree->nodes->skip - tree->nodes) * sizeof(occlNode) +
                                         sizeof(occlBuildBox)));
  occlTreeFree(tree);
}

TEST(OcclTree, ATreeWithoutLeavesAnswersNoHit) {
  Scene scene;
  // Three points on a line span no area, so this patch gets no record and the tree stays without
  // leaves.
  solSurface *line = scene.addPolygon({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  ASSERT_EQ(occlBuildElements(), 1);
  occluderTree *tree = occlTreeCreate(0);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(occlTreeAdd(tree, line->patches), 1);
  EXPECT_EQ(occlTreeBuild(tree), 1);
  EXPECT_EQ(tree->nodes, nullptr);
  ray r = rayAlong({0.5f, 0, 1}, {0, 0, -1});
  EXPECT_EQ(occlTreeFirstHit2(tree, &r), 0);
  EXPECT_EQ(occlTreeFirstHit2(nullptr, &r), 0);
  occlTreeFree(tree);

  // No engine trees at all: nothing is hit and nothing blocks.
  ASSERT_EQ(occlUpdate(), 1);
  ASSERT_EQ(occlUpdateAll(), 1);
  // An engine tree without surfaces may be null or may merely have no nodes; callers must accept
  // both.
  for (const occluderTree *t : {occlTreeAll(), occlTreeOpaque(), occlTreeWindow()})
    EXPECT_TRUE(!t || !t->nodes);
  color c{1, 1, 1};
  EXPECT_EQ(occlTreeFirstHit(&r), 0);
  EXPECT_EQ(rayOccluded(&r, &c), 0);
  EXPECT_EQ(rayOccludedExt(&r, 1, 1, &c), 0);
  EXPECT_EQ(rayHitsWindow(&r), 0);
  EXPECT_EQ(c.r, 1.0f);
}

TEST(OcclTree, EachEngineTreeTakesItsSurfaces) {
  // Transmission or a texture giving coverage moves a surface from the opaque to the see-through
  // tree. Casting no shadow removes it from both but not from the window tree, and the all-layers
  // switch brings hidden layers into those three trees without adding them to the tree of all
  // surfaces.
  struct Case {
    const char *name;
    uint16_t attrFlags, surfaceFlags;
    int layerFlags;  // -1: no layer
    bool allLayers;
    const char *trees;  // a all, o opaque, s see-through, w window
  } cases[] = {
      {"opaque", 0, 0, -1, false, "ao"},
      {"transmits", ATTR_TRANSMITS, 0, -1, false, "as"},
      {"texture gives coverage", ATTR_TEXTURE_REPLACES, 0, -1, false, "as"},
      {"casts no shadow", 0, SURF_NO_SHADOW, -1, false, "a"},
      {"see-through casting no shadow", ATTR_TRANSMITS, SURF_NO_SHADOW, -1, false, "a"},
      {"window on an opaque material", 0, SURF_WINDOW, -1, false, "aow"},
      {"window casting no shadow", ATTR_TRANSMITS, SURF_WINDOW | SURF_NO_SHADOW, -1, false, "aw"},
      {"visible layer", 0, 0, LAYER_VISIBLE | LAYER_ON, false, "ao"},
      {"layer on but hidden", 0, 0, LAYER_ON, false, ""},
      {"hidden layer, all layers", ATTR_TRANSMITS, 0, 0, true, "s"},
      {"hidden window, all layers", 0, SURF_WINDOW, 0, true, "ow"},
  };
  Scene scene;
  std::vector<solSurface *> surfaces;
  for (const Case &c : cases) {
    layer *l = c.layerFlags < 0 ? nullptr : scene.addLayer(static_cast<uint16_t>(c.layerFlags));
    surfaces.push_back(scene.addPolygon(squareAt(0), scene.material(c.attrFlags), c.surfaceFlags, l));
  }
  ASSERT_EQ(occlBuildElements(), 1);
  for (const bool allLayers : {false, true}) {
    occlSetAllLayers(allLayers);
    ASSERT_EQ(occlUpdate(), 1);
    ASSERT_EQ(occlUpdateAll(), 1);
    std::map<char, std::set<const solSurface *>> trees = {{'a', surfacesIn(occlTreeAll())},
                                                          {'o', surfacesIn(occlTreeOpaque())},
                                                          {'s', surfacesIn(occlTreeSeeThrough())},
                                                          {'w', surfacesIn(occlTreeWindow())}};
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case &c = cases[i];
      // A hidden layer's answer depends on the switch: checked under its own.
      if (c.allLayers != allLayers && c.layerFlags >= 0 && !(c.layerFlags & LAYER_VISIBLE))
        continue;
      std::string expected = c.trees, found;
      // The letters are collected in this fixed order, so the expected strings in the table must
      // use it too.
      for (char tree : std::string("aosw"))
        if (trees[tree].count(surfaces[i])) found += tree;
      EXPECT_EQ(found, expected) << c.name << (allLayers ? " (all layers)" : "");
    }
  }
}

TEST(OcclTree, TreesAreRebuiltOnlyWhenMarked) {
  Scene scene;
  solSurface *s = scene.addPolygon(squareAt(0));
  ASSERT_EQ(occlBuildElements(), 1);
  ASSERT_EQ(occlUpdate(), 1);
  ASSERT_EQ(occlUpdateAll(), 1);
  EXPECT_EQ(surfacesIn(occlTreeOpaque()).count(s), 1u);

  // A flag change alone does not reach the trees until they are marked.
  s->flags |= SURF_NO_SHADOW;
  ASSERT_EQ(occlUpdate(), 1);
  EXPECT_EQ(surfacesIn(occlTreeOpaque()).count(s), 1u);
  // The second argument marks the tree of all surfaces and the first marks the opaque, see-through
  // and window trees. That is why the opaque tree still holds the surface after this call and
  // loses it after the next.
  occlMarkDirty(0, 1);
  ASSERT_EQ(occlUpdate(), 1);
  EXPECT_EQ(surfacesIn(occlTreeOpaque()).count(s), 1u);
  occlMarkDirty(1, 0);
  ASSERT_EQ(occlUpdate(), 1);
  EXPECT_EQ(surfacesIn(occlTreeOpaque()).count(s), 0u);

  // Layer edits mark through the layer table.
  layer *l = scene.addLayer(LAYER_VISIBLE | LAYER_ON);
  s->layer = l;
  ASSERT_EQ(occlUpdateAll(), 1);
  EXPECT_EQ(surfacesIn(occlTreeAll()).count(s), 1u);
  // Hides the layer and marks the trees in one call, so no occlMarkDirty is needed before the
  // update.
  layerSetFlags(l, 0, LAYER_VISIBLE);
  ASSERT_EQ(occlUpdateAll(), 1);
  EXPECT_EQ(surfacesIn(occlTreeAll()).count(s), 0u);

  // The all-layers switch marks the class trees when its truth changes.
  s->flags &= static_cast<uint16_t>(~SURF_NO_SHADOW);
  occlSetAllLayers(0);
  ASSERT_EQ(occlUpdate(), 1);
  EXPECT_EQ(surfacesIn(occlTreeOpaque()).count(s), 0u);
  // Any nonzero value is stored as 1. Going from 0 to 5 changes the truth of the switch, so the
  // next update rebuilds.
  occlSetAllLayers(5);
  EXPECT_EQ(occlGetAllLayers(), 1);
  ASSERT_EQ(occlUpdate(), 1);
  EXPECT_EQ(surfacesIn(occlTreeOpaque()).count(s), 1u);
}

TEST(OcclTree, MemoryThatRunsOutIsReported) {
  // An earlier message would satisfy the checks below, so the error is cleared first.
  messageClearError();
  EXPECT_EQ(occlTreeCreate(INT_MAX), nullptr);
  EXPECT_TRUE(messageHasError());
  EXPECT_NE(std::string(messageGetLastError()).find("occluder tree"), std::string::npos)
      << messageGetLastError();
}

}  // namespace
