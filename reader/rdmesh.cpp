#include "rdmesh.h"

#include <algorithm>
#include <cmath>

#include "rdbytes.h"

namespace rd {

namespace {

constexpr size_t kGrowthRecords = 327680;
// Far deeper than any subdivision the engine makes; a damaged file of
// nested "i" bytes must not exhaust the stack.
constexpr int kMaxDepth = 64;

// Room for `records` records: twice what is held while that is less than a
// growth step more, so that a small solution reserves little and growing a
// patch or a record at a time copies the array only now and then.
void makeRoom(std::vector<int32_t> &e, size_t records) {
  const size_t needed = records * kRecordWords;
  if (e.capacity() >= needed) return;
  e.reserve(std::max(needed, std::min(2 * e.capacity(), e.capacity() + kGrowthRecords * kRecordWords)));
}

int newRecord(MeshScratch &mesh) {
  std::vector<int32_t> &e = mesh.elements;
  makeRoom(e, size_t(mesh.recordCount()) + 1);
  int index = mesh.recordCount();
  e.insert(e.end(), kRecordWords, 0);
  return index;
}

// A leaf: four corners and four edge midpoints (1-based vertex numbers), then
// three floats the reader does not use.
bool readLeaf(Stream &stream, MeshScratch &mesh, bool wide, int index) {
  unsigned char buffer[44];
  const int size = wide ? 44 : 28;
  if (!stream.read(buffer, size)) return false;
  uint32_t numbers[8];
  for (int k = 0; k < 8; k++) numbers[k] = wide ? getU32(buffer + 4 * k) : getU16(buffer + 2 * k);
  const uint32_t limit = uint32_t(mesh.fileVertices);
  for (int k = 0; k < 8; k++) {
    // Corners 0 to 2 must name a vertex; the fourth corner and the
    // midpoints may be 0.
    if (numbers[k] > limit || (k < 3 && numbers[k] == 0)) return false;
  }
  const bool triangle = numbers[3] == 0;
  int32_t *leaf = mesh.record(index);
  for (int k = 0; k < 4; k++) leaf[k] = numbers[k] ? int32_t(2 * (numbers[k] - 1)) : -2;
  leaf[4] = 0;

  const int edges = triangle ? 3 : 4;
  int present = 0;
  for (int k = 0; k < edges; k++) present += numbers[4 + k] != 0;
  if (present == 0) return true;
  // The missing midpoints, and a centre for a quad, are created when the
  // leaf is split. A triangle with all three midpoints adds no vertex but is
  // split all the same, or its finer neighbours would leave cracks.
  mesh.pendingVertices += triangle ? 3 - present : 5 - present;
  leaf[4] = 8;
  int marker = newRecord(mesh);
  for (int k = 0; k < 3; k++) newRecord(mesh);
  int32_t *mids = mesh.record(marker);
  for (int k = 0; k < 4; k++) {
    uint32_t m = k < edges ? numbers[4 + k] : 0;
    mids[k] = m ? int32_t(2 * (m - 1)) : -2;
  }
  mids[4] = -2;
  return true;
}

bool readNode(Stream &stream, MeshScratch &mesh, bool wide, int depth) {
  const int index = newRecord(mesh);
  const int kind = stream.getc();
  if (kind == 'l') return readLeaf(stream, mesh, wide, index);
  if (kind != 'i' || depth >= kMaxDepth) return false;
  for (int k = 0; k < 4; k++) {
    if (!readNode(stream, mesh, wide, depth + 1)) return false;
  }
  int32_t corners[4];
  bool firstIsTriangle = false;
  int child = index + 1;
  for (int k = 0; k < 4; k++) {
    const int32_t *c = mesh.record(child);
    corners[k] = c[k];
    if (k == 0) firstIsTriangle = c[3] == -2;
    child += 1 + c[4] / 2;
  }
  int32_t *node = mesh.record(index);
  for (int k = 0; k < 4; k++) node[k] = corners[k];
  if (firstIsTriangle) node[3] = -2;
  node[4] = 2 * (mesh.recordCount() - index - 1);
  return true;
}

float *at(std::vector<float> &array, int vertex) { return &array[size_t(vertex) * 3]; }

// A new vertex at the mean of the given ones (references), its normal
// normalised; returns its reference.
int32_t addMeanVertex(MeshScratch &mesh, const int32_t *refs, int count) {
  const int v = mesh.vertexCount++;
  std::vector<float> *arrays[] = {&mesh.positions, &mesh.colours, &mesh.normals, &mesh.texCoords};
  for (std::vector<float> *array : arrays) {
    if (array->empty()) continue;
    float *out = at(*array, v);
    for (int i = 0; i < 3; i++) {
      float sum = 0;
      for (int k = 0; k < count; k++) sum += at(*array, refs[k] >> 1)[i];
      out[i] = sum / float(count);
    }
  }
  if (!mesh.normals.empty()) {
    float *n = at(mesh.normals, v);
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len > 0)
      for (int i = 0; i < 3; i++) n[i] /= len;
  }
  return 2 * v;
}

void setRecord(int32_t *r, int32_t a, int32_t b, int32_t c, int32_t d) {
  r[0] = a;
  r[1] = b;
  r[2] = c;
  r[3] = d;
  r[4] = 0;
}

// The midpoint of the edge from corner a to corner b goes to vertex mid when
// that is a subdivision vertex without a position yet.
void place(MeshScratch &mesh, int32_t mid, int32_t a, int32_t b) {
  if (mid < 0 || a < 0 || b < 0) return;
  const int v = mid >> 1;
  if (v >= mesh.subdivisionVertices || mesh.placed[size_t(v)]) return;
  float *out = at(mesh.positions, v);
  const float *pa = at(mesh.positions, a >> 1), *pb = at(mesh.positions, b >> 1);
  for (int i = 0; i < 3; i++) out[i] = (pa[i] + pb[i]) * 0.5f;
  mesh.placed[size_t(v)] = 1;
}

}  // namespace

