// Shared by the solution-file tests: the engine's state and the five
// tables a solution file holds, emptied the way the solution API empties
// them before a read; writing into bytes and reading bytes back; and a
// small room lit by lights of several kinds until its surfaces refine.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arealight.h"
#include "attrtable.h"
#include "byteorder.h"
#include "dirlight.h"
#include "lamptable.h"
#include "layertable.h"
#include "light.h"
#include "lightlists.h"
#include "linearlight.h"
#include "mesh.h"
#include "natlight.h"
#include "occltree.h"
#include "pointlight.h"
#include "procparams.h"
#include "progressive.h"
#include "qvmessage.h"
#include "receiver.h"
#include "solapi.h"
#include "solfile.h"
#include "surflist.h"
#include "surflistedit.h"
#include "texorientstore.h"
#include "texsurface.h"
#include "texturetable.h"
#include "vertex.h"
#include "view.h"

namespace solfix {

// The whole contents of a stream from its start.
inline std::string contentsOf(FILE *f) {
  std::string bytes;
  std::rewind(f);
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  return bytes;
}

// A read-only stream over bytes (a copy kept alive with the stream).
class Input {
 public:
  explicit Input(const std::string &bytes) : bytes_(bytes) {
    stream = fmemopen(bytes_.empty() ? nullptr : bytes_.data(), bytes_.size(), "rb");
    if (!stream) stream = std::tmpfile();  // fmemopen refuses an empty buffer
  }
  ~Input() { std::fclose(stream); }
  Input(const Input &) = delete;
  Input &operator=(const Input &) = delete;
  FILE *stream;

 private:
  std::string bytes_;
};

inline std::string readFile(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return "";
  std::string bytes = contentsOf(f);
  std::fclose(f);
  return bytes;
}

inline void writeFile(const std::string &path, const std::string &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A file in the test's own folder (each test runs in a process of its own).
inline std::string tempPath(const std::string &name) {
  static QvScratchDir dir;
  return dir.file(name);
}

inline uint16_t u16At(const std::string &bytes, size_t at) {
  return be::getU16(reinterpret_cast<const unsigned char *>(bytes.data() + at));
}
inline uint32_t u32At(const std::string &bytes, size_t at) {
  return be::getU32(reinterpret_cast<const unsigned char *>(bytes.data() + at));
}
inline void putU16At(std::string &bytes, size_t at, uint16_t v) {
  be::putU16(reinterpret_cast<unsigned char *>(&bytes[at]), v);
}
inline void putU32At(std::string &bytes, size_t at, uint32_t v) {
  be::putU32(reinterpret_cast<unsigned char *>(&bytes[at]), v);
}
inline void putF32At(std::string &bytes, size_t at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  putU32At(bytes, at, bits);
}

constexpr char kMagicLines[] = "Helvantrix Radiosity\n!\n";
constexpr size_t kHeaderAt = sizeof kMagicLines - 1;

// Vertex parts of a grid.
enum { WITH_NORMALS = 1, WITH_UVS = 2 };

class SolFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    messageClearError();
    ASSERT_EQ(solInit(1), 1);
    radReset();  // the iteration count outlives a solution
    solSetVisibilityMode(0);
    tables = {solGetView(), solGetAttrTable(), solGetTextureTable(), solGetLayerTable(),
              solGetSourceTable()};
    attrs = tables.attrs;
    textures = tables.textures;
    layers = tables.layers;
    lamps = tables.lamps;
    grey = material("grey", 0.5f);
  }
  void TearDown() override {
    solFree();
    solSetReadName(nullptr);
    solSetWriteName(nullptr);
  }

 public:
  // What the solution API does before a read: no lights, surfaces or
  // iterations, the tables as a new solution has them.
  void resetSolution() {
    solSetTables(nullptr, nullptr, nullptr, nullptr, nullptr);
    grey = nullptr;
  }

  // An empty solution with its grey material.
  void freshSolution() {
    resetSolution();
    grey = material("grey", 0.5f);
  }

