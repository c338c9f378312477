// Mesh reconstruction of one surface: its element trees read into a flat
// element array, the positions of the vertices made by subdivision, and the
// leaves that border finer neighbours split so that the mesh has no cracks.
#pragma once

#include <cstdint>
#include <vector>

#include "rdstream.h"

namespace rd {

// Records are five words: four vertex references (2 x index, +1 for a
// midpoint stored in the file, -2 for none), then 0 for a leaf, 2n for a node
// followed by the n records of its subtree, 9 for a split leaf followed by its
// four parts. While the trees are read a leaf with midpoints holds 8 and its
// first following record holds the midpoint references with the marker -2.
constexpr int kRecordWords = 5;
constexpr int kSplitLeaf = 9;

// The arrays of the surface in hand, kept and grown across surfaces.
struct MeshScratch {
  std::vector<float> positions;  // 3 floats per vertex
  std::vector<float> colours;
  std::vector<float> normals;    // empty when the surface has none
  std::vector<float> texCoords;  // empty when the surface has none
  std::vector<unsigned char> placed;  // subdivision vertices that have a position
  std::vector<int32_t> elements;      // kRecordWords per record
  int fileVertices = 0;         // vertices read from the file
  int subdivisionVertices = 0;  // the first ones, stored without a position
  int vertexCount = 0;          // including the ones splitting adds
  int pendingVertices = 0;      // still to be added by splitting

  // Empties the arrays for a surface of that many vertices; nothing is freed.
  void reset(int vertices, int subdivision, bool withNormals, bool withTexCoords);
  // Grows the vertex arrays by the vertices splitting will add.
  void makeRoomForSplits();
  int recordCount() const { return int(elements.size() / kRecordWords); }
  int32_t *record(int i) { return &elements[size_t(i) * kRecordWords]; }
};

// Reads one patch's element tree in prefix order ("i" node with four
// children, "l" leaf); `announced` is the patch header's element count.
// False on a short read, an unknown node byte, a vertex number outside the
// surface or a tree deeper than any mesh the engine writes.
bool readElementTree(Stream &stream, MeshScratch &mesh, bool wide, uint32_t announced);

// Places the subdivision vertices at the midpoints and centres of their
// parent nodes' corners.
void placeSubdivisionVertices(MeshScratch &mesh);

// Splits every leaf that carries edge midpoints into four, creating the
// missing midpoints and centres as new vertices.
void splitLeaves(MeshScratch &mesh);

}  // namespace rd
