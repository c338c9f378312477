// Hidden vertices: a few ray casts per vertex, their answer kept on the
// vertex, and the fill of a shot's light at hidden corners.
#include "hiddenvertex.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <utility>

#include "geomvec.h"
#include "meshtree.h"
#include "occlquery.h"
#include "occltree.h"
#include "qvcolor.h"
#include "ray.h"
#include "shoot.h"
#include "shoot_private.h"
#include "shootstate.h"
#include "surflist.h"
#include "vecops.h"
#include "vertex.h"
#include "workpool.h"

using namespace qvgeom;

namespace {

constexpr uint16_t kCodeNone = 0xFFF;  // 12 bits of 2 mm: 8.19 m and above
constexpr float kCodeUnit = 0.002f;
constexpr uint16_t kCoverBits = VERTEX_COVER_KNOWN | (kCodeNone << VERTEX_COVER_SHIFT);
constexpr uint16_t kBesideBits = VERTEX_SOLUTION_FLAGS;

// The occluder trees the kept answers were found with.
uint32_t knownGeneration = 0;
// A solution was read with its decisions since the last refresh.
bool decisionsRead = false;

void forgetNode(solElement *node, uint16_t bits) {
  const uint16_t keep = static_cast<uint16_t>(~bits);
  for (elementVertex *v : node->corners)
    if (v) v->displayFlags &= keep;
  if (node->kind == ELEMENT_LEAF) {
    for (elementVertex *v : node->midEdge)
      if (v) v->displayFlags &= keep;
    return;
  }
  for (solElement *child : node->children)
    if (child) forgetNode(child, bits);
}

// Answers found before the occluders changed (a surface moved, removed,
// or its layer switched) are dropped, and so are the decisions made with
// them, but for those of a solution just read: the trees were built anew
// for it, and its decisions were made on the same geometry.
void forgetStaleAnswers() {
  const uint32_t generation = occlTreesGeneration();
  if (generation == knownGeneration) return;
  const uint16_t bits = decisionsRead ? kCoverBits : kCoverBits | kBesideBits;
  decisionsRead = false;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    for (solPatch *p = s->patches; p; p = p->next)
      if (p->root) forgetNode(p->root, bits);
  knownGeneration = generation;
}

struct Hit {
  bool found = false;
  bool back = false;  // the ray meets the surface from behind
  float rise = 0;     // the hit's height above the vertex
  vec3 position{};
  const solSurface *surface = nullptr;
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
  out.position = r.hit.position;
  out.surface = r.hit.surface;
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
    if (!side.found) return HIDDEN_NOT_COVERED;
    if (side.back) continue;
    // Furniture without a bottom face: the ray leaves through the open
    // bottom onto the floor, which is closed in under the furniture's top.
    const vec3 &floorNormal = side.surface->normal;
    const Hit over = firstHit(tree, side.surface, side.position, floorNormal, floorNormal);
    if (!over.found || !over.back) return HIDDEN_NOT_COVERED;
  }
  return 0.0f;
}

uint16_t coverCode(float cover) {
  if (!(cover < kCodeNone * kCodeUnit)) return kCodeNone;
  return static_cast<uint16_t>(std::ceil(cover / kCodeUnit));
}

// Halvings of an edge in the search for where it comes out from under a
// cover: a sixty-fourth of the element.
constexpr int kEmergenceSteps = 6;

// The fraction of the way from a hidden corner to a visible one at which
// the edge is first seen (1 when only the visible end is). The side of a
// closed object is met by a ray along the edge just off the surface; a
// cover overhead is found by halving the edge, which the cover test cannot
// do within a few millimetres of a side.
float emergence(const solSurface *surface, const vec3 &hidden, const vec3 &seen,
                const vec3 &normal, float size) {
  const float length = qvgeom::length(sub(seen, hidden));
  if (!(length > 0.0f)) return 1.0f;
  const float lift = 2.0f * (rayGetOffset() + geomGetDistanceTol());
  const float margin = 2.0f * rayGetOffset() / length;
  if (const occluderTree *tree = occlTreeOpaque(); tree && tree->nodes) {
    const vec3 along = scale(sub(seen, hidden), 1.0f / length);
    const Hit side = firstHit(tree, surface, add(hidden, scale(normal, lift)), normal, along);
    const float t = side.found ? dot(sub(side.position, hidden), along) / length : 1.0f;
    if (side.back && t < 1.0f) return std::min(1.0f, t + margin);
  }
  float inside = 0.0f, outside = 1.0f;
  for (int i = 0; i < kEmergenceSteps; ++i) {
    const float middle = 0.5f * (inside + outside);
    elementVertex probe{};
    probe.position = add(hidden, scale(sub(seen, hidden), middle));
    if (hiddenVertexTest(surface, &probe, size))
      inside = middle;
    else
      outside = middle;
  }
  return std::min(1.0f, outside + margin);
}

