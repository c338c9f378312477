// Hidden vertices: a few ray casts per vertex, their answer kept on the
// vertex, and the fill of a shot's light at hidden corners.
#include "hiddenvertex.h"

#include <cmath>
#include <unordered_map>

#include "geomvec.h"
#include "occlquery.h"
#include "occltree.h"
#include "qvcolor.h"
#include "ray.h"
#include "surflist.h"
#include "vecops.h"
#include "vertex.h"

using namespace qvgeom;

namespace {

constexpr uint16_t kCodeNone = 0x1FFF;  // 13 bits: 8.191 m and above
constexpr uint16_t kCoverBits = VERTEX_COVER_KNOWN | (kCodeNone << VERTEX_COVER_SHIFT);

// The occluder trees the kept answers were found with.
uint32_t knownGeneration = 0;

void forgetVertex(elementVertex *v) {
  if (v) v->displayFlags &= static_cast<uint16_t>(~kCoverBits);
}

void forgetNode(solElement *node) {
  for (elementVertex *v : node->corners) forgetVertex(v);
  if (node->kind == ELEMENT_LEAF) {
    for (elementVertex *v : node->midEdge) forgetVertex(v);
    return;
  }
  for (solElement *child : node->children)
    if (child) forgetNode(child);
}

// Answers found before the occluders changed (a surface moved, removed,
// or its layer switched) are dropped.
void forgetStaleAnswers() {
  const uint32_t generation = occlTreesGeneration();
  if (generation == knownGeneration) return;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    for (solPatch *p = s->patches; p; p = p->next)
      if (p->root) forgetNode(p->root);
  knownGeneration = generation;
}

struct Hit {
  bool found = false;
  bool back = false;  // the ray meets the surface from behind
  float rise = 0;     // the hit's height above the vertex
};

Hit firstHit(const occluderTree *tree, const solSurface *surface, const vec3 &at,
             const vec3 &normal, const vec3 &direction) {
  Hit out;
  ray r{};
  rayInit(&r, &at, &direction, 1, const_cast<solSurface *>(surface));
  if (!occlTreeFirstHit2(tree, &r) || !r.hit.surface) return out;
  out.found = true;
  out.back = dot(direction, r.hit.surface->normal) > 0.0f;
  out.rise = dot(sub(r.hit.position, at), normal);
  if (!out.back) {
    // A box standing on the floor puts its bottom where the floor is: of
    // two faces in one place, the back one closes the box.
    ray again{};
    rayInit(&again, &at, &direction, 1, r.hit.surface);
    again.far = r.hit.distance + 2.0f * geomGetDistanceTol() + rayGetOffset();
    if (occlTreeFirstHit2(tree, &again) && again.hit.surface && again.hit.surface != surface &&
        dot(direction, again.hit.surface->normal) > 0.0f)
      out.back = true;
  }
  return out;
}

float findCover(const solSurface *surface, const elementVertex *v) {
  const occluderTree *tree = occlTreeOpaque();
  if (!tree || !tree->nodes) return HIDDEN_NOT_COVERED;
  const vec3 *own = vertexNormalPart(v);
  const vec3 normal = own ? *own : surface->normal;
  const Hit up = firstHit(tree, surface, v->position, normal, normal);
  if (!up.found) return HIDDEN_NOT_COVERED;
  if (!up.back) return up.rise;
  // A back face straight above may be the underside of a single-sided
  // slab: only a vertex closed in on every side is inside.
  const int smallest = std::fabs(normal.x) < std::fabs(normal.y)
                       ? (std::fabs(normal.x) < std::fabs(normal.z) ? 0 : 2)
                       : (std::fabs(normal.y) < std::fabs(normal.z) ? 1 : 2);
  vec3 away{0, 0, 0};
  qvgeom::axis(away, smallest) = 1.0f;
  vec3 t1 = cross(away, normal);
  geomVec3Normalize(&t1);
  const vec3 t2 = cross(normal, t1);
  const float along = 0.9659258f, rise = 0.2588190f;  // sin and cos of 75 degrees
  for (const vec3 &t : {t1, scale(t1, -1.0f), t2, scale(t2, -1.0f)}) {
    const Hit side = firstHit(tree, surface, v->position, normal,
                              add(scale(t, along), scale(normal, rise)));
    if (!side.found || !side.back) return HIDDEN_NOT_COVERED;
  }
  return 0.0f;
}

uint16_t coverCode(float cover) {
  if (!(cover < kCodeNone * 0.001f)) return kCodeNone;
  return static_cast<uint16_t>(std::ceil(cover * 1000.0f));
}

struct Fill {
  color sum{0.0f, 0.0f, 0.0f};
  int count = 0;
  bool hasValue = false;
};

void fillLeaves(const solSurface *surface, solElement *node, float size,
                std::unordered_map<elementVertex *, Fill> &fills) {
  if (node->kind != ELEMENT_LEAF) {
    for (solElement *child : node->children)
      if (child) fillLeaves(surface, child, size * 0.5f, fills);
    return;
  }
  const int n = node->corners[3] ? 4 : 3;
  bool hidden[4] = {};
  int hiddenCount = 0;
  for (int k = 0; k < n; ++k) {
    hidden[k] = hiddenVertexTest(surface, node->corners[k], size) != 0;
    hiddenCount += hidden[k];
  }
  if (hiddenCount == 0 || hiddenCount == n) return;
  Fill visible;
  for (int k = 0; k < n; ++k) {
    const vertexRef *ref = node->corners[k]->reference;
    if (hidden[k] || !ref) continue;
    colorAdd(&visible.sum, &visible.sum, &ref->colour);
    ++visible.count;
    visible.hasValue = visible.hasValue || ref->hasValue;
  }
  if (visible.count == 0) return;
  for (int k = 0; k < n; ++k) {
    if (!hidden[k]) continue;
    Fill &f = fills[node->corners[k]];
    colorAdd(&f.sum, &f.sum, &visible.sum);
    f.count += visible.count;
    f.hasValue = f.hasValue || visible.hasValue;
  }
}

}  // namespace

void hiddenVerticesRefresh(void) {
  forgetStaleAnswers();
}

float hiddenVertexCover(const solSurface *surface, elementVertex *v) {
  if (!surface || !v) return HIDDEN_NOT_COVERED;
  forgetStaleAnswers();
  if (!(v->displayFlags & VERTEX_COVER_KNOWN)) {
    const uint16_t code = coverCode(findCover(surface, v));
    v->displayFlags = static_cast<uint16_t>((v->displayFlags & ~kCoverBits) | VERTEX_COVER_KNOWN |
                                            (code << VERTEX_COVER_SHIFT));
  }
  const uint16_t code = static_cast<uint16_t>(v->displayFlags >> VERTEX_COVER_SHIFT);
  return code == kCodeNone ? HIDDEN_NOT_COVERED : code * 0.001f;
}

int hiddenVertexTest(const solSurface *surface, elementVertex *v, float elementSize) {
  return hiddenVertexCover(surface, v) <= 0.25f * elementSize ? 1 : 0;
}

void hiddenVerticesFill(const solSurface *surface) {
  if (!surface) return;
  std::unordered_map<elementVertex *, Fill> fills;
  for (solPatch *p = surface->patches; p; p = p->next)
    if (p->root) fillLeaves(surface, p->root, p->longestEdge * p->resolution, fills);
  for (auto &[vertex, fill] : fills) {
    vertexRef *ref = vertex->reference;
    if (!ref) continue;
    colorScale(&ref->colour, &fill.sum, 1.0f / static_cast<float>(fill.count));
    ref->hasValue = fill.hasValue ? 1 : 0;
  }
}
