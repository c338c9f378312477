// Private to the preparation file and the model's file wrappers: the
// solution's search lists, which the defaults sections read and write, kept
// aside so that a model's file never changes them.
#pragma once

#include "geomtypes.h"
#include "pathlist.h"
#include "scenetypes.h"

// Copies the solution's two search lists aside and puts them back when it goes.
class SolutionListsKept {
 public:
  SolutionListsKept();
  ~SolutionListsKept();
  SolutionListsKept(const SolutionListsKept &) = delete;
  SolutionListsKept &operator=(const SolutionListsKept &) = delete;

 private:
  pathList *lidPaths_;
  pathList *texturePaths_;
};

// The defaults access prepSetDefaultsAccess installed (prepfile.h): 0 where
// none is.
int prepReadDefaultsAscii(FILE *stream, int pathsOnly);
int prepWriteDefaultsAscii(FILE *stream);
int prepReadDefaultsFile(const char *name);
// 1 when no check is installed.
int prepCheckDefaultsAscii(FILE *stream, const box3 *extent);
// Whether modelSetLengthsBoundByModel switched the check on.
bool prepLengthsBoundByModel();

// Gives the model empty lists where it has none and merges the solution's
// lists in front of the model's own entries.
void prepMergeSolutionLists(model *m);
