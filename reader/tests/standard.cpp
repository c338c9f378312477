/*
 * Puts together a small but complete solution for a requested format version, serialises it and
 * feeds it to the reader. A test takes the standard solution, changes what it wants to probe,
 * turns it into bytes and reads them into a host. The light section is already bytes when the
 * solution is made, so changing the version afterwards leaves it in the old layout.
 */
#include "standard.h"

#include <cstdio>

#include "zrrd.h"

namespace fixture {

Bytes standardLights(int version) {
  Bytes b;
  if (version >= 3) {
    lightHead(b, version, "lamp", "Desk", 0, 'r', 'p');
    if (version >= 8) {
      b.f32x3(1, 2, 3).f32x3(1, 1, 0.5f).f32x3(0.5f, 1, 1).u32(0).u16(0x8).zeros(6);
      // Nine doubles forming a 3 by 3 identity matrix.
      for (double m : {1, 0, 0, 0, 1, 0, 0, 0, 1}) b.f64(m);
      isotropicDistribution(b, 1000);
    } else if (version == 7) {
      b.f32x3(1, 2, 3).f32x3(1, 1, 0.5f).f32x3(0.5f, 1, 1).f32(80).u32(0).u16(0x8).u16(0);
    } else {
      b.f32x3(1, 2, 3).f32x3(0.5f, 1, 1).f32x3(1, 1, 0.5f).f32(40).f32(2).u16(0x8).u16(0);
    }
    // Up to format 6 the head carries no names, so they come in one line after the numbers, here
    // in the reverse order.
    if (version <= 6) b.line("Desk|lamp");
  } else {
    lightHead(b, version, "", "", 0, 'd', 'd');
    b.f32x3(0, 0, -1).f32x3(1, 1, 1).f32x3(1, 1, 1).f32(10).f32(3);
    if (version == 2) b.line("Beam|dir");
  }
  b.text("\n");
  lightHead(b, version, "sun", "&*^$", 0, 'd', 'u');
  b.zeros(version >= 7 ? 8 : 28);
  lightHead(b, version, "sky", "&*^$", 0, 'd', 'k');
  b.zeros(version >= 7 ? 2 : 248);
  b.text("\n.");
  return b;
}

Solution standardSolution(int version) {
  Solution s;
  s.version = version;
  // Formats 10 and 11 get record 10, formats 8 and 9 their own number, and older ones record 3.
  s.defaults.recordVersion = version >= 10 ? 10 : version >= 8 ? version : 3;
  s.materials = {{"wall"}, {"floor"}};
  s.materials[0].diffuse[0] = 0.8f;
  s.materials[1].flags = 0x40;
  s.materials[1].texture = version >= 4 ? 1 : -1;  // "wood.rgb" sorts second

  SurfaceData single;
  // Indices count from 0 in name order, not in file order: "wall" is written first but sorts after
  // "floor", so it is 1.
  single.material = 1;  // "wall" in sorted order
  single.layer = 1;     // "walls"
  single.positioned = {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 0}, {1, 1, 0, 0, 0, 1}, {0, 1, 0, 1, 1, 1}};
  single.trees = {leaf(false, {1, 2, 3, 4})};

  SurfaceData split;
  split.material = 0;
  split.layer = 0;
  split.subdivisionColours = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}};
  split.positioned = {{0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}, {2, 2, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}};
  // Vertices 1 to 5 are the subdivision vertices and 6 to 9 the positioned corners. Vertex 5 is in
  // all four leaves, so it is the centre; 1 to 4 are each shared by two neighbours, such as 1
  // between corners 6 and 7.
  split.trees = {node(leaf(false, {6, 1, 5, 4}), leaf(false, {1, 7, 2, 5}), leaf(false, {5, 2, 8, 3}),
                      leaf(false, {4, 5, 3, 9}))};
  // One interior node and four leaves.
  split.announced = {5};
  s.surfaces = {single, split};
  s.lights = standardLights(version);
  return s;
}

// The section order is fixed, and sections a format lacks are skipped.
Bytes build(const Solution &s) {
  const int v = s.version;
  Bytes b;
  textHeader(b);
  HeaderData h;
  h.version = v;
  h.surfaces = uint32_t(s.surfaces.size());
  // Patches, nodes and lights are constants that fit the standard solution: 6 nodes are the single
  // leaf plus the tree of 5. They do not follow changes to the surfaces or lights.
  h.patches = 2;
  h.nodes = 6;
  h.lights = 3;
  for (const SurfaceData &surface : s.surfaces) {
    h.vertexCounts[0] += uint32_t(surface.positioned.size());
    h.vertexCounts[4] += uint32_t(surface.subdivisionColours.size());
  }
  binaryHeader(b, h);
  if (v >= 3) {
    defaultsRecord(b, s.defaults);
    viewRecord(b, s.view);
  }
  if (v >= 4) textureTable(b, 3, s.textures);
  int table = s.tableVersion;
  if (!table) table = v < 4 ? 1 : v == 4 ? 4 : v == 5 ? 5 : v == 6 ? 6 : v == 7 ? 7 : 8;
  materialTable(b, v, table, s.materials);
  layerTable(b, s.layers);
  if (v >= 6) naturalLight(b, s.natural);
  if (v >= 3) lampTable(b, v, v >= 7 ? 5 : 2, 1);
  b.append(s.lights);
  for (const SurfaceData &surface : s.surfaces) surfaceRecord(b, v, surface);
  return b;
}

// The file is removed after the read, whatever the result, so a test can use one name repeatedly.
int readInto(testhost::Host &host, const Bytes &bytes, const std::string &name) {
  std::string path = writeFile(bytes, name);
  int result = rdReadSolution(path.c_str(), &host);
  std::remove(path.c_str());
  return result;
}

}  // namespace fixture