// The light of the shot at a point of the receiver, as a vertex there would get it.
void lightAt(light *l, shooterPair *pair, const vec3 &at, const vec3 *normal, color *out) {
  elementVertex probe{};
  probe.position = at;
  shootSetReceiverNormal(normal);
  radShotIrradiance(l, &probe, pair, out);
}

// The light a shot gives right beside the furniture, where an edge from a
// hidden corner comes out from under it, and at the edge's visible corner.
struct Beside {
  color light;
  color further;  // halfway on from there to the visible corner
  color seen;
};

// Furniture often shades the surface right beside it from the light that
// reaches the element's far corners; a hidden corner then keeps its own
// value, which draws that shade better than any lit value would. Beside
// light at least this share of the far corner's counts as unshaded.
constexpr float kUnshadedShare = 0.75f;

bool unshadedAt(const color &light, const color &seen) {
  const float beside = colorMagnitude(&light), far = colorMagnitude(&seen);
  // A deleted light shoots the negative of what it shot: the same answer.
  if (far < 0.0f) return beside <= kUnshadedShare * far && beside < 0.0f;
  return beside >= kUnshadedShare * far && beside > 0.0f;
}

// Right at the furniture's side a shadow ray may graze past it; a shade
// cast there reaches on, so the light is looked at further on as well.
bool unshaded(const Beside &b) {
  return unshadedAt(b.light, b.seen) && unshadedAt(b.further, b.seen);
}

// A leaf with hidden and visible corners, as the walk meets it.
struct MixedLeaf {
  const solElement *leaf;
  float size;
  unsigned hidden;  // bit k: corner k is hidden
};

// An edge from a hidden corner to a visible one, for an element of the size.
struct EdgeKey {
  elementVertex *hidden;
  elementVertex *seen;
  float size;
  bool operator==(const EdgeKey &) const = default;
};

struct EdgeKeyHash {
  std::size_t operator()(const EdgeKey &k) const {
    return (std::hash<const void *>()(k.hidden) * 31u ^ std::hash<const void *>()(k.seen)) * 31u ^
           std::hash<float>()(k.size);
  }
};

// What looking at the light along an edge found.
struct Look {
  bool emerges = false;  // the edge comes out from under the cover before its end
  Beside beside{};
};

class Filler {
 public:
  Filler(light *l, shooterPair *pair, const solSurface *surface)
      : light_(l), pair_(pair), surface_(surface) {}

  // Edges from the hidden corners of a leaf whose corners are some hidden,
  // some not (bit k of `hidden` for corner k).
  void mixedLeaf(const solElement *node, float size, unsigned hidden) {
    const int n = node->corners[3] ? 4 : 3;
    auto isHidden = [hidden](int k) { return (hidden >> k & 1u) != 0; };
    for (int k = 0; k < n; ++k) {
      if (!isHidden(k)) continue;
      // Along the edges to visible neighbours; across the element only when
      // both neighbours are hidden too.
      const int before = (k + n - 1) % n, after = (k + 1) % n;
      bool alongEdges = false;
      for (int j : {before, after})
        if (!isHidden(j)) alongEdges = edge(node->corners[k], node->corners[j], size) || alongEdges;
      if (alongEdges) continue;
      for (int j = 0; j < n; ++j)
        if (!isHidden(j)) edge(node->corners[k], node->corners[j], size);
    }
  }

  // The walk over the mixed leaves. With threads, the edges' looks (a few
  // rays and two light evaluations each) are taken on them first, then the
  // leaves walked again with the answers; which edges the walk looks at
  // depends on the answers, so rounds go on until it finds every one it
  // asks for, and the last round is the walk one thread makes.
  void walk(const std::vector<MixedLeaf> &mixed, WorkPool *threads) {
    for (;;) {
      besides_ = {};
      looked_ = {};
      wanted_.clear();
      lookingAhead_ = threads != nullptr;
      for (const MixedLeaf &m : mixed) mixedLeaf(m.leaf, m.size, m.hidden);
      if (wanted_.empty()) return;
      std::vector<Look> found(wanted_.size());
      shotRunOnReceiver(
          light_, const_cast<solSurface *>(surface_), threads, wanted_.size(),
          [&](std::size_t i) { found[i] = look(wanted_[i]); },
          std::max<std::size_t>(1, wanted_.size() / (std::size_t(threads->threads()) * 8)));
      for (std::size_t i = 0; i < wanted_.size(); ++i) looks_.emplace(wanted_[i], found[i]);
    }
  }

