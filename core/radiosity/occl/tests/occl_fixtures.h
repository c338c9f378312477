// Small solutions for the ray-casting tests: surfaces, patches, root
// elements and corner vertices as plain records owned by a Scene (deques, so
// that addresses stay put), each surface appended to the surface list as it
// is made: one Scene per test, since the list keeps what it was given. Also
// the random scenes and the brute-force answers that the trees
// must reproduce exactly (used by the suite and by the benchmark's check).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "attrtable.h"
#include "geomtri.h"
#include "layertable.h"
#include "occlquery.h"
#include "occltree.h"
#include "ray.h"
#include "solmesh.h"
#include "surflist.h"
#include "surflistedit.h"

struct Scene {
  // The list starts empty, and is left empty: the surfaces go with the Scene.
  Scene() { surfListBegin(1); }
  ~Scene() { surfListEnd(); }
  Scene(const Scene &) = delete;
  Scene &operator=(const Scene &) = delete;

  std::deque<elementVertex> vertices;
  std::deque<solElement> elements;
  std::deque<solPatch> patches;
  std::deque<solSurface> surfaces;
  std::deque<attr> attrs;
  std::deque<layer> layers;

  // An untextured material; see-through when flags has ATTR_TRANSMITS.
  attr *material(uint16_t flags = 0, color transmittance = {0, 0, 0}, float factor = 0,
                 color diffuse = {0.5f, 0.5f, 0.5f}) {
    attr &a = attrs.emplace_back();
    a.flags = flags;
    a.transmittance = transmittance;
    a.specularTransmittance = factor;
    a.diffuse = diffuse;
    a.refractionIndex = 1.0f;
    return &a;
  }

  layer *addLayer(uint16_t flags) {
    layer &l = layers.emplace_back();
    l.flags = flags;
    return &l;
  }

  // A listed surface with no patch yet; its plane comes with the first patch.
  solSurface *addSurface(attr *material = nullptr, uint16_t flags = 0, layer *onLayer = nullptr) {
    solSurface &s = surfaces.emplace_back();
    s.attr = material;
    s.flags = flags;
    s.layer = onLayer;
    surfListAdd(&s);
    return &s;
  }

  // A patch of three or four corners, the root a leaf with its own vertices.
  solPatch *addPatch(solSurface *s, const std::vector<vec3> &corners) {
    solElement &root = elements.emplace_back();
    root.kind = ELEMENT_LEAF;
    for (size_t i = 0; i < corners.size() && i < 4; ++i) {
      elementVertex &v = vertices.emplace_back();
      v.position = corners[i];
      root.corners[i] = &v;
    }
    solPatch &p = patches.emplace_back();
    p.root = &root;
    p.resolution = 1;
    p.next = s->patches;
    s->patches = &p;
    if (p.next == nullptr) {
      if (corners.size() == 3)
        geomTriPlane(&s->normal, &s->offset, &corners[0], &corners[1], &corners[2]);
      else
        geomQuadPlane(&s->normal, &s->offset, &corners[0], &corners[1], &corners[2], &corners[3]);
    }
    return &p;
  }

  // A listed surface of one patch.
  solSurface *addPolygon(const std::vector<vec3> &corners, attr *material = nullptr,
                         uint16_t flags = 0, layer *onLayer = nullptr) {
    solSurface *s = addSurface(material, flags, onLayer);
    addPatch(s, corners);
    return s;
  }
};

// A unit square in the plane z = height, facing +z, scaled and moved.
inline std::vector<vec3> squareAt(float height, float x0 = 0, float y0 = 0, float side = 1) {
  return {{x0, y0, height}, {x0 + side, y0, height}, {x0 + side, y0 + side, height},
          {x0, y0 + side, height}};
}

inline ray rayAlong(vec3 origin, vec3 direction, float far = FLT_MAX) {
  ray r{};
  r.origin = origin;
  r.direction = direction;
  float length = std::sqrt(direction.x * direction.x + direction.y * direction.y +
                           direction.z * direction.z);
  if (length > 0)
    r.direction = vec3{direction.x / length, direction.y / length, direction.z / length};
  r.far = far;
  return r;
}

// ---- Random scenes and brute force ----

