// Face meshes: the element vertices of a patch placed on a regular grid,
// their colours, normals and texture coordinates, and the polygons that
// cover the grid without cracks where a coarse element meets finer ones.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "attrtable.h"
#include "facemesh_private.h"
#include "geompi.h"
#include "qvmessage.h"
#include "vertex.h"

struct faceMesh {
  solSurface *surface;
  solPatch *patch;
  int maxLevel;   // depth of the patch's element tree
  int level;      // -1 until one is built
  int side;       // grid points along an edge: 2^level + 1
  int slotCount;  // side^2, or side (side + 1) / 2 on three corners
  int cornerCount;
  int vertexCount;
  int polygonCount;
  textureOrientation *orientation;
  // Per slot, in one block.
  elementVertex **vertices;
  const vec3 **normals;
  float (*texCoords)[3];  // first coordinate +infinity: none
  float (*colour1)[3];
  float (*colour2)[3];
  int *indexOfSlot;  // -1 for an empty slot
  int *slotOfIndex;
  int (*polygons)[4];  // vertex indices, the fourth -1 for a triangle
};

namespace {

using qvgeom::kPiF;
constexpr float kInvPi = 1.0f / kPiF;

// ---- Fans: the polygons of a cell whose edges hold some midpoints ----

// Up to five polygons over boundary positions counted from the start
// position; -1 closes a triangle.
struct Fan {
  int count;
  int8_t corners[5][4];
};

struct FanChoice {
  int fan;
  int start;
};

// Quadrilateral cells: positions 0..7 counterclockwise from corner 0 in
// half spans (column, row): (0,0) (1,0) (2,0) (2,1) (2,2) (1,2) (0,2) (0,1).
constexpr Fan kQuadFans[] = {
    {1, {{0, 2, 4, 6}}},
    {3, {{0, 5, 7, -1}, {0, 3, 5, -1}, {0, 1, 3, -1}}},
    {4, {{0, 5, 7, -1}, {0, 2, 5, -1}, {0, 1, 2, -1}, {2, 3, 5, -1}}},
    {2, {{0, 4, 5, 7}, {0, 1, 3, 4}}},
    {4, {{0, 4, 5, 7}, {0, 1, 2, -1}, {0, 2, 4, -1}, {2, 3, 4, -1}}},
    {5, {{0, 1, 2, -1}, {2, 3, 4, -1}, {4, 5, 6, -1}, {6, 7, 0, -1}, {0, 2, 4, 6}}},
};
constexpr int kQuadPositions[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1},
                                      {2, 2}, {1, 2}, {0, 2}, {0, 1}};
// By the mask of the edge midpoints held: 1 position 1, 2 position 3, 4
// position 5, 8 position 7.
constexpr FanChoice kQuadChoices[16] = {
    {0, 0}, {1, 1}, {1, 3}, {2, 1}, {1, 5}, {3, 1}, {2, 3}, {4, 1},
    {1, 7}, {2, 7}, {3, 3}, {4, 7}, {2, 5}, {4, 5}, {4, 3}, {5, 1},
};

// Triangular cells: positions 0..5 in half spans from the cell's corner 0
// towards its corners 1 and 2: (0,0) (1,0) (2,0) (1,1) (0,2) (0,1).
constexpr Fan kTriangleFans[] = {
    {1, {{0, 2, 4, -1}}},
    {2, {{5, 0, 3, -1}, {0, 1, 3, -1}}},
    {2, {{5, 0, 2, 3}, {0, 1, 2, -1}}},
    {4, {{5, 0, 4, -1}, {0, 1, 2, -1}, {0, 2, 4, -1}, {2, 3, 4, -1}}},
};
constexpr int kTrianglePositions[6][2] = {{0, 0}, {1, 0}, {2, 0}, {1, 1}, {0, 2}, {0, 1}};
// By the mask: 1 position 1, 2 position 3, 4 position 5.
constexpr FanChoice kTriangleChoices[8] = {
    {0, 0}, {1, 1}, {1, 3}, {2, 1}, {1, 5}, {2, 5}, {2, 3}, {3, 1},
};

