// Receiver culling: the shooter's enclosure by covered axis-aligned planes
// of opaque occluders (the marks of settled surfaces are shotcullmarks.cpp).
#include "shotcull.h"
#include "shotcull_private.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "emitter.h"
#include "geomvec.h"
#include "occltree.h"
#include "pointlight.h"
#include "ray.h"
#include "shadowray.h"
#include "spatch.h"
#include "workpool.h"

namespace {

// ---- Occluder planes ----

// An opaque occluder patch in an axis-aligned plane, in the plane's two
// other coordinates (axis + 1 and axis + 2, modulo 3), counter-clockwise.
struct Piece {
  double u[4], v[4];
  int n;
  double uMin, uMax, vMin, vMax;
  bool box;  // an axis-aligned rectangle: its overlaps are products
  const solSurface *surface;
};

// The occluder patches of one plane.
struct Plane {
  int axis;
  float cMin, cMax;        // the spread of the pieces' coordinates
  std::vector<Piece> pieces;  // by uMin
  double widest = 0;       // largest uMax - uMin
  bool overlapping = false;  // two pieces share area: their areas cannot be summed
};

struct Planes {
  const occluderTree *tree = nullptr;
  uint32_t generation = 0;
  std::vector<Plane> planes;
  std::vector<int> byAxis[3];  // plane numbers by cMin
} planes;

// A convex polygon of at most a quadrilateral clipped by a few lines.
struct Polygon {
  double u[12], v[12];
  int n = 0;
};

double polygonArea(const Polygon &p) {
  double twice = 0;
  for (int i = 0; i < p.n; ++i) {
    const int j = i + 1 == p.n ? 0 : i + 1;
    twice += p.u[i] * p.v[j] - p.u[j] * p.v[i];
  }
  return 0.5 * twice;
}

// The part of a convex polygon on the left of the directed line through
// (au, av) along (eu, ev).
Polygon clipLeft(const Polygon &in, double au, double av, double eu, double ev) {
  Polygon out;
  for (int i = 0; i < in.n && out.n < 11; ++i) {
    const int j = i + 1 == in.n ? 0 : i + 1;
    const double sp = eu * (in.v[i] - av) - ev * (in.u[i] - au);
    const double sq = eu * (in.v[j] - av) - ev * (in.u[j] - au);
    if (sp >= 0) out.u[out.n] = in.u[i], out.v[out.n++] = in.v[i];
    if ((sp >= 0) != (sq >= 0)) {
      const double t = sp / (sp - sq);
      out.u[out.n] = in.u[i] + t * (in.u[j] - in.u[i]);
      out.v[out.n++] = in.v[i] + t * (in.v[j] - in.v[i]);
    }
  }
  return out;
}

Polygon piecePolygon(const Piece &piece) {
  Polygon p;
  for (int i = 0; i < piece.n; ++i) p.u[i] = piece.u[i], p.v[i] = piece.v[i];
  p.n = piece.n;
  return p;
}

double overlapArea(const Piece &a, const Piece &b) {
  Polygon p = piecePolygon(a);
  for (int i = 0; i < b.n && p.n > 0; ++i) {
    const int j = i + 1 == b.n ? 0 : i + 1;
    p = clipLeft(p, b.u[i], b.v[i], b.u[j] - b.u[i], b.v[j] - b.v[i]);
  }
  return p.n < 3 ? 0.0 : std::fabs(polygonArea(p));
}

double pieceArea(const Piece &piece) { return std::fabs(polygonArea(piecePolygon(piece))); }

// Whether the piece is its own box (most walls and floors are cut so).
bool isBox(const Piece &p) {
  if (p.n != 4) return false;
  for (int i = 0; i < 4; ++i)
    if ((p.u[i] != p.uMin && p.u[i] != p.uMax) || (p.v[i] != p.vMin && p.v[i] != p.vMax))
      return false;
  return pieceArea(p) == (p.uMax - p.uMin) * (p.vMax - p.vMin);
}

// A patch whose record is flat and lies in a plane normal to an axis.
bool makePiece(const rayElement *e, int *axis, float *c, Piece *piece) {
  if (e->kind != RAY_ELEMENT_TRIANGLE && e->kind != RAY_ELEMENT_PARALLELOGRAM &&
      e->kind != RAY_ELEMENT_QUAD)
    return false;
  const solElement *root = e->patch ? e->patch->root : nullptr;
  if (!root) return false;
  const float n[3] = {e->frame.normal.x, e->frame.normal.y, e->frame.normal.z};
  int a = 0;
  while (a < 3 && !(std::fabs(n[a]) >= 1.0f - 1e-6f)) ++a;
  if (a == 3) return false;
  const int ua = (a + 1) % 3, va = (a + 2) % 3;
  piece->n = root->corners[3] ? 4 : 3;
  float lo = 0, hi = 0;
  for (int i = 0; i < piece->n; ++i) {
    const vec3 &p = root->corners[i]->position;
    const float q[3] = {p.x, p.y, p.z};
    lo = i == 0 ? q[a] : std::min(lo, q[a]);
    hi = i == 0 ? q[a] : std::max(hi, q[a]);
    piece->u[i] = q[ua];
    piece->v[i] = q[va];
  }
  if (hi - lo > 1e-6f * (1.0f + std::fabs(lo))) return false;
  // Counter-clockwise, so that clipping keeps the inside.
  const double area = polygonArea(piecePolygon(*piece));
  if (!(std::fabs(area) > 0)) return false;
  if (area < 0) {
    std::reverse(piece->u, piece->u + piece->n);
    std::reverse(piece->v, piece->v + piece->n);
  }
  piece->uMin = *std::min_element(piece->u, piece->u + piece->n);
  piece->uMax = *std::max_element(piece->u, piece->u + piece->n);
  piece->vMin = *std::min_element(piece->v, piece->v + piece->n);
  piece->vMax = *std::max_element(piece->v, piece->v + piece->n);
  piece->surface = e->surface;
  piece->box = isBox(*piece);
  *axis = a;
  *c = 0.5f * (lo + hi);
  return true;
}

// Coplanar occluders that overlap would count twice: such a plane covers nothing.
void findOverlaps(Plane &plane) {
  const std::vector<Piece> &pieces = plane.pieces;
  for (std::size_t i = 0; i < pieces.size() && !plane.overlapping; ++i) {
    const Piece &a = pieces[i];
    const double smallA = 1e-9 * pieceArea(a);
    for (std::size_t j = i + 1; j < pieces.size() && pieces[j].uMin < a.uMax; ++j) {
      const Piece &b = pieces[j];
      const double du = std::min(a.uMax, b.uMax) - std::max(a.uMin, b.uMin);
      const double dv = std::min(a.vMax, b.vMax) - std::max(a.vMin, b.vMin);
      if (!(du > 0 && dv > 0)) continue;
      if (overlapArea(a, b) > std::max(smallA, 1e-9 * pieceArea(b))) {
        plane.overlapping = true;
        break;
      }
    }
  }
}

// The pieces are made on the shooting threads a block of leaves at a time,
// runs of a block to a thread, into one buffer the blocks share.
constexpr std::size_t kPieceBlock = 32768, kPieceRun = 2048;

// A leaf's piece, when it makes one.
struct MadePiece {
  Piece piece;
  int axis;
  float c;
  bool made;
};

void buildPlanes(const occluderTree *tree) {
  planes.planes.clear();
  for (std::vector<int> &list : planes.byAxis) list.clear();
  if (!tree || !tree->nodes) return;
  std::vector<const rayElement *> leaves;
  for (const occlNode *node = tree->nodes, *end = tree->nodes->skip; node < end; ++node)
    if (node->element) leaves.push_back(node->element);
  std::vector<MadePiece> made(std::min(leaves.size(), kPieceBlock));
  std::map<std::pair<int, long long>, int> index;
  for (std::size_t first = 0; first < leaves.size(); first += kPieceBlock) {
    const std::size_t count = std::min(kPieceBlock, leaves.size() - first);
    workPoolRunTasks((count + kPieceRun - 1) / kPieceRun, [&](std::size_t run) {
      for (std::size_t i = run * kPieceRun; i < std::min(count, (run + 1) * kPieceRun); ++i) {
        MadePiece &m = made[i];
        m.made = makePiece(leaves[first + i], &m.axis, &m.c, &m.piece);
      }
    });
    // The planes are numbered and filled in leaf order, as by one thread.
    for (std::size_t i = 0; i < count; ++i) {
      const MadePiece &m = made[i];
      if (!m.made) continue;
      // Planes a hundred micrometres apart are told apart; a plane split
      // between two bins only covers less.
      const auto key = std::make_pair(m.axis, std::llround(double(m.c) * 1e4));
      auto [it, added] = index.emplace(key, int(planes.planes.size()));
      if (added) planes.planes.push_back(Plane{m.axis, m.c, m.c, {}, 0, false});
      Plane &plane = planes.planes[it->second];
      plane.cMin = std::min(plane.cMin, m.c);
      plane.cMax = std::max(plane.cMax, m.c);
      plane.widest = std::max(plane.widest, m.piece.uMax - m.piece.uMin);
      plane.pieces.push_back(m.piece);
    }
  }
  // Each plane apart: its pieces by uMin and its overlaps.
  const auto finishPlane = [&](std::size_t k) {
    Plane &plane = planes.planes[k];
    std::sort(plane.pieces.begin(), plane.pieces.end(),
              [](const Piece &a, const Piece &b) { return a.uMin < b.uMin; });
    findOverlaps(plane);
  };
  if (leaves.size() > kPieceRun)
    workPoolRunTasks(planes.planes.size(), finishPlane);
  else
    for (std::size_t k = 0; k < planes.planes.size(); ++k) finishPlane(k);
  for (int i = 0; i < int(planes.planes.size()); ++i)
    if (!planes.planes[i].overlapping) planes.byAxis[planes.planes[i].axis].push_back(i);
  for (std::vector<int> &list : planes.byAxis)
    std::sort(list.begin(), list.end(),
              [](int a, int b) { return planes.planes[a].cMin < planes.planes[b].cMin; });
}

void ensurePlanes() {
  const occluderTree *tree = occlTreeOpaque();
  const uint32_t generation = occlTreesGeneration();
  if (planes.tree == tree && planes.generation == generation) return;
  buildPlanes(tree);
  planes.tree = tree;
  planes.generation = generation;
}

// 1 when the pieces of the plane (those of `skip` left out) cover the
// rectangle [u0, u1] x [v0, v1] of it without a gap.
bool covers(const Plane &plane, double u0, double u1, double v0, double v1,
            const solSurface *skip) {
  const double area = (u1 - u0) * (v1 - v0);
  if (!(area > 0)) return false;
  const std::vector<Piece> &pieces = plane.pieces;
  auto first = std::lower_bound(pieces.begin(), pieces.end(), u0 - plane.widest,
                                [](const Piece &p, double u) { return p.uMin < u; });
  double covered = 0;
  for (auto it = first; it != pieces.end() && it->uMin < u1; ++it) {
    const Piece &p = *it;
    if (p.surface == skip || p.uMax <= u0 || p.vMax <= v0 || p.vMin >= v1) continue;
    if (p.box) {
      covered += (std::min(p.uMax, u1) - std::max(p.uMin, u0)) *
                 (std::min(p.vMax, v1) - std::max(p.vMin, v0));
      continue;
    }
    Polygon poly = piecePolygon(p);
    poly = clipLeft(poly, u0, 0, 0, -1);  // u >= u0
    poly = clipLeft(poly, u1, 0, 0, 1);   // u <= u1
    poly = clipLeft(poly, 0, v0, 1, 0);   // v >= v0
    poly = clipLeft(poly, 0, v1, -1, 0);  // v <= v1
    if (poly.n >= 3) covered += std::fabs(polygonArea(poly));
  }
  return covered >= area * (1.0 - 1e-9);
}

// ---- The shot ----

struct Shot {
  bool active = false;
  box3 outer{};       // the enclosure's planes
  box3 shooter{};     // where the shooter's rays end
  float margin = 0;
  float inset = 0;    // the shooter's least distance from a covered face
  int guardAxis = -1; // the side of the shooter's own plane it sends nothing to
  bool guardFront = false;
  float guardAt = 0;
} shot;

float axisOf(const vec3 &v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }
void setAxis(vec3 &v, int a, float value) { (a == 0 ? v.x : (a == 1 ? v.y : v.z)) = value; }

bool cullingWanted() {
  const char *value = std::getenv("QV_CULLING");
  return !(value && std::strcmp(value, "0") == 0);
}

// What the shooter is: the box its shadow rays end in, and for a patch the
// side of its plane it sends nothing to (axis, or -1; front toward +axis).
struct Shooter {
  box3 box;
  const solSurface *surface = nullptr;
  int guardAxis = -1;
  bool guardFront = false;  // true: the patch faces +axis
  float guardAt = 0;
};

bool describe(const light *l, Shooter *out) {
  const char *type = lightTypeName(l);
  const float tol = geomGetDistanceTol();
  if (std::strcmp(type, "PointLight") == 0) {
    const pointLight *p = static_cast<const pointLight *>(l->record);
    out->box = box3{p->position, p->position};
    return true;
  }
  if (std::strcmp(type, "ShootingPatch") != 0) return false;
  // Without sampled visibility a patch's rays are never cast at all.
  if (emitterGetReuseRun() <= 0) return false;
  const spatchSource *s = static_cast<const spatchSource *>(l->record);
  if (!s->surface || !s->patch) return false;
  // Sample points lie on the patch, moved along its normal by the
  // distance tolerance at most.
  const vec3 grow{2 * tol, 2 * tol, 2 * tol};
  out->box = box3{vec3{s->box.min.x - grow.x, s->box.min.y - grow.y, s->box.min.z - grow.z},
                  vec3{s->box.max.x + grow.x, s->box.max.y + grow.y, s->box.max.z + grow.z}};
  out->surface = s->surface;
  const float n[3] = {s->normal.x, s->normal.y, s->normal.z};
  for (int a = 0; a < 3; ++a)
    if (std::fabs(n[a]) >= 1.0f - 1e-6f) {
      out->guardAxis = a;
      out->guardFront = n[a] > 0;
      out->guardAt = -s->surface->offset / n[a];
    }
  return true;
}

// The search tries at most this many planes in all.
constexpr int kRounds = 48;

// Candidate planes beyond the shooter on one side of an axis, nearest first
// (by their least coordinate), as many as the search can try: a shot looks
// at the few planes around its shooter, not at every plane of the model.
std::vector<int> candidates(int axis, bool high, const box3 &inner, float margin) {
  std::vector<int> out;
  const std::vector<int> &list = planes.byAxis[axis];
  auto cMinBelow = [](int k, float c) { return planes.planes[k].cMin < c; };
  if (high) {
    const float beyond = axisOf(inner.max, axis) + margin;
    // The first plane whose cMin is above `beyond`, then on up.
    auto it = std::upper_bound(list.begin(), list.end(), beyond,
                               [](float c, int k) { return c < planes.planes[k].cMin; });
    for (; it != list.end() && int(out.size()) <= kRounds; ++it) out.push_back(*it);
    return out;
  }
  const float below = axisOf(inner.min, axis) - margin;
  // cMax < below needs cMin < below: from the last such plane down.
  auto end = std::lower_bound(list.begin(), list.end(), below, cMinBelow);
  for (auto it = end; it != list.begin() && int(out.size()) <= kRounds;) {
    --it;
    if (planes.planes[*it].cMax < below) out.push_back(*it);
  }
  return out;
}

bool findEnclosure(const Shooter &s, float margin, box3 *outer, float *inset) {
  std::vector<int> lists[6];
  bool guarded[6] = {};
  int pick[6] = {};
  for (int side = 0; side < 6; ++side) {
    const int axis = side / 2;
    const bool high = side % 2;
    // A patch in an axis plane sends nothing behind it: its own plane closes that side.
    if (axis == s.guardAxis && high != s.guardFront) {
      guarded[side] = true;
      continue;
    }
    lists[side] = candidates(axis, high, s.box, margin);
    if (lists[side].empty()) return false;
  }
  for (int round = 0; round < kRounds; ++round) {
    box3 box{};
    for (int side = 0; side < 6; ++side) {
      const int axis = side / 2;
      const bool high = side % 2;
      float at;
      if (guarded[side])
        at = s.guardAt;
      else {
        const Plane &p = planes.planes[lists[side][pick[side]]];
        at = high ? p.cMax : p.cMin;
      }
      setAxis(high ? box.max : box.min, axis, at);
    }
    int failed = -1;
    for (int side = 0; side < 6 && failed < 0; ++side) {
      if (guarded[side]) continue;
      const int axis = side / 2, ua = (axis + 1) % 3, va = (axis + 2) % 3;
      const Plane &p = planes.planes[lists[side][pick[side]]];
      if (!covers(p, axisOf(box.min, ua), axisOf(box.max, ua), axisOf(box.min, va),
                  axisOf(box.max, va), s.surface))
        failed = side;
    }
    if (failed < 0) {
      *outer = box;
      *inset = FLT_MAX;
      for (int side = 0; side < 6; ++side) {
        if (guarded[side]) continue;
        const int axis = side / 2;
        *inset = std::min(*inset, side % 2 ? axisOf(box.max, axis) - axisOf(s.box.max, axis)
                                           : axisOf(s.box.min, axis) - axisOf(box.min, axis));
      }
      return true;
    }
    if (++pick[failed] >= int(lists[failed].size())) return false;
  }
  return false;
}

// Rays are cut short by the ray offset at both ends and a crossing nearer
// than 1e-5 does not count: the enclosure keeps clear of both, and of the
// distance tolerance that planes of one bin may differ by.
float cullMargin() {
  return 1.25f * rayGetOffset() + 2.0f * geomGetDistanceTol() + 1e-4f;
}

}  // namespace