  // A hidden corner takes the mean light beside the furniture on its edges
  // when the first shot that brought light there found none of them shaded;
  // else it keeps its own, shot after shot. Deciding once keeps the light of
  // one shot from being added where another's already overshoots the shade.
  // What is decided goes to `out`, for the shot to apply once it is whole.
  void decide(std::vector<hiddenFill> &out) {
    for (auto &[vertex, besides] : besides_) {
      const vertexRef *ref = vertex->reference;
      if (!ref || besides.empty()) continue;
      color mean{0.0f, 0.0f, 0.0f};
      bool lit = false, fill = true;
      for (const Beside &b : besides) {
        lit = lit || colorMagnitude(&b.light) != 0.0f || colorMagnitude(&b.seen) != 0.0f;
        fill = fill && unshaded(b);
        colorAdd(&mean, &mean, &b.light);
      }
      colorScale(&mean, &mean, 1.0f / static_cast<float>(besides.size()));
      // A corner the light reaches itself (at the mouth of a slot) is not
      // hidden from it: its own value stays.
      const bool reached = std::fabs(colorMagnitude(&ref->colour)) >=
                           (1.0f - kUnshadedShare) * std::fabs(colorMagnitude(&mean));
      uint16_t flags = vertex->displayFlags & kBesideBits;
      if (!(flags & VERTEX_BESIDE_DECIDED)) {
        if (!lit) continue;
        flags |= VERTEX_BESIDE_DECIDED;
        if (fill && !reached) flags |= VERTEX_BESIDE_TAKEN;
      }
      const bool take = (flags & VERTEX_BESIDE_TAKEN) && !reached;
      out.push_back(hiddenFill{vertex, mean, flags, static_cast<uint16_t>(take ? 1 : 0)});
    }
  }

 private:
  // The light on the edge from the hidden corner to the visible one where
  // it comes out from under the cover and halfway on from there; false when
  // it is hidden right up to its end. Looking ahead, an edge not looked at
  // yet is asked for and taken to come out (its neighbours across the
  // element are then not asked for, as they mostly need not be).
  bool edge(elementVertex *hiddenCorner, elementVertex *seenCorner, float size) {
    if (!seenCorner->reference || !hiddenCorner->reference) return false;
    if (!looked_.insert(std::make_pair(hiddenCorner, seenCorner)).second) return true;
    const EdgeKey key{hiddenCorner, seenCorner, size};
    Look found;
    if (lookingAhead_) {
      const auto known = looks_.find(key);
      if (known == looks_.end()) {
        wanted_.push_back(key);
        return true;
      }
      found = known->second;
    } else {
      found = look(key);
    }
    if (!found.emerges) return false;
    besides_[hiddenCorner].push_back(found.beside);
    return true;
  }

  // Reads the mesh and the light only, so that threads may look side by side.
  Look look(const EdgeKey &key) const {
    const elementVertex *hiddenCorner = key.hidden, *seenCorner = key.seen;
    const vec3 *own = vertexNormalPart(hiddenCorner);
    const float t = emergence(surface_, hiddenCorner->position, seenCorner->position,
                              own ? *own : surface_->normal, key.size);
    Look out;
    if (!(t < 1.0f)) return out;
    out.emerges = true;
    out.beside = Beside{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, seenCorner->reference->colour};
    const vec3 along = sub(seenCorner->position, hiddenCorner->position);
    lightAt(light_, pair_, add(hiddenCorner->position, scale(along, t)), own, &out.beside.light);
    lightAt(light_, pair_, add(hiddenCorner->position, scale(along, 0.5f * (t + 1.0f))), own,
            &out.beside.further);
    return out;
  }

  struct PairHash {
    std::size_t operator()(const std::pair<elementVertex *, elementVertex *> &p) const {
      return std::hash<const void *>()(p.first) * 31u ^ std::hash<const void *>()(p.second);
    }
  };

  light *light_;
  shooterPair *pair_;
  const solSurface *surface_;
  std::unordered_map<elementVertex *, std::vector<Beside>> besides_;
  std::unordered_set<std::pair<elementVertex *, elementVertex *>, PairHash> looked_;
  bool lookingAhead_ = false;
  std::vector<EdgeKey> wanted_;                          // edges the round asked for
  std::unordered_map<EdgeKey, Look, EdgeKeyHash> looks_;  // edges looked at by the threads
};

// The cover tests of every leaf corner below the node (their answers kept
// on the vertices), and the leaves they leave mixed.
void findMixed(const solSurface *surface, solElement *node, float size, std::vector<MixedLeaf> &out) {
  if (node->kind != ELEMENT_LEAF) {
    for (solElement *child : node->children)
      if (child) findMixed(surface, child, size * 0.5f, out);
    return;
  }
  const int n = node->corners[3] ? 4 : 3;
  unsigned hidden = 0;
  for (int k = 0; k < n; ++k)
    if (hiddenVertexTest(surface, node->corners[k], size)) hidden |= 1u << k;
  if (hidden != 0 && hidden != (1u << n) - 1) out.push_back({node, size, hidden});
}

