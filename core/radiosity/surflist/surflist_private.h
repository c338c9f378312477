// State shared by the surface list's files.
#pragma once

#include <vector>

#include "layertable.h"
#include "qvcolor.h"
#include "solmesh.h"

namespace surflist {

struct State {
  solSurface *head = nullptr;
  solSurface *tail = nullptr;
  int hiddenLayers = 0;
  // Cached sums, recomputed at their next use once marked.
  bool areaDirty = true;
  float totalArea = 0.0f;
  bool energyDirty = true;
  color netUnshot{};
  color grossUnshot{};
  vec3 sceneMin{-1, -1, -1};
  vec3 sceneMax{1, 1, 1};
  // The shooter queue: a ring of 8 cells, empty when head == tail.
  struct Shooter {
    solSurface *surface;
    solPatch *patch;
  } queue[8]{};
  int queueHead = 0;
  int queueTail = 0;
  // Surfaces a reader has prepared, in list order (surfListNotePrepared).
  struct Prepared {
    solSurface *surface;
    box3 bounds;
    float tolerance;
  };
  std::vector<Prepared> prepared;
};

extern State state;

inline void markSums() {
  state.areaDirty = true;
  state.energyDirty = true;
}

// On a layer that is on, or on none.
inline bool layerIsOn(const solSurface *s) {
  return !s->layer || (s->layer->flags & 0x0200);
}

// Takes part in the energy and area sums.
inline bool inSums(const solSurface *s) {
  return layerIsOn(s) && !(s->flags & (SURF_EXCLUDED | SURF_NO_SHOOT));
}

}  // namespace surflist