// ---- Grid addressing ----

// A cell of the grid: its corner 0 and the grid steps of its edges from
// corner 0 (quadrilaterals: along columns towards corner 1, along rows
// towards corner 3; triangles: along a row towards corner 1, across rows
// towards corner 2, both reversed in a middle child).
struct Cell {
  int u, v;    // corner 0: its column (or step along its row) and its row
  int dir;     // +1, or -1 for a triangle turned half a revolution
  int span;    // grid steps along an edge
  int levels;  // subdivisions left
};

struct Grid {
  faceMesh *mesh;
  bool triangle;

  int slot(int u, int v) const {
    if (!triangle) return v * mesh->side + u;
    return u + v * mesh->side - v * (v - 1) / 2;
  }
  // The slot at (x, y) steps of the cell's own edges.
  int at(const Cell &c, int x, int y) const { return slot(c.u + c.dir * x, c.v + c.dir * y); }
  bool filled(const Cell &c, int x, int y) const { return mesh->vertices[at(c, x, y)] != nullptr; }
  void put(const Cell &c, int x, int y, elementVertex *v) const {
    elementVertex *&held = mesh->vertices[at(c, x, y)];
    if (!held) held = v;
  }

  // Sub-cells in child order: corners 0, 1, 2 (and 3), then a triangle's middle.
  int children(const Cell &c, Cell out[4]) const {
    int h = c.span / 2, l = c.levels - 1, d = c.dir;
    if (!triangle) {
      out[0] = {c.u, c.v, d, h, l};
      out[1] = {c.u + h, c.v, d, h, l};
      out[2] = {c.u + h, c.v + h, d, h, l};
      out[3] = {c.u, c.v + h, d, h, l};
    } else {
      out[0] = {c.u, c.v, d, h, l};
      out[1] = {c.u + d * h, c.v, d, h, l};
      out[2] = {c.u, c.v + d * h, d, h, l};
      out[3] = {c.u + d * h, c.v + d * h, -d, h, l};
    }
    return 4;
  }
};

// ---- Placing the vertices ----

void place(const Grid &g, const solElement *node, const Cell &c) {
  if (node->kind == ELEMENT_INNER && c.levels > 0) {
    Cell sub[4];
    g.children(c, sub);
    for (int k = 0; k < 4; ++k) place(g, node->children[k], sub[k]);
    return;
  }
  int s = c.span, h = s / 2;
  if (!g.triangle) {
    g.put(c, 0, 0, node->corners[0]);
    g.put(c, s, 0, node->corners[1]);
    g.put(c, s, s, node->corners[2]);
    g.put(c, 0, s, node->corners[3]);
  } else {
    g.put(c, 0, 0, node->corners[0]);
    g.put(c, s, 0, node->corners[1]);
    g.put(c, 0, s, node->corners[2]);
  }
  if (node->kind != ELEMENT_LEAF || c.levels <= 0) return;
  // A finer neighbour put vertices on this leaf's edges: they are corners of the fan.
  if (!g.triangle) {
    const int mids[4][2] = {{h, 0}, {s, h}, {h, s}, {0, h}};
    for (int i = 0; i < 4; ++i)
      if (node->midEdge[i]) g.put(c, mids[i][0], mids[i][1], node->midEdge[i]);
  } else {
    const int mids[3][2] = {{h, 0}, {h, h}, {0, h}};
    for (int i = 0; i < 3; ++i)
      if (node->midEdge[i]) g.put(c, mids[i][0], mids[i][1], node->midEdge[i]);
  }
}

// ---- Emitting the polygons ----

// Counts the polygons (polygons null) or writes them as slots.
struct Emitter {
  const Grid &grid;
  int (*polygons)[4];
  int count = 0;

  void polygon(int a, int b, int c, int d) {
    if (polygons) {
      int *p = polygons[count];
      p[0] = a, p[1] = b, p[2] = c, p[3] = d;
    }
    ++count;
  }