void MeshScratch::reset(int vertices, int subdivision, bool withNormals, bool withTexCoords) {
  const size_t floats = size_t(vertices) * 3;
  positions.assign(floats, 0.0f);
  colours.assign(floats, 0.0f);
  normals.assign(withNormals ? floats : 0, 0.0f);
  texCoords.assign(withTexCoords ? floats : 0, 0.0f);
  placed.assign(size_t(subdivision), 0);
  elements.clear();
  fileVertices = vertices;
  subdivisionVertices = subdivision;
  vertexCount = vertices;
  pendingVertices = 0;
}

void MeshScratch::makeRoomForSplits() {
  const size_t floats = (size_t(fileVertices) + size_t(pendingVertices)) * 3;
  positions.resize(floats);
  colours.resize(floats);
  if (!normals.empty()) normals.resize(floats);
  if (!texCoords.empty()) texCoords.resize(floats);
}

bool readElementTree(Stream &stream, MeshScratch &mesh, bool wide, uint32_t announced) {
  // Every element takes at least one byte of the file.
  if (!stream.canHold(announced, 1)) return false;
  // The count is only a hint for the room to reserve; a damaged one must
  // not reserve more than the rest of the file could fill.
  const uint64_t hint = std::min<uint64_t>(announced, stream.remaining() / 16);
  // Not exactly its own room: a reservation per patch of that would copy
  // the array once per patch.
  makeRoom(mesh.elements, size_t(mesh.recordCount()) + size_t(hint) * 5);
  return readNode(stream, mesh, wide, 0);
}

void placeSubdivisionVertices(MeshScratch &mesh) {
  const int count = mesh.recordCount();
  int i = 0;
  while (i < count) {
    const int32_t *node = mesh.record(i);
    if (node[4] == 0) {
      i++;
      continue;
    }
    if (node[4] == 8 && i + 1 < count && mesh.record(i + 1)[4] == -2) {
      i += 5;  // a leaf to be split, with its four records
      continue;
    }
    const int corners = node[3] == -2 ? 3 : 4;
    int child[4];
    child[0] = i + 1;
    for (int k = 1; k < 4; k++) child[k] = child[k - 1] + 1 + mesh.record(child[k - 1])[4] / 2;
    if (child[3] >= count) return;
    for (int k = 0; k < corners; k++) {
      const int next = (k + 1) % corners;
      place(mesh, mesh.record(child[k])[next], node[k], node[next]);
    }
    if (corners == 4) {
      // The centre lies between the first and the third edge midpoints.
      place(mesh, mesh.record(child[2])[0], mesh.record(child[0])[1], mesh.record(child[2])[3]);
    }
    i++;
  }
}

void splitLeaves(MeshScratch &mesh) {
  const int count = mesh.recordCount();
  for (int j = 1; j + 3 < count; j++) {
    int32_t *marker = mesh.record(j);
    if (marker[4] != -2) continue;
    int32_t *leaf = mesh.record(j - 1);
    const bool triangle = leaf[3] == -2;
    const int corners = triangle ? 3 : 4;
    int32_t c[4] = {leaf[0], leaf[1], leaf[2], leaf[3]};
    int32_t m[4];
    for (int k = 0; k < corners; k++) {
      if (marker[k] >= 0) {
        m[k] = marker[k] | 1;
      } else {
        const int32_t ends[2] = {c[k], c[(k + 1) % corners]};
        m[k] = addMeanVertex(mesh, ends, 2);
      }
    }
    if (triangle) {
      setRecord(mesh.record(j), c[0], m[0], m[2], -2);
      setRecord(mesh.record(j + 1), m[0], c[1], m[1], -2);
      setRecord(mesh.record(j + 2), m[2], m[1], c[2], -2);
      setRecord(mesh.record(j + 3), m[1], m[2], m[0], -2);
    } else {
      const int32_t centre = addMeanVertex(mesh, c, 4);
      setRecord(mesh.record(j), c[0], m[0], centre, m[3]);
      setRecord(mesh.record(j + 1), m[0], c[1], m[1], centre);
      setRecord(mesh.record(j + 2), centre, m[1], c[2], m[2]);
      setRecord(mesh.record(j + 3), m[3], centre, m[2], c[3]);
    }
    mesh.record(j - 1)[4] = kSplitLeaf;
    j += 3;
  }
}

}  // namespace rd
