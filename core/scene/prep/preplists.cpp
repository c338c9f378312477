// The solution's search lists around the defaults sections of model files.
#include "model.h"
#include "prep_private.h"
#include "solnames.h"

SolutionListsKept::SolutionListsKept()
    : lidPaths_(pathListCreate(nullptr)), texturePaths_(pathListCreate(nullptr)) {
  pathListCopy(lidPaths_, solGetLidPathList());
  pathListCopy(texturePaths_, solGetTexturePathList());
}

SolutionListsKept::~SolutionListsKept() {
  // The kept lists are destroyed just below, so this relies on the setters copying the entries.
  solSetLidPathList(lidPaths_);
  solSetTexturePathList(texturePaths_);
  pathListDestroy(lidPaths_);
  pathListDestroy(texturePaths_);
}

void prepMergeSolutionLists(model *m) {
  if (!m->lidPaths) m->lidPaths = pathListCreate(nullptr);
  if (!m->texturePaths) m->texturePaths = pathListCreate(nullptr);
  // Call this while a SolutionListsKept is still alive; after it goes, the solution's lists no
  // longer hold what the defaults section set.
  if (m->lidPaths) pathListMerge(m->lidPaths, solGetLidPathList());
  if (m->texturePaths) pathListMerge(m->texturePaths, solGetTexturePathList());
}