  void fan(const Cell &c, const Fan &f, int start, const int (*positions)[2], int positionCount) {
    int h = c.span / 2;
    for (int k = 0; k < f.count; ++k) {
      int slots[4] = {-1, -1, -1, -1};
      for (int j = 0; j < 4 && f.corners[k][j] >= 0; ++j) {
        const int *p = positions[(start + f.corners[k][j]) % positionCount];
        slots[j] = grid.at(c, p[0] * h, p[1] * h);
      }
      polygon(slots[0], slots[1], slots[2], slots[3]);
    }
  }

  void quadCell(const Cell &c) {
    int s = c.span, h = s / 2;
    if (c.levels <= 0) {
      polygon(grid.at(c, 0, 0), grid.at(c, s, 0), grid.at(c, s, s), grid.at(c, 0, s));
      return;
    }
    int mask = (grid.filled(c, h, 0) ? 1 : 0) | (grid.filled(c, s, h) ? 2 : 0) |
               (grid.filled(c, h, s) ? 4 : 0) | (grid.filled(c, 0, h) ? 8 : 0);
    if (mask == 15 && grid.filled(c, h, h)) {
      Cell sub[4];
      grid.children(c, sub);
      for (const Cell &sc : sub) quadCell(sc);
      return;
    }
    const FanChoice &choice = kQuadChoices[mask];
    fan(c, kQuadFans[choice.fan], choice.start, kQuadPositions, 8);
  }

  void triangleCell(const Cell &c) {
    int s = c.span, h = s / 2;
    if (c.levels <= 0) {
      polygon(grid.at(c, 0, 0), grid.at(c, s, 0), grid.at(c, 0, s), -1);
      return;
    }
    int mask = (grid.filled(c, h, 0) ? 1 : 0) | (grid.filled(c, h, h) ? 2 : 0) |
               (grid.filled(c, 0, h) ? 4 : 0);
    if (mask == 7) {
      Cell sub[4];
      grid.children(c, sub);
      for (const Cell &sc : sub) triangleCell(sc);
      return;
    }
    const FanChoice &choice = kTriangleChoices[mask];
    fan(c, kTriangleFans[choice.fan], choice.start, kTrianglePositions, 6);
  }

  void cell(const Cell &c) {
    if (grid.triangle)
      triangleCell(c);
    else
      quadCell(c);
  }
};

// ---- Colours and texture coordinates ----

void clampedDisplay(const FaceColourState &state, const color &c, float out[3]) {
  toneMapApply(state.hasMap ? &state.map : nullptr, &c, out);
  // Written so that not-a-number goes to 0 as well.
  for (int i = 0; i < 3; ++i) out[i] = out[i] > 0.0f ? (out[i] < 1.0f ? out[i] : 1.0f) : 0.0f;
}

// What the colours of one face share.
struct FaceShading {
  color reflectance;  // effective reflectance over pi
  color glow;         // black unless the attr glows
  bool litTexture;
};

FaceShading shadingOf(const solSurface *s) {
  FaceShading f{};
  if (const attr *a = s->attr) {
    colorDivide(&f.reflectance, &a->effectiveReflectance, kPiF);
    if (a->flags & ATTR_GLOWS) f.glow = a->glowRadiance;
  }
  f.litTexture = (s->flags & SURF_LIT_TEXTURE) != 0;
  return f;
}

void vertexColours(const FaceColourState &state, const FaceShading &face, const elementVertex *v,
                   float first[3], float second[3]) {
  color incident;
  colorAdd(&incident, &v->colour, &state.ambient);
  color reflected;
  colorMultiply(&reflected, &face.reflectance, &incident);
  colorAdd(&reflected, &reflected, &face.glow);
  clampedDisplay(state, reflected, first);
  if (face.litTexture) {
    second[0] = second[1] = second[2] = 1.0f;
    return;
  }
  color own;
  colorAddScaled(&own, &face.glow, &incident, kInvPi);
  clampedDisplay(state, own, second);
}

