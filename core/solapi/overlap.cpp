// The overlap finder: a surface-area hierarchy over the working polygons,
// the search for pairs whose boxes overlap, and the split of a polygon
// piece by the plane of another polygon.
#include "overlap.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "geomtri.h"
#include "geomvec.h"
#include "pool.h"
#include "vecops.h"

using setup::meshInitPolygon;

namespace {

struct Node {
  box3 box;
  float area;
  float ownWeight;       // 1 for a node made for a polygon
  float cost;            // area x children weight + children cost
  float childrenWeight;  // 2 for a new leaf
  float childrenCost;    // 0 for a new leaf
  Node *nextSibling, *parent, *firstChild;
  meshInitPolygon *polygon;  // the input polygon (leaves only)
  meshInitPolygon *pieces;   // what the leaf's polygon is cut into so far
};

struct Counters {
  long input, output, overlapTests, overlaps, splitTests, splits;
};

Node *nodes;
int nodesUsed;
Node *root;
Counters counters;
float linEps;

using qvgeom::dot;

void push(meshInitPolygon **list, meshInitPolygon *p) {
  p->next = *list;
  *list = p;
}

meshInitPolygon *newPiece(const meshInitPolygon *from) {
  auto *p = static_cast<meshInitPolygon *>(poolAlloc(&setup::state.polygons));
  if (p) {
    std::memcpy(p, from, sizeof *p);
    p->next = nullptr;
  }
  return p;
}

// ---- The hierarchy ----

bool sameBox(const box3 &a, const box3 &b) {
  return a.min.x == b.min.x && a.min.y == b.min.y && a.min.z == b.min.z && a.max.x == b.max.x &&
         a.max.y == b.max.y && a.max.z == b.max.z;
}

bool findBest(Node *n, const Node *leaf, float &best, Node *&bestNode) {
  box3 grown;
  geomBoxUnion(&grown, &n->box, &leaf->box);
  bool grows = !sameBox(grown, n->box);
  float increase = grows ? (geomBoxSurfaceArea(&grown) - n->area) * n->childrenWeight : 0.0f;
  if (best <= increase) return false;
  bool found = false;
  float cost = n->area * leaf->ownWeight + leaf->cost + increase;
  if (cost < best) {
    best = cost;
    bestNode = n;
    found = true;
  }
  for (Node *child = n->firstChild; child; child = child->nextSibling) {
    float budget = best - increase;
    if (findBest(child, leaf, budget, bestNode)) {
      best = budget + increase;
      found = true;
    }
  }
  return found;
}

void insertUnder(Node *n, Node *leaf) {
  float oldCost = n->cost;
  if (!n->firstChild) {
    // The leaf's contents move down; n keeps its children weight and cost.
    Node *moved = &nodes[nodesUsed++];
    *moved = *n;
    moved->parent = n;
    moved->nextSibling = nullptr;
    n->polygon = nullptr;
    n->pieces = nullptr;
    n->firstChild = moved;
  }
  n->childrenWeight += leaf->ownWeight;
  n->childrenCost += leaf->cost;
  leaf->nextSibling = n->firstChild;
  leaf->parent = n;
  n->firstChild = leaf;
  bool grew = geomBoxExtend(&n->box, &leaf->box);
  if (grew) n->area = geomBoxSurfaceArea(&n->box);
  n->cost = n->area * n->childrenWeight + n->childrenCost;
  float delta = n->cost - oldCost;
  Node *child = n, *p = n->parent;
  for (; grew && p; child = p, p = p->parent) {
    if (!geomBoxExtend(&p->box, &child->box)) break;
    float before = p->cost;
    p->area = geomBoxSurfaceArea(&p->box);
    p->childrenCost += delta;
    p->cost = p->area * p->childrenWeight + p->childrenCost;
    delta = p->cost - before;
  }
  // Above the last box that grew only the costs move.
  for (; p; p = p->parent) {
    p->childrenCost += delta;
    p->cost += delta;
  }
}

// False when the leaf's first piece cannot be allocated.
bool insert(meshInitPolygon *polygon) {
  Node *leaf = &nodes[nodesUsed++];
  const vec3 *v = polygon->positions;
  if (setup::vertexCount(polygon) == 3)
    geomBoxFrom3Points(&leaf->box, &v[0], &v[1], &v[2]);
  else
    geomBoxFrom4Points(&leaf->box, &v[0], &v[1], &v[2], &v[3]);
  leaf->area = geomBoxSurfaceArea(&leaf->box);
  leaf->ownWeight = 1.0f;
  leaf->cost = 2.0f * leaf->area;
  leaf->childrenWeight = 2.0f;
  leaf->childrenCost = 0.0f;
  leaf->polygon = polygon;
  if (!(leaf->pieces = newPiece(polygon))) return false;
  if (!root) {
    root = leaf;
    return true;
  }
  float best = FLT_MAX;
  Node *bestNode = root;
  findBest(root, leaf, best, bestNode);
  insertUnder(bestNode, leaf);
  return true;
}

// ---- Splitting ----

struct Corner {
  vec3 position, normal, texCoords;
};

Corner cornerOf(const meshInitPolygon *p, int i) {
  return {p->positions[i], p->normals[i], p->texCoords[i]};
}

vec3 lerp(const vec3 &a, const vec3 &b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Where a cut crosses the piece's outline: on edge (edge, edge + 1), at
// the next vertex itself when vertex >= 0.
struct Cut {
  int edge;
  int vertex;
};

meshInitPolygon *makePiece(const meshInitPolygon *from, const Corner *corners, int count) {
  meshInitPolygon *p = newPiece(from);
  if (!p) return nullptr;
  for (int i = 0; i < count; ++i) {
    p->positions[i] = corners[i].position;
    p->normals[i] = corners[i].normal;
    p->texCoords[i] = corners[i].texCoords;
  }
  const vec3 *v = p->positions;
  if (count == 3) {
    p->flags |= setup::WORK_TRIANGLE;
    p->area = geomTriArea(&v[0], &v[1], &v[2]);
  } else {
    p->flags &= static_cast<uint16_t>(~setup::WORK_TRIANGLE);
    p->area = geomQuadArea(&v[0], &v[1], &v[2], &v[3], nullptr);
  }
  return p;
}

// The two pieces of p cut by q's plane (second, then first), or null when
// q does not cut p.
meshInitPolygon *splitPiece(const meshInitPolygon *p, const meshInitPolygon *q, float eps) {
  int nq = setup::vertexCount(q), np = setup::vertexCount(p);
  int below = 0, above = 0;
  for (int i = 0; i < nq; ++i) {
    float d = dot(p->normal, q->positions[i]) + p->d;
    below += d < eps;
    above += d > -eps;
  }
  // q behind or in p's plane, wholly in front, or passing through it.
  if (below == nq || below == above || (above == nq && below == 0)) return nullptr;

  float e[4];
  int side[4];
  bool negative = false, positive = false;
  for (int i = 0; i < np; ++i) {
    e[i] = dot(q->normal, p->positions[i]) + q->d;
    side[i] = e[i] < -eps ? -1 : (e[i] > eps ? 1 : 0);
    negative |= side[i] < 0;
    positive |= side[i] > 0;
  }
  if (!negative || !positive) return nullptr;

  Cut cuts[2];
  int found = 0;
  for (int i = 0; i < np && found < 2; ++i) {
    int j = (i + 1) % np, k = (i + 2) % np;
    if (side[i] == 0) continue;
    if (side[j] == -side[i])
      cuts[found++] = {i, -1};
    else if (side[j] == 0 && side[k] == -side[i])
      cuts[found++] = {i, j};
  }
  if (found < 2 || side[cuts[0].edge] != -side[cuts[1].edge]) return nullptr;

  Corner at[2];
  for (int c = 0; c < 2; ++c) {
    int i = cuts[c].edge, j = (i + 1) % np;
    if (cuts[c].vertex >= 0) {
      at[c] = cornerOf(p, cuts[c].vertex);
      continue;
    }
    vec3 edge{p->positions[j].x - p->positions[i].x, p->positions[j].y - p->positions[i].y,
              p->positions[j].z - p->positions[i].z};
    float t = -e[i] / dot(edge, q->normal);
    at[c] = {lerp(p->positions[i], p->positions[j], t), lerp(p->normals[i], p->normals[j], t),
             lerp(p->texCoords[i], p->texCoords[j], t)};
  }

  // First: cut 1, cut 2, then the vertices after cut 2 round to cut 1's
  // edge; second: cut 2, cut 1, then the vertices after cut 1 up to cut 2's
  // edge. A cut at a vertex lists that vertex once.
  Corner first[6], second[6];
  int n1 = 0, n2 = 0;
  first[n1++] = at[0];
  first[n1++] = at[1];
  int i1 = cuts[0].edge, i2 = cuts[1].edge;
  for (int i = (i2 + 1) % np, steps = np - (i2 - i1); steps > 0; i = (i + 1) % np, --steps)
    if (i != cuts[1].vertex) first[n1++] = cornerOf(p, i);
  second[n2++] = at[1];
  second[n2++] = at[0];
  for (int i = i1 + 1; i <= i2; ++i)
    if (i != cuts[0].vertex) second[n2++] = cornerOf(p, i);
  if (n1 < 3 || n1 > 4 || n2 < 3 || n2 > 4) return nullptr;

  meshInitPolygon *a = makePiece(p, first, n1);
  if (!a) return nullptr;
  meshInitPolygon *b = makePiece(p, second, n2);
  if (!b) {
    poolFree(&setup::state.polygons, a);
    return nullptr;
  }
  b->next = a;
  return b;
}

// Cuts each piece of b's list by a's polygon.
void splitLeaf(const Node *a, Node *b) {
  meshInitPolygon *rebuilt = nullptr;
  for (meshInitPolygon *piece = b->pieces, *next; piece; piece = next) {
    next = piece->next;
    ++counters.splitTests;
    meshInitPolygon *two = splitPiece(piece, a->polygon, linEps);
    if (!two) {
      push(&rebuilt, piece);
      continue;
    }
    ++counters.splits;
    poolFree(&setup::state.polygons, piece);
    for (meshInitPolygon *p = two, *after; p; p = after) {
      after = p->next;
      push(&rebuilt, p);
    }
  }
  b->pieces = rebuilt;
}

bool apart(const box3 &a, const box3 &b, float eps) {
  return b.min.x - eps > a.max.x || b.max.x + eps < a.min.x || b.min.y - eps > a.max.y ||
         b.max.y + eps < a.min.y || b.min.z - eps > a.max.z || b.max.z + eps < a.min.z;
}

void searchPairs(Node *a, Node *b) {
  ++counters.overlapTests;
  if (apart(a->box, b->box, linEps)) return;
  ++counters.overlaps;
  bool aLeaf = !a->firstChild, bLeaf = !b->firstChild;
  if (aLeaf && bLeaf) {
    splitLeaf(a, b);
  } else if (aLeaf || (!bLeaf && a->area < b->area)) {
    for (Node *c = b->firstChild; c; c = c->nextSibling) searchPairs(a, c);
  } else {
    for (Node *c = a->firstChild; c; c = c->nextSibling) searchPairs(c, b);
  }
}

// Every leaf's pieces, depth first, each pushed on the head of the output.
meshInitPolygon *collect() {
  meshInitPolygon *out = nullptr;
  for (Node *n = root; n;) {
    if (n->firstChild) {
      n = n->firstChild;
      continue;
    }
    for (meshInitPolygon *p = n->pieces, *next; p; p = next) {
      next = p->next;
      push(&out, p);
      ++counters.output;
    }
    n->pieces = nullptr;
    while (n && !n->nextSibling) n = n->parent;
    if (n) n = n->nextSibling;
  }
  return out;
}

void freeNodes() {
  std::free(nodes);
  nodes = nullptr;
  nodesUsed = 0;
  root = nullptr;
}

}  // namespace

meshInitPolygon *overlapSplitPolygons(meshInitPolygon *list, float eps) {
  if (!list) return nullptr;
  std::fputs("Building hierarchy\n", stderr);
  std::fprintf(stderr, "linEps=%g\n", eps);
  linEps = eps;
  counters = {};
  for (meshInitPolygon *p = list; p; p = p->next) ++counters.input;
  nodes = static_cast<Node *>(std::calloc(2 * static_cast<size_t>(counters.input), sizeof(Node)));
  bool built = nodes != nullptr;
  for (meshInitPolygon *p = list; built && p; p = p->next) built = insert(p);
  if (!built) {
    std::fputs("Cannot build hierarchy\n", stderr);
    freeNodes();
    return list;
  }

  std::fprintf(stderr, "Extents=%g %g %g\n", root->box.max.x - root->box.min.x,
               root->box.max.y - root->box.min.y, root->box.max.z - root->box.min.z);
  std::fputs("Computing value discontinuities\n", stderr);
  counters.overlapTests = counters.overlaps = counters.splitTests = counters.splits = 0;
  searchPairs(root, root);
  meshInitPolygon *out = collect();

  std::fprintf(stderr, "\tInput objects:\t\t%ld\n", counters.input);
  std::fprintf(stderr, "\tOutput objects:\t\t%ld\n", counters.output);
  std::fprintf(stderr, "\tHierarchy nodes:\t%ld\n", static_cast<long>(nodesUsed));
  std::fprintf(stderr, "\tOverlap tests:\t\t%ld\n", counters.overlapTests);
  std::fprintf(stderr, "\tActual overlaps:\t%ld\n", counters.overlaps);
  std::fprintf(stderr, "\tSplit tests:\t\t%ld\n", counters.splitTests);
  std::fprintf(stderr, "\tActual splits:\t\t%ld\n", counters.splits);
  std::fputs("Destroying hierarchy\n", stderr);
  freeNodes();
  return out;
}

void overlapPolygonsBegin(void) { poolInit(&setup::state.polygons, sizeof(meshInitPolygon), 256); }

void overlapPolygonsEnd(void) { poolFreeAll(&setup::state.polygons); }
