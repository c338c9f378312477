// The benchmark's scene: boxes of random size (0.2 to 1.2 m a side, six
// quads each) scattered in a hall of 100 x 100 x 10 m, and segments between
// random points of the hall. Every face is a surface of one patch; the
// eight corners of a box are shared by its faces.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "attrtable.h"
#include "ray.h"
#include "solmesh.h"
#include "surflist.h"
#include "surflistedit.h"

struct Hall {
  static constexpr float kSize[3] = {100, 100, 10};

  std::vector<elementVertex> vertices;
  std::vector<solElement> roots;
  std::vector<solPatch> patches;
  std::vector<solSurface> surfaces;
  attr material{};

  // Corners of each face in the order that makes its normal point out
  // (bit 0 of a corner index is max x, bit 1 max y, bit 2 max z).
  static constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  static constexpr float kNormals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0},
                                           {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};

  // Boxes for `quads` quads (whole boxes), listed on the surface list.
  void build(int quads, uint32_t seed) {
    int boxes = (quads + 5) / 6;
    vertices.resize(8 * static_cast<size_t>(boxes));
    roots.resize(6 * static_cast<size_t>(boxes));
    patches.resize(6 * static_cast<size_t>(boxes));
    surfaces.resize(6 * static_cast<size_t>(boxes));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> side(0.2f, 1.2f), unit(0, 1);
    for (int b = 0; b < boxes; ++b) {
      float lo[3], hi[3];
      for (int axis = 0; axis < 3; ++axis) {
        float s = side(rng);
        lo[axis] = unit(rng) * (kSize[axis] - s);
        hi[axis] = lo[axis] + s;
      }
      elementVertex *corner = &vertices[8 * static_cast<size_t>(b)];
      for (int i = 0; i < 8; ++i)
        corner[i].position = vec3{i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]};
      for (int f = 0; f < 6; ++f) {
        size_t k = 6 * static_cast<size_t>(b) + f;
        solElement &root = roots[k];
        root.kind = ELEMENT_LEAF;
        for (int i = 0; i < 4; ++i) root.corners[i] = &corner[kFaces[f][i]];
        solPatch &patch = patches[k];
        patch.root = &root;
        patch.resolution = 1;
        solSurface &surface = surfaces[k];
        surface.normal = vec3{kNormals[f][0], kNormals[f][1], kNormals[f][2]};
        const vec3 &p = root.corners[0]->position;
        surface.offset = -(surface.normal.x * p.x + surface.normal.y * p.y + surface.normal.z * p.z);
        surface.attr = &material;
        surface.patches = &patch;
        surfListAdd(&surface);
      }
    }
  }
};

// Segments between random points of the hall, set up as shadow rays.
inline std::vector<ray> hallSegments(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> x(0, Hall::kSize[0]), y(0, Hall::kSize[1]),
      z(0, Hall::kSize[2]);
  std::vector<ray> rays(static_cast<size_t>(count));
  for (ray &r : rays) {
    vec3 a{x(rng), y(rng), z(rng)}, b{x(rng), y(rng), z(rng)};
    raySegmentInit(&r, &a, &b, nullptr, nullptr);
  }
  return rays;
}

// The check mode (occl_check.cpp): the trees and the hierarchy against brute force.
int runCheck();
