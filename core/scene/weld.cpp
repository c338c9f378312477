#include "weld.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "entity.h"
#include "geomvec.h"
#include "model.h"
#include "polygon.h"
#include "pool.h"

namespace {

struct VertexRef {
  polygon *p;
  int vertex;
  int state;  // 0 unassigned, 1 in the current group, 2 done
  VertexRef *next;
};

struct Node {
  vec3 position;
  VertexRef *refs;
  Node *left, *right;
};

struct Weld {
  float distance = 0, distance2 = 0;
  bool grouping = false;
  float cosLimit = 1;
  Node *root = nullptr;
  pool nodes{};
  pool refs{};
  bool pools = false;
};

Weld weld;

VertexRef *newRef(polygon *p, int vertex, VertexRef *next) {
  auto *r = static_cast<VertexRef *>(poolAlloc(&weld.refs));
  if (r) *r = {p, vertex, 0, next};
  return r;
}

void insert(polygon *p, int vertex) {
  const vec3 &v = polygonVertices(p)[vertex];
  Node **place = &weld.root;
  while (Node *node = *place) {
    float dx = node->position.x - v.x, dy = node->position.y - v.y, dz = node->position.z - v.z;
    if (dx * dx + dy * dy + dz * dz <= weld.distance2) {
      if (VertexRef *r = newRef(p, vertex, node->refs)) node->refs = r;
      return;
    }
    float sx = dx >= weld.distance ? 1.0f : -1.0f;
    float sy = dy >= weld.distance ? 1.0f : -1.0f;
    float sz = dz >= weld.distance ? 1.0f : -1.0f;
    place = sx * sy * sz < 0 ? &node->left : &node->right;
  }
  auto *node = static_cast<Node *>(poolAlloc(&weld.nodes));
  if (!node) return;
  VertexRef *r = newRef(p, vertex, nullptr);
  if (!r) {
    poolFree(&weld.nodes, node);
    return;
  }
  *node = {v, r, nullptr, nullptr};
  *place = node;
}

vec3 planeNormal(const polygon *p) { return {p->plane[0], p->plane[1], p->plane[2]}; }

void writeNormal(VertexRef *r, const vec3 &n) { polygonNormals(r->p)[r->vertex] = n; }

void average(Node *node, int skipSingles) {
  if (skipSingles && !node->refs->next) return;
  if (!weld.grouping) {
    vec3 sum = {0, 0, 0};
    for (VertexRef *r = node->refs; r; r = r->next) {
      vec3 n = planeNormal(r->p);
      sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
    }
    geomVec3Normalize(&sum);
    for (VertexRef *r = node->refs; r; r = r->next) writeNormal(r, sum);
    return;
  }
  for (;;) {
    VertexRef *seed = node->refs;
    while (seed && seed->state != 0) seed = seed->next;
    if (!seed) return;
    vec3 seedNormal = planeNormal(seed->p);
    vec3 sum = seedNormal;
    seed->state = 1;
    for (VertexRef *r = node->refs; r; r = r->next) {
      if (r->state != 0) continue;
      vec3 n = planeNormal(r->p);
      if (n.x * seedNormal.x + n.y * seedNormal.y + n.z * seedNormal.z > weld.cosLimit) {
        r->state = 1;
        sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
      }
    }
    geomVec3Normalize(&sum);
    for (VertexRef *r = node->refs; r; r = r->next) {
      if (r->state != 1) continue;
      writeNormal(r, sum);
      r->state = 2;
    }
  }
}

void visit(Node *node, int skipSingles) {
  // Iterative, node then left then right, so a deep tree cannot overflow the stack.
  std::vector<Node *> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    Node *n = stack.back();
    stack.pop_back();
    average(n, skipSingles);
    if (n->right) stack.push_back(n->right);
    if (n->left) stack.push_back(n->left);
  }
}

}  // namespace

void weldBegin(float distance, float angle) {
  weld.distance = distance;
  weld.distance2 = distance * distance;
  weld.grouping = angle > 0 && angle < static_cast<float>(M_PI);
  float clamped = angle < 0 ? 0 : (angle > static_cast<float>(M_PI) ? static_cast<float>(M_PI) : angle);
  weld.cosLimit = std::cos(clamped);
  if (weld.pools) {
    poolFreeAll(&weld.nodes);
    poolFreeAll(&weld.refs);
  }
  poolInit(&weld.nodes, sizeof(Node), 256);
  poolInit(&weld.refs, sizeof(VertexRef), 256);
  weld.pools = true;
  weld.root = nullptr;
}

void modelWeldBegin(float distance, float angle) { weldBegin(distance, angle); }

void weldPolygon(model *m, polygon **p) {
  if (!p || !*p || !weld.pools) return;
  polygonAddNormals(m, p);
  if (!((*p)->flags & POLYGON_NORMALS)) return;
  for (int i = 0; i < polygonVertexCount(*p); ++i) insert(*p, i);
}

void modelWeldEntity(model *m, entity *e) {
  if (!e || !(e->flags & ENTITY_POLYGON)) return;
  polygon *p = e->geometry.polygon;
  weldPolygon(m, &p);
  e->geometry.polygon = p;
}

void weldEnd(int skipSingles) {
  if (!weld.pools) return;
  visit(weld.root, skipSingles);
  weld.root = nullptr;
  poolFreeAll(&weld.nodes);
  poolFreeAll(&weld.refs);
  weld.pools = false;
}

void modelWeldEnd(int skipSingles) { weldEnd(skipSingles); }
