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
// surface; an area of 0 or less is computed; sums is the element's node
// (spatchsums.cpp). Null when the pool is exhausted.
spatchEmitter *emitterCreate(spatchSource *source, solElement *element, float area, float size,
                             int32_t sums);

// Fills the source's leaves and sums from the patch's element tree, once a
// shot; without memory both stay empty and sub-patches are lit by their mean.
void leavesCollect(spatchSource *source);
void leavesFree(spatchSource *source);
// The node of sums of child i of the element whose node is ref.
int32_t sumsChild(const spatchSource *source, int32_t ref, int i);
// What the point (moved by the emitter offset) sees of a sub-patch's
// radiosity against the mean over its area, per channel: its element
// leaves' exitances weighted by their form factors to the point, far parts
// of the element tree summed by their moments. False when the point sees
// no leaf, or the sub-patch stands for no inner element.
bool seenRadiosityRatio(const spatchSource *source, const spatchEmitter *e, const vec3 &point,
                        const vec3 &normal, const vec4 *plane, color *ratio);

// The limits of the walk may be told again.
void limitsForget();

// Slot 9: far flag, smallest sub-patch size and threshold for a receiver.
void receiverSetup(void *K, solSurface *receiver, int noShadows);
// Slot 14: the hierarchy walked for a receiver vertex.
int irradianceAtVertex(void *K, shooterPair *pair, const elementVertex *vertex, int noShadows,
                       color *out);

}  // namespace spatch