void shotCullBegin(const light *l) {
  shot.active = false;
  // Settles the epoch while one thread runs: the receivers' threads only read it.
  shotCullSettleEpoch();
  if (!l || !cullingWanted() || (l->flags & LIGHT_NO_SHADOWS) || !shadowRaysTraced(l)) return;
  Shooter s;
  if (!describe(l, &s)) return;
  ensurePlanes();
  const float margin = cullMargin();
  box3 outer;
  float inset;
  if (!findEnclosure(s, margin, &outer, &inset)) return;
  shot.active = true;
  shot.outer = outer;
  shot.shooter = s.box;
  shot.margin = margin;
  shot.inset = inset;
  shot.guardAxis = s.guardAxis;
  shot.guardFront = s.guardFront;
  shot.guardAt = s.guardAt;
  shotCullPrepareSubtrees();
}

void shotCullEnd(void) { shot.active = false; }

int shotCullActive(void) { return shot.active ? 1 : 0; }

// A shadow ray that leaves the enclosure next to an edge of a face passes
// the covering patch's border by as much as it passes the neighbouring
// face, and rounding may let it slip between the two. The rays of a
// receiver clear every such edge by at least (the shooter's inset) x (the
// receiver's distance outside) / (the rays' length); that must stay far
// above rounding. A shooter in the plane of a face sends rays along that
// plane, so there the receiver's distance in front of the plane counts too.
constexpr double kEdgeClearance = 1e-4;

int shotCullBox(const box3 *box) {
  if (!shot.active || !box) return 0;
  double outside = 0, span2 = 0;
  for (int a = 0; a < 3; ++a) {
    outside = std::max({outside, double(axisOf(shot.outer.min, a)) - axisOf(box->max, a),
                        double(axisOf(box->min, a)) - axisOf(shot.outer.max, a)});
    const double span = std::max(axisOf(shot.shooter.max, a), axisOf(box->max, a)) -
                        std::min(axisOf(shot.shooter.min, a), axisOf(box->min, a));
    span2 += span * span;
  }
  const double length = std::sqrt(span2);
  if (!(outside > 2.0 * shot.margin) || !(outside * shot.inset >= kEdgeClearance * length))
    return 0;
  if (shot.guardAxis >= 0) {
    const int a = shot.guardAxis;
    const double front = shot.guardFront ? double(axisOf(box->min, a)) - shot.guardAt
                                         : shot.guardAt - double(axisOf(box->max, a));
    if (!(front * shot.inset >= kEdgeClearance * length)) return 0;
  }
  return 1;
}

int shotCullEnclosure(box3 *box) {
  if (!shot.active) return 0;
  if (box) *box = shot.outer;
  return 1;
}
