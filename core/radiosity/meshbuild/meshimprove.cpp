// The mesh builder's improvement passes: Delaunay flips, splits of badly
// shaped boundary triangles and thin strips, and the merges of triangle
// pairs into quadrilaterals.
#include <algorithm>
#include <cmath>

#include "geomtri.h"
#include "meshbuild.h"
#include "meshbuild_private.h"

using namespace meshbuild;

namespace {

// Faces split more often than this are not split again.
constexpr int kMaxSplits = 8;

bool flippable(const meshEdge *e) {
  return e->mate && !(e->flags & (MESH_EDGE_BOUNDARY | MESH_DELETED));
}

bool pairOfTriangles(const meshEdge *e) {
  return e->mate && !(e->flags & MESH_DELETED) && e->face && e->mate->face &&
         e->face != e->mate->face && loopLength(e->face) == 3 && loopLength(e->mate->face) == 3;
}

// The quality a triangle or strip of that area must reach: low for pieces
// near the minimum area, rising to 0.75 for pieces 24 times larger.
double requiredQuality(double area, double minArea) {
  if (minArea <= 0) return 0.75;
  return std::min(0.75, 0.1 + 0.65 * (area - minArea) / (24.0 * minArea));
}

// e = a->b in loop (a, b, c), its mate in (b, a, d): e becomes d->c and the
// loops (d, c, a) and (c, d, b).
void flip(meshEdge *e) {
  meshEdge *m = e->mate;
  meshFace *face = e->face, *mateFace = m->face;
  meshEdge *e1 = e->ccw, *e2 = e1->ccw, *m1 = m->ccw, *m2 = m1->ccw;
  meshVertex *c = e1->to, *d = m1->to;
  auto moveFrom = [](meshEdge *x, meshVertex *from) {
    for (meshEdge **slot = &x->from->edges; *slot; slot = &(*slot)->nextFrom)
      if (*slot == x) {
        *slot = x->nextFrom;
        break;
      }
    x->from = from;
    x->nextFrom = from->edges;
    from->edges = x;
  };
  moveFrom(e, d);
  e->to = c;
  moveFrom(m, c);
  m->to = d;
  e->ccw = e2;
  e2->ccw = m1;
  m1->ccw = e;
  m1->face = face;
  m->ccw = m2;
  m2->ccw = e1;
  e1->ccw = m;
  e1->face = mateFace;
  face->loop = e;
  mateFace->loop = m;
}

// Corners b, c, a, d of the quadrilateral that merging across e = a->b makes.
void quadAcross(const meshEdge *e, meshVertex *quad[4]) {
  quad[0] = e->to;
  quad[1] = e->ccw->to;
  quad[2] = e->from;
  quad[3] = e->mate->ccw->to;
}

bool isRectangle(const meshEdge *e) {
  meshVertex *q[4];
  quadAcross(e, q);
  return geomQuadIsRectangle(&q[0]->position, &q[1]->position, &q[2]->position,
                             &q[3]->position) != 0;
}

// A merged patch must stay convex: the quality measure alone passes darts.
bool convexQuad(const meshBuilder *b, const meshEdge *e, float level) {
  meshVertex *q[4];
  quadAcross(e, q);
  for (int i = 0; i < 4; i++)
    if (!(orient(q[i], q[(i + 1) % 4], q[(i + 2) % 4]) > 0)) return false;
  if (degenerate(b, q, 4)) return false;
  return geomQuadQuality(&q[0]->position, &q[1]->position, &q[2]->position, &q[3]->position) >=
         level * level;
}

template <typename Accept, typename Merge>
void mergePass(meshBuilder *b, Accept accept, Merge shouldMerge) {
  WorkStack stack(b);
  takeEdges(b, stack, accept);
  while (meshEdge *e = static_cast<meshEdge *>(stack.pop()))
    if (pairOfTriangles(e) && shouldMerge(e)) mergeAcross(e);
}

}  // namespace

void meshBuilderFlipEdges(meshBuilder *b) {
  if (!b || liveFaceCount(b) > MESH_IMPROVE_FACE_LIMIT) return;
  WorkStack stack(b);
  long n = takeEdges(b, stack, flippable);
  long budget = n * n;
  while (budget > 0) {
    meshEdge *e = static_cast<meshEdge *>(stack.pop());
    if (!e) break;
    if (!pairOfTriangles(e)) continue;
    meshEdge *m = e->mate;
    meshVertex *a = e->from, *bv = e->to, *c = e->ccw->to, *d = m->ccw->to;
    if (c == d) continue;
    // Positive exactly when d lies inside the circle through a, b and c.
    double q = orient(bv, c, d) * distance2St(a, bv) - orient(bv, a, d) * distance2St(c, bv) -
               orient(bv, c, a) * distance2St(d, bv);
    if (!(q > 0)) continue;
    flip(e);
    for (meshEdge *x : {e->ccw, e->ccw->ccw, m->ccw, m->ccw->ccw})
      if (flippable(x)) stack.push(x);
    budget--;
  }
}

