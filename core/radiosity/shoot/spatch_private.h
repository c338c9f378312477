// Shared by the ShootingPatch's files: the emitter hierarchy and the
// per-receiver slots (spatchwalk.cpp) that the operation table
// (spatch.cpp) points at.
#pragma once

#include "spatch.h"

namespace spatch {

// The settings, for the walk.
float threshold();
float separation();
float twiceMinElementSize();

// A sub-patch standing for the element, its corners moved behind the
// surface; an area of 0 or less is computed; its leaves start at firstLeaf
// in the leaf array. Null when the pool is exhausted.
spatchEmitter *emitterCreate(spatchSource *source, solElement *element, float area, float size,
                             uint32_t firstLeaf);

// Fills the source's leaf array from the patch's element tree; without
// memory the array stays empty and sub-patches are lit by their mean.
void leavesCollect(spatchSource *source);
void leavesFree(spatchSource *source);

// Slot 9: far flag, smallest sub-patch size and threshold for a receiver.
void receiverSetup(void *K, solSurface *receiver, int noShadows);
// Slot 14: the hierarchy walked for a receiver vertex.
int irradianceAtVertex(void *K, shooterPair *pair, const elementVertex *vertex, int noShadows,
                       color *out);

}  // namespace spatch
