// Shared by the mesh-builder tests: a solution surface list and the
// builder's pools around each test, plane groups run through the builder
// in the set-up's order, and the emitted surfaces read back as plain data
// with the checks every mesh must pass.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "attrtable.h"
#include "geomtri.h"
#include "layertable.h"
#include "light.h"
#include "lightlists.h"
#include "meshbuild.h"
#include "solmesh.h"
#include "surflist.h"
#include "surflistedit.h"
#include "texorientstore.h"
#include "vertex.h"

namespace mbfix {

inline vec3 add(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 sub(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 scale(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(vec3 a, vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(vec3 a) { return std::sqrt(dot(a, a)); }

// One input polygon: 3 or 4 corners, with optional normals and texture
// coordinates per corner.
struct Poly {
  std::vector<vec3> corners;
  std::vector<vec3> normals;
  std::vector<vec3> uvs;
  float subdivision = 1.0f;
};

// A polygon on the plane z = 0 from (x, y) pairs.
inline Poly flat(std::initializer_list<std::pair<float, float>> xy) {
  Poly p;
  for (auto [x, y] : xy) p.corners.push_back({x, y, 0});
  return p;
}

// How a plane group is built.
struct Group {
  vec3 normal{0, 0, 1};
  float d = 0;
  float weldTol = 1e-3f;
  float minArea = 1e6f;        // no splits unless a test asks for them
  float quadThreshold = 1.0f;  // 1 and above: no quad merging
  uint16_t flags = 0;          // polygon flags of the group
  uint16_t orientKind = 0;
  vec3 orientPoints[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
};

// A patch as emitted: its corners and its neighbours by index into the
// list of all patches (-1 for none).
struct PatchData {
  std::vector<vec3> corners;
  std::vector<elementVertex *> vertices;
  int neighbours[4] = {-1, -1, -1, -1};
  float resolution = 0;
  solPatch *record = nullptr;
};

struct SurfaceData {
  solSurface *record = nullptr;
  std::vector<int> patches;  // indices into Result::patches
};

struct Result {
  std::vector<SurfaceData> surfaces;
  std::vector<PatchData> patches;

  float totalArea() const {
    float sum = 0;
    for (const PatchData &p : patches) sum += area(p);
    return sum;
  }
  static float area(const PatchData &p) {
    const std::vector<vec3> &c = p.corners;
    if (c.size() == 3) return geomTriArea(&c[0], &c[1], &c[2]);
    return geomQuadArea(&c[0], &c[1], &c[2], &c[3], nullptr);
  }
  // Links that point at a patch whose link does not point back along the
  // same edge, reversed.
  std::vector<std::string> oneWayLinks() const;
  // Patches that are not 3 or 4 corners turning counterclockwise about n.
  std::vector<std::string> badWindings(vec3 n) const;
  // A corner of one patch inside an edge of another (a T-junction).
  std::vector<std::string> tJunctions(float tolerance) const;
};

inline std::vector<std::string> Result::oneWayLinks() const {
  std::vector<std::string> bad;
  for (size_t i = 0; i < patches.size(); i++) {
    const PatchData &p = patches[i];
    size_t n = p.vertices.size();
    for (size_t e = 0; e < n; e++) {
      int j = p.neighbours[e];
      if (j < 0) continue;
      const PatchData &q = patches[j];
      size_t m = q.vertices.size();
      bool back = false;
      for (size_t f = 0; f < m; f++)
        back = back || (q.neighbours[f] == static_cast<int>(i) &&
                        q.vertices[f] == p.vertices[(e + 1) % n] &&
                        q.vertices[(f + 1) % m] == p.vertices[e]);
      if (!back) bad.push_back("patch " + std::to_string(i) + " edge " + std::to_string(e));
    }
  }
  return bad;
}

inline std::vector<std::string> Result::badWindings(vec3 n) const {
  std::vector<std::string> bad;
  for (size_t i = 0; i < patches.size(); i++) {
    const std::vector<vec3> &c = patches[i].corners;
    bool ok = c.size() == 3 || c.size() == 4;
    for (size_t k = 0; ok && k < c.size(); k++) {
      vec3 in = sub(c[(k + 1) % c.size()], c[k]);
      vec3 out = sub(c[(k + 2) % c.size()], c[(k + 1) % c.size()]);
      ok = dot(cross(in, out), n) > 0;
    }
    if (!ok) bad.push_back("patch " + std::to_string(i));
  }
  return bad;
}

inline std::vector<std::string> Result::tJunctions(float tolerance) const {
  std::vector<std::string> bad;
  for (size_t i = 0; i < patches.size(); i++) {
    const std::vector<vec3> &c = patches[i].corners;
    for (size_t e = 0; e < c.size(); e++) {
      vec3 a = c[e], b = c[(e + 1) % c.size()], ab = sub(b, a);
      float length2 = dot(ab, ab);
      for (const PatchData &q : patches)
        for (const vec3 &w : q.corners) {
          float lambda = dot(sub(w, a), ab) / length2;
          vec3 off = sub(sub(w, a), scale(ab, lambda));
          float along = lambda * std::sqrt(length2), rest = (1 - lambda) * std::sqrt(length2);
          if (along > tolerance && rest > tolerance && length(off) <= tolerance)
            bad.push_back("patch " + std::to_string(i) + " edge " + std::to_string(e));
        }
    }
  }
  return bad;
}

class MeshBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    surfListBegin(1);
    texOrientInit();
    // Window groups emit window lights.
    lightsInit();
    lightListsInit();
    meshBuilderInitPools();
    attrTableInit(&attrs_, "test");
    layerTableInit(&layers_);
    grey_ = attrTableAdd(&attrs_, "grey");
    walls_ = layerTableAdd(&layers_, "walls");
  }
  void TearDown() override {
    meshBuilderFreePools();
    lightListsFree();
    lightsFree();
    surfListEnd();
    texOrientFree();
    layerTableFree(&layers_);
    attrTableFree(&attrs_);
  }

  // Begins a builder for the group and adds the polygons.
  void begin(meshBuilder &b, const Group &g, const std::vector<Poly> &polys) {
    meshSurface *first = meshBuilderBegin(&b, &g.normal, g.d, grey_, walls_, g.orientKind,
                                          g.orientPoints, g.weldTol);
    ASSERT_NE(first, nullptr);
    first->flags = g.flags;
    for (const Poly &p : polys)
      meshBuilderAddPolygon(&b, first, static_cast<int>(p.corners.size()), p.corners.data(),
                            p.normals.empty() ? nullptr : p.normals.data(),
                            p.uvs.empty() ? nullptr : p.uvs.data(), p.subdivision);
  }

  // Runs the passes after the polygons, in the set-up's order.
  static void improveAndEmit(meshBuilder &b, const Group &g) {
    meshBuilderJoin(&b);
    meshBuilderFlipEdges(&b);
    while (meshBuilderSplitBoundary(&b, g.minArea)) meshBuilderFlipEdges(&b);
    while (meshBuilderSplitStrips(&b, g.minArea)) meshBuilderFlipEdges(&b);
    meshBuilderRemoveDegenerate(&b);
    meshBuilderFindSurfaces(&b);
    meshBuilderMergeRectangles(&b);
    if (g.quadThreshold < 1.0f) meshBuilderMergeQuads(&b, g.quadThreshold, 3);
    meshBuilderEmit(&b);
    meshBuilderEnd(&b);
  }

  // The whole plane group through the builder; the surfaces emitted so far.
  Result build(const Group &g, const std::vector<Poly> &polys) {
    meshBuilder b;
    begin(b, g, polys);
    improveAndEmit(b, g);
    return collect();
  }

  // Every surface of the solution's list with its patches.
  static Result collect() {
    Result r;
    std::vector<solPatch *> records;
    for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
      SurfaceData sd;
      sd.record = s;
      for (solPatch *p = s->patches; p; p = p->next) {
        sd.patches.push_back(static_cast<int>(r.patches.size()));
        PatchData pd;
        pd.record = p;
        pd.resolution = p->resolution;
        for (elementVertex *v : p->root->corners)
          if (v) {
            pd.corners.push_back(v->position);
            pd.vertices.push_back(v);
          }
        r.patches.push_back(pd);
        records.push_back(p);
      }
      r.surfaces.push_back(sd);
    }
    std::unordered_map<const solPatch *, int> indexOf;
    for (size_t j = 0; j < records.size(); j++) indexOf[records[j]] = static_cast<int>(j);
    for (PatchData &pd : r.patches)
      for (int e = 0; e < 4; e++) {
        auto it = indexOf.find(pd.record->neighbours[e]);
        if (it != indexOf.end()) pd.neighbours[e] = it->second;
      }
    return r;
  }

  attrTable attrs_{};
  layerTable layers_{};
  attr *grey_ = nullptr;
  layer *walls_ = nullptr;
};

}  // namespace mbfix
