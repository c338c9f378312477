// The engine's four occluder trees, their dirty marks and the all-layers
// switch under which the class trees take surfaces of every layer.
#include <new>
#include <vector>

#include "attrtable.h"
#include "layertable.h"
#include "occlinternal.h"
#include "occltree.h"
#include "qvmessage.h"
#include "surflist.h"

namespace {

occluderTree *treeAll, *treeOpaque, *treeSeeThrough, *treeWindow;
// Nothing is built yet, so the first update builds.
bool classTreesDirty = true, allTreeDirty = true;
// The surface list's count of shadow flag changes the class trees were built
// after: a change since marks them dirty too.
uint32_t classTreesFlagChanges = 0;
bool allLayers = false;
uint32_t generation = 0;  // of the class trees

bool layerVisible(const solSurface *s) { return !s->layer || (s->layer->flags & LAYER_VISIBLE); }

bool inClassTrees(const solSurface *s) { return allLayers || layerVisible(s); }


// A tree over the patches of the surfaces that `takes` accepts; null when
// there is none, or after the error when memory ran out (ok false).
template <typename Takes>
occluderTree *buildTree(Takes takes, bool &ok) {
  std::vector<solPatch *> patches;
  try {
    for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
      if (takes(s))
        for (solPatch *p = s->patches; p; p = p->next) patches.push_back(p);
  } catch (const std::bad_alloc &) {
    messageSetLastError("qvmsg", 12851, static_cast<int>(patches.size()));
    ok = false;
    return nullptr;
  }
  if (patches.empty()) return nullptr;
  occluderTree *tree = occlTreeCreate(static_cast<int>(patches.size()));
  if (!tree) {
    ok = false;
    return nullptr;
  }
  if (!occlTreeAddPatches(tree, patches.data(), patches.size()) || !occlTreeBuild(tree)) {
    occlTreeFree(tree);
    ok = false;
    return nullptr;
  }
  return tree;
}

double treeSize(const occluderTree *tree) { return tree ? tree->size : 0.0; }

void freeClassTrees() {
  ++generation;
  occlTreeFree(treeOpaque);
  occlTreeFree(treeSeeThrough);
  occlTreeFree(treeWindow);
  treeOpaque = treeSeeThrough = treeWindow = nullptr;
}

}  // namespace

uint32_t occlTreesGeneration(void) { return generation; }
int occlSurfaceSeeThrough(const solSurface *s) {
  return s->attr && (s->attr->flags & (ATTR_TRANSMITS | ATTR_TEXTURE_REPLACES));
}
occluderTree *occlTreeAll(void) { return treeAll; }
occluderTree *occlTreeOpaque(void) { return treeOpaque; }
occluderTree *occlTreeSeeThrough(void) { return treeSeeThrough; }
occluderTree *occlTreeWindow(void) { return treeWindow; }
void occlSetTreeAll(occluderTree *tree) { treeAll = tree; }
void occlSetTreeOpaque(occluderTree *tree) {
  treeOpaque = tree;
  ++generation;
}
void occlSetTreeSeeThrough(occluderTree *tree) { treeSeeThrough = tree; }
void occlSetTreeWindow(occluderTree *tree) { treeWindow = tree; }

int occlBuildTreeAll(void) {
  occlEnsureElements();
  occlTreeFree(treeAll);
  treeAll = nullptr;
  bool ok = true;
  treeAll = buildTree(layerVisible, ok);
  return ok;
}

int occlBuildTrees(void) {
  occlEnsureElements();
  freeClassTrees();
  bool ok = true;
  treeOpaque = buildTree(
      [](const solSurface *s) {
        return inClassTrees(s) && !(s->flags & SURF_NO_SHADOW) && !occlSurfaceSeeThrough(s);
      },
      ok);
  if (ok)
    treeSeeThrough = buildTree(
        [](const solSurface *s) {
          return inClassTrees(s) && !(s->flags & SURF_NO_SHADOW) && occlSurfaceSeeThrough(s);
        },
        ok);
  if (ok)
    treeWindow = buildTree(
        [](const solSurface *s) { return inClassTrees(s) && (s->flags & SURF_WINDOW); }, ok);
  // Never half a set: a missing opaque tree would let every shadow ray through.
  if (!ok) freeClassTrees();
  return ok;
}

void occlMarkDirty(int byClass, int allSurfaces) {
  if (byClass) classTreesDirty = true;
  if (allSurfaces) allTreeDirty = true;
}

int occlUpdate(void) {
  const uint32_t flagChanges = surfListShadowFlagChanges();
  if (!classTreesDirty && flagChanges == classTreesFlagChanges) return 1;
  if (!occlBuildTrees()) return 0;
  classTreesDirty = false;
  classTreesFlagChanges = flagChanges;
  return 1;
}

int occlUpdateAll(void) {
  if (!allTreeDirty) return 1;
  if (!occlBuildTreeAll()) return 0;
  allTreeDirty = false;
  return 1;
}

void occlSetAllLayers(int on) {
  if (allLayers != (on != 0)) occlMarkDirty(1, 0);
  allLayers = on != 0;
}

int occlGetAllLayers(void) { return allLayers; }

double occlMemSize(void) {
  return treeSize(treeAll) + treeSize(treeOpaque) + treeSize(treeSeeThrough) +
         treeSize(treeWindow) + occlRecordsMemSize();
}

void occlDropEngineTrees() {
  occlTreeFree(treeAll);
  treeAll = nullptr;
  freeClassTrees();
  occlMarkDirty(1, 1);
}
