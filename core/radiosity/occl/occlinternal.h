// What the occluder modules share among themselves and nothing else.
#pragma once

#include <cstddef>

#include "occltree.h"

// Bytes of the intersection record arrays.
double occlRecordsMemSize();
// Frees the engine's four trees (their leaves point into the record arrays)
// and marks them all for rebuilding.
void occlDropEngineTrees();
// Adds the leaves of the patches in order, as occlTreeAdd of each would
// (null patches and patches without a record are passed over), making them
// on the shooting threads; 1, or 0 after messageSetLastError when the build
// boxes could not grow (no leaf is added then).
int occlTreeAddPatches(occluderTree *tree, solPatch *const *patches, std::size_t count);
