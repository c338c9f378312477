// A small solution of every format version for the reader's tests, and the
// helpers to read fixtures through the test host.
#pragma once

#include <string>

#include "solwriter.h"
#include "testhost.h"

namespace fixture {

// What goes into a standard solution; tests change parts of it.
struct Solution {
  int version = 11;
  DefaultsData defaults;
  ViewData view;
  std::vector<TextureData> textures = {{"wood.rgb", 0, 0, 5, 1}, {"brick.rgb", 0, 0, 4, 0}};
  std::vector<MaterialData> materials;
  std::vector<LayerData> layers = {{"walls", 0x100}, {"0", 0}};
  NaturalData natural;
  std::vector<SurfaceData> surfaces;
  Bytes lights;  // the light section, "." included
  int tableVersion = 0;  // of the material table; 0 picks one by format version
};

// Materials "wall" and "floor" (textured with "wood.rgb" from format 4),
// a point light (a directional light before format 3) with sun and sky, one
// quad surface with a single leaf and one over an interior node with five
// subdivision vertices.
Solution standardSolution(int version);
Bytes build(const Solution &s);

// The light section of the standard solution.
Bytes standardLights(int version);

// Writes the bytes and reads them into the host; returns rdReadSolution's result.
int readInto(testhost::Host &host, const Bytes &bytes, const std::string &name);

}  // namespace fixture
