// State shared by the surface list's files.
#pragma once

#include <cstdint>
#include <unordered_map>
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
  // What the energy sums add, in list order, kept so that a shot's change
  // is taken in surface by surface: each surface's patches and whether it
  // counts, each patch's unshot colour. Built again once energyDirty.
  struct SumsSurface {
    solSurface *surface;
    uint32_t first, count;
    bool counts;
  };
  std::vector<SumsSurface> sumsSurfaces;
  std::vector<color> sumsPatches;
  std::unordered_map<const solSurface *, uint32_t> sumsIndex;
  std::vector<solSurface *> unshotNoted;  // since the sums were last taken
  bool unshotDirty = false;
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