void vertexTexCoords(const textureOrientation *o, const elementVertex *v, float out[3]) {
  out[0] = INFINITY;
  int kind = o ? (o->flags & TEXORIENT_KIND_MASK) : TEXORIENT_ENVIRONMENT;
  if (kind == TEXORIENT_ENVIRONMENT) return;
  if (kind == TEXORIENT_PER_VERTEX) {
    if (const vec3 *uvw = vertexTexCoordPart(v)) out[0] = uvw->x, out[1] = uvw->y, out[2] = uvw->z;
    return;
  }
  vec2 uv{0.0f, 0.0f};
  if (!texOrientCoords(&v->position, &uv, o, nullptr, nullptr, nullptr)) return;
  out[0] = uv.x, out[1] = uv.y, out[2] = 1.0f;
}

// ---- Arrays ----

void releaseArrays(faceMesh *m) {
  std::free(m->vertices);
  std::free(m->polygons);
  m->vertices = nullptr;
  m->normals = nullptr;
  m->texCoords = m->colour1 = m->colour2 = nullptr;
  m->indexOfSlot = m->slotOfIndex = nullptr;
  m->polygons = nullptr;
  m->level = -1;
  m->side = m->slotCount = m->vertexCount = m->polygonCount = 0;
}

// The per-slot arrays carved from one block, widest elements first.
bool allocSlots(faceMesh *m) {
  size_t n = static_cast<size_t>(m->slotCount);
  size_t perSlot =
      sizeof(elementVertex *) + sizeof(const vec3 *) + 9 * sizeof(float) + 2 * sizeof(int);
  auto *block = static_cast<char *>(std::calloc(n, perSlot));
  if (!block) {
    messageSetLastError("qvmsg", 4912,
                        static_cast<int>(n * perSlot > INT_MAX ? INT_MAX : n * perSlot));
    return false;
  }
  m->vertices = reinterpret_cast<elementVertex **>(block);
  m->normals = reinterpret_cast<const vec3 **>(block + n * sizeof(elementVertex *));
  m->texCoords =
      reinterpret_cast<float(*)[3]>(block + n * (sizeof(elementVertex *) + sizeof(const vec3 *)));
  m->colour1 = m->texCoords + n;
  m->colour2 = m->colour1 + n;
  m->indexOfSlot = reinterpret_cast<int *>(m->colour2 + n);
  m->slotOfIndex = m->indexOfSlot + n;
  return true;
}

bool outOfRange(const faceMesh *m, int i) { return !m || i < 0 || i >= m->vertexCount; }

}  // namespace

int elementTreeDepth(const solElement *node) {
  if (!node) return 0;
  if (node->kind != ELEMENT_INNER) return 1;
  int deepest = 0;
  for (const solElement *child : node->children) {
    int depth = elementTreeDepth(child);
    if (depth > deepest) deepest = depth;
  }
  return deepest + 1;
}

faceMesh *faceMeshCreate(solSurface *surface, solPatch *patch, textureOrientation *orientation) {
  auto *m = static_cast<faceMesh *>(std::calloc(1, sizeof(faceMesh)));
  if (!m) {
    messageSetLastError("qvmsg", 4912, static_cast<int>(sizeof(faceMesh)));
    return nullptr;
  }
  m->surface = surface;
  m->patch = patch;
  m->maxLevel = elementTreeDepth(patch->root);
  m->level = -1;
  m->cornerCount = patch->root && patch->root->corners[3] ? 4 : 3;
  m->orientation = orientation;
  return m;
}

void faceMeshFree(faceMesh *mesh) {
  if (!mesh) return;
  releaseArrays(mesh);
  std::free(mesh);
}

solPatch *faceMeshPatch(const faceMesh *mesh) { return mesh ? mesh->patch : nullptr; }

