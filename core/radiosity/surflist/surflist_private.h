// State shared by the surface list's files and its edits (surflistedit.h).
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
  // The patches in list order, kept so that a shot's change is taken in
  // surface by surface: each surface's patches, whether it counts in the
  // sums and whether it may shoot, each patch's unshot colour and value.
  // Built again once energyDirty.
  struct SumsSurface {
    solSurface *surface;
    uint32_t first, count;
    bool counts;
    bool shoots;
  };
  std::vector<SumsSurface> sumsSurfaces;
  std::vector<color> sumsPatches;
  // Bit i set when patch i's unshot colour is not all zeros: adding a zero
  // leaves a sum as it is, so the sums add these alone, in the same order.
  std::vector<uint64_t> sumsLive;
  std::unordered_map<const solSurface *, uint32_t> sumsIndex;
  std::vector<solSurface *> unshotNoted;  // since the sums were last taken
  bool unshotDirty = false;
  bool totalsStale = true;  // the patches were read again since the sums were taken
  // The next shooter: each patch's unshot value and surface entry, and a
  // tournament over them (node k holds the winning patch of its children
  // 2k, 2k+1; leaves from shootLeaves on) whose root is the first patch of
  // largest value in list order, as a scan finds it.
  std::vector<float> shootValues;
  std::vector<solPatch *> shootPatches;
  std::vector<uint32_t> shootOwners;
  std::vector<uint32_t> shootTree;
  uint32_t shootLeaves = 0;
  uint32_t shootNaNs = 0;                  // values that are not numbers: then the scan decides
  std::vector<solSurface *> shooterNoted;  // since the choice was last made
  bool shooterReread = false;  // more were noted than there are surfaces: every patch is read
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
  // Flag changes that move a surface into or out of the occluder trees by
  // class; never reset, so that a reader compares counts.
  uint32_t shadowFlagChanges = 0;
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

// Its patches may shoot.
inline bool shoots(const solSurface *s) {
  return layerIsOn(s) && !(s->flags & (SURF_EXCLUDED | SURF_ONE_SIDED | SURF_NO_SHOOT));
}

// Reads every patch of the list again (surflistsums.cpp); the shooter
// choice is built again with it.
void readAllPatches();
// Reads the patches of a noted surface again; false when the surface is
// not where the list has it or its patch count changed.
bool readNotedPatches(const solSurface *surface, bool colours, bool values);
// Builds the shooter tournament from the values (surflistshoot.cpp).
void shooterTreeBuild();
// The leaves of one surface entry after its values or its right to shoot changed.
void shooterTreeUpdate(const State::SumsSurface &entry);

}  // namespace surflist