// Inner pieces from which a large receiver's cover tests run on the threads.
constexpr std::size_t kPiecesForLargeReceiver = 32;

// The mixed leaves of the surface in walk order. The cover tests, one per
// leaf corner, are most of the work: on a large receiver they run on the
// threads, a subtree each, and the lists are joined in walk order.
void mixedLeaves(const solSurface *surface, std::vector<MixedLeaf> &out) {
  std::vector<meshPiece> pieces;
  // A large receiver's shot waits for its tests whatever their number.
  const std::size_t enough =
      refinePointThreads() ? kPiecesForLargeReceiver : std::size_t(MESH_PIECES_PARALLEL);
  if (meshTreePieces(surface, MESH_PIECES_WANTED, pieces) < enough) {
    for (const meshPiece &piece : pieces) findMixed(surface, piece.node, piece.size, out);
    return;
  }
  forgetStaleAnswers();  // before the threads, which then only read the generation
  std::vector<std::vector<MixedLeaf>> found(pieces.size());
  workPoolRunTasks(pieces.size(), [&](std::size_t i) {
    findMixed(surface, pieces[i].node, pieces[i].size, found[i]);
  });
  for (const auto &list : found) out.insert(out.end(), list.begin(), list.end());
}

}  // namespace

void hiddenVerticesRefresh(void) {
  forgetStaleAnswers();
}

int hiddenVertexDecision(const elementVertex *v) {
  const uint16_t flags = v ? v->displayFlags & kBesideBits : 0;
  if (!(flags & VERTEX_BESIDE_DECIDED)) return HIDDEN_UNDECIDED;
  return flags & VERTEX_BESIDE_TAKEN ? HIDDEN_TAKES_BESIDE : HIDDEN_KEEPS_OWN;
}

void hiddenVertexSetDecision(elementVertex *v, int decision) {
  if (!v) return;
  uint16_t flags = 0;
  if (decision == HIDDEN_KEEPS_OWN) flags = VERTEX_BESIDE_DECIDED;
  if (decision == HIDDEN_TAKES_BESIDE) flags = kBesideBits;
  v->displayFlags = static_cast<uint16_t>((v->displayFlags & ~kBesideBits) | flags);
}

void hiddenVerticesKeepDecisions(void) {
  decisionsRead = true;
}

float hiddenVertexCover(const solSurface *surface, elementVertex *v) {
  if (!surface || !v) return HIDDEN_NOT_COVERED;
  forgetStaleAnswers();
  // Threads testing neighbouring leaves may meet at a vertex: both find
  // the same answer, and the other bits of the word stay as they are.
  std::atomic_ref<uint16_t> flags(v->displayFlags);
  uint16_t now = flags.load(std::memory_order_relaxed);
  if (!(now & VERTEX_COVER_KNOWN)) {
    const uint16_t code = coverCode(findCover(surface, v));
    uint16_t known;
    do {
      known = static_cast<uint16_t>((now & ~kCoverBits) | VERTEX_COVER_KNOWN | (code << VERTEX_COVER_SHIFT));
    } while (!flags.compare_exchange_weak(now, known, std::memory_order_relaxed));
    now = known;
  }
  const uint16_t code = static_cast<uint16_t>(now >> VERTEX_COVER_SHIFT);
  return code == kCodeNone ? HIDDEN_NOT_COVERED : code * kCodeUnit;
}

int hiddenVertexTest(const solSurface *surface, elementVertex *v, float elementSize) {
  return hiddenVertexCover(surface, v) <= 0.25f * elementSize ? 1 : 0;
}

void hiddenVerticesFind(light *l, shooterPair *pair, const solSurface *surface,
                        std::vector<hiddenFill> &out) {
  if (!l || !surface) return;
  if (shotAllocationFails(SHOT_FAIL_HIDDEN_FILL)) throw std::bad_alloc();
  std::vector<MixedLeaf> mixed;
  mixedLeaves(surface, mixed);
  Filler filler(l, pair, surface);
  // A large receiver's edges are looked at on the threads it is lit by.
  filler.walk(mixed, refinePointThreads());
  // The light was asked with the points' normal; the vertices' own go on.
  shootSetReceiverNormal(nullptr);
  filler.decide(out);
}

void hiddenVerticesApply(const hiddenFill *fills, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const hiddenFill &f = fills[i];
    f.vertex->displayFlags = static_cast<uint16_t>((f.vertex->displayFlags & ~kBesideBits) | f.flags);
    vertexRef *ref = f.vertex->reference;
    if (!f.take || !ref) continue;
    ref->colour = f.colour;
    ref->hasValue = 1;
  }
}