int faceMeshSetLevel(faceMesh *mesh, int level) {
  if (!mesh || !mesh->patch->root) return 0;
  if (level > mesh->maxLevel - 1) level = mesh->maxLevel - 1;
  if (level < 0) level = 0;
  if (level == mesh->level && mesh->vertices) return 1;
  releaseArrays(mesh);

  bool triangle = mesh->cornerCount == 3;
  // Deeper than the grid can address: treated as memory running out.
  if (level > 15) {
    messageSetLastError("qvmsg", 4912, INT_MAX);
    return 0;
  }
  int side = (1 << level) + 1;
  mesh->side = side;
  mesh->slotCount = triangle ? side * (side + 1) / 2 : side * side;
  if (!allocSlots(mesh)) {
    releaseArrays(mesh);
    return 0;
  }

  Grid grid{mesh, triangle};
  Cell root{0, 0, 1, side - 1, level};
  place(grid, mesh->patch->root, root);

  const FaceColourState &state = faceColourState();
  FaceShading face = shadingOf(mesh->surface);
  int count = 0;
  for (int slot = 0; slot < mesh->slotCount; ++slot) {
    const elementVertex *v = mesh->vertices[slot];
    if (!v) {
      mesh->indexOfSlot[slot] = -1;
      continue;
    }
    mesh->indexOfSlot[slot] = count;
    mesh->slotOfIndex[count++] = slot;
    mesh->normals[slot] = vertexNormalPart(v);
    vertexColours(state, face, v, mesh->colour1[slot], mesh->colour2[slot]);
    vertexTexCoords(mesh->orientation, v, mesh->texCoords[slot]);
  }
  mesh->vertexCount = count;

  Emitter counter{grid, nullptr};
  counter.cell(root);
  mesh->polygons =
      static_cast<int(*)[4]>(std::malloc(static_cast<size_t>(counter.count) * sizeof(int[4])));
  if (!mesh->polygons) {
    messageSetLastError("qvmsg", 4912, static_cast<int>(counter.count * sizeof(int[4])));
    releaseArrays(mesh);
    return 0;
  }
  Emitter writer{grid, mesh->polygons};
  writer.cell(root);
  // Slots to vertex indices.
  for (int p = 0; p < writer.count; ++p)
    for (int &corner : mesh->polygons[p])
      if (corner >= 0) corner = mesh->indexOfSlot[corner];
  mesh->polygonCount = writer.count;
  mesh->level = level;
  return 1;
}

int faceMeshMaxLevel(const faceMesh *mesh) { return mesh ? mesh->maxLevel : 0; }
int faceMeshCornerCount(const faceMesh *mesh) { return mesh ? mesh->cornerCount : 0; }
int faceMeshVertexCount(const faceMesh *mesh) { return mesh ? mesh->vertexCount : 0; }
int faceMeshTriangleCount(const faceMesh *mesh) { return mesh ? mesh->polygonCount : 0; }

int faceMeshHasMapping(const faceMesh *mesh) {
  return mesh && mesh->orientation &&
                 (mesh->orientation->flags & TEXORIENT_KIND_MASK) != TEXORIENT_ENVIRONMENT
             ? 1
             : 0;
}

elementVertex *faceMeshVertex(const faceMesh *mesh, int i) {
  return outOfRange(mesh, i) ? nullptr : mesh->vertices[mesh->slotOfIndex[i]];
}

const float *faceMeshVertexColor(const faceMesh *mesh, int i) {
  return outOfRange(mesh, i) ? nullptr : mesh->colour1[mesh->slotOfIndex[i]];
}

const float *faceMeshVertexColor2(const faceMesh *mesh, int i) {
  return outOfRange(mesh, i) ? nullptr : mesh->colour2[mesh->slotOfIndex[i]];
}

const vec3 *faceMeshVertexNormal(const faceMesh *mesh, int i) {
  return outOfRange(mesh, i) ? nullptr : mesh->normals[mesh->slotOfIndex[i]];
}

const float *faceMeshVertexTexCoord(const faceMesh *mesh, int i) {
  if (outOfRange(mesh, i)) return nullptr;
  const float *uvw = mesh->texCoords[mesh->slotOfIndex[i]];
  return std::isinf(uvw[0]) && uvw[0] > 0 ? nullptr : uvw;
}

int faceMeshTriangle(const faceMesh *mesh, int i, int *a, int *b, int *c, int *d) {
  if (!mesh || i < 0 || i >= mesh->polygonCount) return 0;
  const int *p = mesh->polygons[i];
  if (a) *a = p[0];
  if (b) *b = p[1];
  if (c) *c = p[2];
  if (d) {
    *d = p[3];
    return p[3];
  }
  return i;
}