  static void prepareSolution() { ASSERT_EQ(solPrepare(), 1); }

  // The file solWriteStream writes.
  std::string written(int visibleLayers = 0) {
    FILE *f = std::tmpfile();
    EXPECT_EQ(solWriteStream(f, &tables, nullptr, 0, visibleLayers), 1) << messageGetLastError();
    std::string bytes = contentsOf(f);
    std::fclose(f);
    return bytes;
  }

  // Reads bytes into the emptied solution; solReadStream's result.
  int read(const std::string &bytes, int steps = 0, progressFunc progress = nullptr) {
    resetSolution();
    Input in(bytes);
    return solReadStream(in.stream, &tables, progress, steps);
  }

  // Reads and prepares as the solution API does, then writes again.
  std::string rewritten(const std::string &bytes) {
    EXPECT_EQ(read(bytes), 1) << messageGetLastError();
    prepareSolution();
    return written();
  }

  attr *material(const char *name, float reflectance) {
    attr *a = attrTableAdd(attrs, name);
    color diffuse{reflectance, reflectance, reflectance};
    attrSetMaterial(a, &diffuse, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    return a;
  }

  layer *makeLayer(const char *name, int visible, int on) {
    layer *l = layerTableAdd(layers, name);
    layerSetFlags(l, visible, LAYER_VISIBLE);
    layerSetFlags(l, on, LAYER_ON);
    return l;
  }

  // A listed surface of nu x nv patches from origin along u and v (the
  // normal u x v), corners shared, neighbours linked (edge 0 toward -v, 1
  // +u, 2 +v, 3 -u), its vertices with the parts asked for.
  solSurface *grid(vec3 origin, vec3 u, vec3 v, int nu, int nv, attr *a, layer *l = nullptr,
                   int parts = 0) {
    vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / length, n.y / length, n.z / length};
    const float offset = -(n.x * origin.x + n.y * origin.y + n.z * origin.z);
    solSurface *s = surfCreate(&n, offset, a, l);
    if (parts & WITH_NORMALS) s->flags |= SURF_NORMALS;
    if (parts & WITH_UVS) s->flags |= SURF_UVS;
    std::vector<elementVertex *> corners((nu + 1) * (nv + 1));
    for (int j = 0; j <= nv; ++j)
      for (int i = 0; i <= nu; ++i) {
        vec3 p{origin.x + i * u.x + j * v.x, origin.y + i * u.y + j * v.y,
               origin.z + i * u.z + j * v.z};
        vec3 uvw{float(i) / nu, float(j) / nv, 0.0f};
        corners[j * (nu + 1) + i] = vertexNew(&p, parts & WITH_NORMALS ? &n : nullptr,
                                              parts & WITH_UVS ? &uvw : nullptr);
      }
    auto at = [&](int i, int j) { return corners[j * (nu + 1) + i]; };
    std::vector<solPatch *> patches(nu * nv);
    for (int j = 0; j < nv; ++j)
      for (int i = 0; i < nu; ++i)
        patches[j * nu + i] =
            patchCreate(s, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), 1.0f);
    auto patchAt = [&](int i, int j) -> solPatch * {
      return i < 0 || j < 0 || i >= nu || j >= nv ? nullptr : patches[j * nu + i];
    };
    for (int j = 0; j < nv; ++j)
      for (int i = 0; i < nu; ++i)
        patchSetNeighbours(patchAt(i, j), patchAt(i, j - 1), patchAt(i + 1, j),
                           patchAt(i, j + 1), patchAt(i - 1, j));
    surfListAdd(s);
    return s;
  }

  // A listed surface of one triangle.
  solSurface *triangle(vec3 a, vec3 b, vec3 c, attr *m) {
    vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / length, n.y / length, n.z / length};
    solSurface *s = surfCreate(&n, -(n.x * a.x + n.y * a.y + n.z * a.z), m, nullptr);
    patchCreate(s, vertexNew(&a, nullptr, nullptr), vertexNew(&b, nullptr, nullptr),
                vertexNew(&c, nullptr, nullptr), nullptr, 1.0f);
    surfListAdd(s);
    return s;
  }

  // A 4 x 3 x 2.5 room: a textured floor with its own orientation, walls
  // with normals and with texture coordinates, a window, a triangle on the
  // ceiling; point, area, linear and directional lights with sun and sky,
  // shot until the surfaces are refined.
  void litRoom() {
    attr *wall = material("wall", 0.7f);
    attr *floorMaterial = material("floor", 0.4f);
    attrSetTexture(floorMaterial, textureTableFindOrAdd(textures, "wood.rgb"));
    layer *walls = makeLayer("walls", 1, 1);
    layer *lamps = makeLayer("lamps", 1, 1);
    const vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, mx{-1, 0, 0}, my{0, -1, 0};
    solSurface *floor = grid({0, 0, 0}, x, y, 4, 3, floorMaterial);
    const vec3 v0{0, 0, 0}, v1{1, 0, 0}, v2{0, 1, 0};
    solSurfaceSetTextureOrientation(floor, &v0, &v1, &v2, 0x800);
    grid({0, 3, 2.5f}, x, my, 4, 3, wall, walls);                       // ceiling
    grid({0, 0, 0}, z, y, 2, 3, wall, walls, WITH_NORMALS);             // x = 0
    grid({4, 3, 0}, z, my, 2, 3, wall, walls, WITH_UVS);                // x = 4
    grid({4, 0, 0}, mx, z, 4, 2, wall, walls, WITH_NORMALS | WITH_UVS); // y = 0
    solSurface *window = grid({0, 3, 0.5f}, x, z, 2, 1, wall, walls);    // y = 3
    ASSERT_EQ(solSurfaceSetWindow(window, 1, 1), 1);
    triangle({1, 1, 2.49f}, {1, 2, 2.49f}, {2, 1, 2.49f}, grey);

    const color white{1, 1, 1}, warm{1, 0.9f, 0.8f};
    const vec3 lampAt{2, 1.5f, 2.2f};
    ASSERT_NE(solCreatePointLight(0, &lampAt, &white, &warm, nullptr, nullptr, lamps), nullptr);
    const vec3 a0{1, 1, 2.45f}, a1{1.5f, 1, 2.45f}, a2{1.5f, 1.5f, 2.45f}, a3{1, 1.5f, 2.45f};
    ASSERT_NE(solCreateAreaLight(0, &a0, &a1, &a2, &a3, &white, &white, nullptr, nullptr, lamps),
              nullptr);
    const vec3 l0{3, 0.5f, 2.3f}, l1{3, 2.5f, 2.3f};
    ASSERT_NE(solCreateLinearLight(0, &l0, &l1, &white, &warm, nullptr, nullptr, nullptr),
              nullptr);
    const vec3 down{0.2f, 0.1f, -1};
    ASSERT_NE(solCreateDirLight(0, &down, &white, &white, 50.0f, nullptr), nullptr);

    receiverSetMaxElementSize(0.6f);
    receiverSetMinElementSize(0.1f);
    receiverSetContrastThreshold(0.3f);
    ASSERT_NO_FATAL_FAILURE(prepareSolution());
    ASSERT_EQ(occlUpdate(), 1);
    ASSERT_EQ(occlUpdateAll(), 1);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(radStep(), 1) << messageGetLastError();
  }

  solFileTables tables{};
  textureTable *textures = nullptr;
  attrTable *attrs = nullptr;
  layerTable *layers = nullptr;
  lampTable *lamps = nullptr;
  attr *grey = nullptr;
};

// Every node of a surface's trees, roots first, in pre-order.
inline void collectNodes(solElement *node, std::vector<solElement *> &out) {
  out.push_back(node);
  if (node->kind == ELEMENT_INNER)
    for (solElement *child : node->children) collectNodes(child, out);
}

inline size_t nodeCount(const solSurface *s) {
  std::vector<solElement *> nodes;
  for (solPatch *p = s->patches; p; p = p->next) collectNodes(p->root, nodes);
  return nodes.size();
}

}  // namespace solfix