int meshBuilderSplitBoundary(meshBuilder *b, float minArea) {
  if (!b || liveFaceCount(b) > MESH_IMPROVE_FACE_LIMIT) return 0;
  WorkStack marked(b);
  for (meshFace *f = b->faces; f; f = f->next) {
    if ((f->flags & MESH_DELETED) || f->splitCount > kMaxSplits || loopLength(f) != 3) continue;
    meshEdge *edges[3] = {f->loop, f->loop->ccw, f->loop->ccw->ccw};
    int boundary = 0;
    for (meshEdge *e : edges) boundary += (e->flags & MESH_EDGE_BOUNDARY) ? 1 : 0;
    if (boundary < 1 || boundary > 2) continue;
    const vec3 *p0 = &edges[0]->from->position, *p1 = &edges[1]->from->position,
               *p2 = &edges[2]->from->position;
    meshEdge *longest = edges[geomTriLongestEdgeIndex(p0, p1, p2)];
    if (!(longest->flags & MESH_EDGE_BOUNDARY)) continue;
    double area = std::fabs(orient(edges[0]->from, edges[1]->from, edges[2]->from)) / 2;
    if (!(area > minArea)) continue;
    double quality = 2.0 * geomTriQuality(p0, p1, p2, &b->normal);
    if (quality < requiredQuality(area, minArea)) marked.push(longest);
  }
  // Each marked edge lies on a face of its own, so one split leaves the
  // others' faces as they were.
  int split = 0;
  while (meshEdge *e = static_cast<meshEdge *>(marked.pop())) {
    const vec3 &a = e->from->position, &c = e->ccw->to->position, &bp = e->to->position;
    double ab[3] = {double(bp.x) - a.x, double(bp.y) - a.y, double(bp.z) - a.z};
    double ac[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    double length2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    if (!(length2 > 0)) continue;
    double lambda = (ac[0] * ab[0] + ac[1] * ab[1] + ac[2] * ab[2]) / length2;
    meshVertex *foot = vertexOnEdge(b, e, static_cast<float>(lambda));
    if (splitEdgeAndFaces(b, e, foot)) split = 1;
  }
  return split;
}

int meshBuilderSplitStrips(meshBuilder *b, float minArea) {
  if (!b || liveFaceCount(b) > MESH_IMPROVE_FACE_LIMIT) return 0;
  WorkStack stack(b);
  takeEdges(b, stack, [](const meshEdge *e) {
    return !(e->flags & (MESH_EDGE_BOUNDARY | MESH_VISITED | MESH_DELETED));
  });
  int split = 0;
  while (meshEdge *e = static_cast<meshEdge *>(stack.pop())) {
    if (!pairOfTriangles(e) || e->face->splitCount > kMaxSplits) continue;
    meshEdge *m = e->mate;
    meshEdge *e1 = e->ccw, *e2 = e1->ccw, *m1 = m->ccw, *m2 = m1->ccw;
    auto boundaryPair = [](const meshEdge *x, const meshEdge *y) {
      return (x->flags & MESH_EDGE_BOUNDARY) && (y->flags & MESH_EDGE_BOUNDARY);
    };
    bool sides1 = boundaryPair(e1, m1), sides2 = boundaryPair(e2, m2);
    if (!sides1 && !sides2) continue;
    if (!geomQuadIsRectangle(&e1->from->position, &e2->from->position, &m1->from->position,
                             &m2->from->position))
      continue;
    double l1 = distance2(e1->from->position, e1->to->position);
    double l2 = distance2(e2->from->position, e2->to->position);
    double area = std::sqrt(l1 * l2);
    if (!(area > minArea)) continue;
    // The long sides are halved, and only when both are on the boundary.
    meshEdge *longSide = l1 <= l2 ? e2 : e1, *longMate = l1 <= l2 ? m2 : m1;
    if (!(l1 <= l2 ? sides2 : sides1)) continue;
    double ratio = 2.0 * std::min(l1, l2) / (l1 + l2);
    if (!(std::sqrt(ratio) < requiredQuality(area, minArea))) continue;
    if (splitEdgeAndFaces(b, longSide, vertexOnEdge(b, longSide, 0.5f))) split = 1;
    if (splitEdgeAndFaces(b, longMate, vertexOnEdge(b, longMate, 0.5f))) split = 1;
  }
  return split;
}

void meshBuilderMergeRectangles(meshBuilder *b) {
  if (!b) return;
  mergePass(b, pairOfTriangles, isRectangle);
}

void meshBuilderMergeQuads(meshBuilder *b, float threshold, int levelCount) {
  if (!b) return;
  if (!(threshold >= 0)) threshold = 0;
  if (threshold > 1) threshold = 1;
  if (levelCount < 1) levelCount = 1;
  float step = (1.0f - threshold) / levelCount;
  for (int k = levelCount - 1; k >= 0; k--) {
    float level = threshold + k * step;
    auto good = [b, level](const meshEdge *e) { return convexQuad(b, e, level); };
    mergePass(
        b, [](const meshEdge *e) { return (e->flags & MESH_EDGE_INNER) && pairOfTriangles(e); },
        good);
    mergePass(b, pairOfTriangles, good);
  }
}