// Quads (planar, folded or concave) and triangles of a few units scattered
// in a cube of the given side, one surface each. Surfaces proper are planar
// (the surface hierarchy tests a surface's plane before its patches): with
// planarOnly the general quads are concave or convex in one plane.
inline void addRandomPolygons(Scene &scene, std::mt19937 &rng, int count, float side,
                              attr *(*materialFor)(Scene &, std::mt19937 &),
                              bool planarOnly = false) {
  std::uniform_real_distribution<float> where(0, side), offset(-1.5f, 1.5f), unit(0, 1);
  for (int i = 0; i < count; ++i) {
    vec3 centre{where(rng), where(rng), where(rng)};
    auto corner = [&] {
      return vec3{centre.x + offset(rng), centre.y + offset(rng), centre.z + offset(rng)};
    };
    std::vector<vec3> corners;
    float kind = unit(rng);
    if (kind < 0.3f) {
      corners = {corner(), corner(), corner()};
    } else if (kind < 0.6f) {
      // A parallelogram or a planar trapezoid.
      vec3 a = corner(), b = corner(), d = corner();
      float stretch = unit(rng) < 0.5f ? 1.0f : 0.5f + unit(rng);
      vec3 c{d.x + stretch * (b.x - a.x), d.y + stretch * (b.y - a.y), d.z + stretch * (b.z - a.z)};
      corners = {a, b, c, d};
    } else {
      corners = {corner(), corner(), corner(), corner()};
      if (planarOnly) {
        // The fourth corner moved into the plane of the first three.
        vec3 n;
        float d;
        geomTriPlane(&n, &d, &corners[0], &corners[1], &corners[2]);
        vec3 &p = corners[3];
        float off = n.x * p.x + n.y * p.y + n.z * p.z + d;
        p = vec3{p.x - off * n.x, p.y - off * n.y, p.z - off * n.z};
      }
    }
    uint16_t flags = unit(rng) < 0.2f ? SURF_ONE_SIDED : 0;
    scene.addPolygon(corners, materialFor(scene, rng), flags);
  }
}

inline attr *noMaterial(Scene &, std::mt19937 &) { return nullptr; }

// Glass whose transmissions have a few binary digits, so that products come
// out exactly the same in any order.
inline attr *dyadicGlass(Scene &scene, std::mt19937 &rng) {
  static const float levels[] = {0.5f, 0.75f, 0.875f, 1.0f};
  std::uniform_int_distribution<int> pick(0, 3);
  color t{levels[pick(rng)], levels[pick(rng)], levels[pick(rng)]};
  return scene.material(ATTR_TRANSMITS, t, 0.5f);
}

inline vec3 randomPoint(std::mt19937 &rng, float side) {
  std::uniform_real_distribution<float> where(-0.1f * side, 1.1f * side);
  return vec3{where(rng), where(rng), where(rng)};
}

inline vec3 randomDirection(std::mt19937 &rng) {
  std::normal_distribution<float> gauss;
  vec3 d;
  float length;
  do {
    d = vec3{gauss(rng), gauss(rng), gauss(rng)};
    length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  } while (length < 1e-3f);
  return vec3{d.x / length, d.y / length, d.z / length};
}

// The records of the listed surfaces that `takes` accepts (null: every one),
// in list order: what brute force tests.
typedef bool (*surfaceFilter)(const solSurface *);

inline std::vector<const rayElement *> recordsOf(surfaceFilter takes = nullptr) {
  std::vector<const rayElement *> records;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    if (!takes || takes(s))
      for (solPatch *p = s->patches; p; p = p->next)
        if (p->intersection) records.push_back(p->intersection);
  return records;
}

inline bool bruteAnyHit(const std::vector<const rayElement *> &records, const ray &r) {
  for (const rayElement *e : records)
    if (e->surface != r.surfaceLeft && e->surface != r.targetSurface && rayElementBlocks(e, &r))
      return true;
  return false;
}

inline int bruteTransmission(const std::vector<const rayElement *> &records, ray r,
                             color &colour) {
  for (const rayElement *e : records)
    if (e->surface != r.surfaceLeft && e->surface != r.targetSurface &&
        rayElementTransmission(e, &r, &colour))
      return 1;
  return 0;
}

// The nearest first-hit distance; 0 when none.
inline float bruteFirstHit(const std::vector<const rayElement *> &records, ray r) {
  float nearest = 0;
  for (const rayElement *e : records)
    if (e->surface != r.surfaceLeft && rayHitElement(e, &r)) nearest = r.far;
  return nearest;
}
