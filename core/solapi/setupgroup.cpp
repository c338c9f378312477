// Solution set-up: warped quadrilaterals split into triangles, and the
// polygons of one attr bucket grouped by surface kind, texture mapping and
// plane.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geomtri.h"
#include "geomvec.h"
#include "polygon.h"
#include "setup.h"
#include "setup_private.h"
#include "texorient.h"
#include "vecops.h"

namespace setup {

namespace {

using qvgeom::dot;

// The sum is a true distance only while the plane's normal has unit length; the absolute value
// makes both sides of the plane count alike.
float distanceToPlane(const vec3 &p, const meshInitPolygon *plane) {
  return std::fabs(dot(plane->normal, p) + plane->d);
}

// Corners are tested against the polygon's stored plane, not a refitted one. A triangle returns
// before the loop, which would read a fourth corner.
bool planar(const meshInitPolygon *p, float tolerance) {
  if (vertexCount(p) == 3) return true;
  for (int i = 0; i < 4; ++i)
    if (distanceToPlane(p->positions[i], p) > tolerance) return false;
  return true;
}

// Derives plane and area from corners 0 to 2, so the positions must be final before the call.
void makeTriangle(meshInitPolygon *p) {
  p->flags |= WORK_TRIANGLE;
  geomTriPlane(&p->normal, &p->d, &p->positions[0], &p->positions[1], &p->positions[2]);
  p->area = geomTriArea(&p->positions[0], &p->positions[1], &p->positions[2]);
}

// Class bits by polygon flag; the two window kinds share a class.
struct ClassBit {
  uint16_t polygonFlags;
  int bit;
};
constexpr ClassBit kClassBits[] = {
    {POLYGON_WINDOW | POLYGON_WINDOW2, 0x01},
    {POLYGON_NO_SHOOT, 0x02},
    {POLYGON_TWO_SIDED, 0x04},
    {POLYGON_NO_SHADOW, 0x08},
    {POLYGON_EXCLUDED, 0x10},
    {POLYGON_MARK, 0x20},
    {POLYGON_LIT_TEXTURE, 0x40},
};
// Seven bits give classes 0 to 127, and groupBucket indexes its arrays by class: another bit in
// the table means doubling this.
constexpr int kClassCount = 128;

// A two-sided polygon that casts no shadow gets 0x04 | 0x08 = 12.
int classOf(const meshInitPolygon *p) {
  int c = 0;
  for (const ClassBit &b : kClassBits)
    if (p->flags & b.polygonFlags) c |= b.bit;
  return c;
}

// An orientation that fits an axis to the polygon's extent maps every
// polygon on its own.
bool sharesMapping(uint16_t kind) {
  return ((kind >> TEXORIENT_U_WRAP_SHIFT) & 3) != TEXORIENT_FIT &&
         ((kind >> TEXORIENT_V_WRAP_SHIFT) & 3) != TEXORIENT_FIT;
}

// Points are compared exactly and in order. With a fitted axis a polygon does not match even
// itself, so it always starts a group of its own.
bool sameMapping(const meshInitPolygon *a, const meshInitPolygon *b) {
  bool ao = a->flags & WORK_ORIENTED, bo = b->flags & WORK_ORIENTED;
  if (!ao && !bo) return true;
  if (!ao || !bo || a->orientKind != b->orientKind || !sharesMapping(a->orientKind)) return false;
  for (int i = 0; i < 3; ++i)
    if (a->orientPoints[i].x != b->orientPoints[i].x || a->orientPoints[i].y != b->orientPoints[i].y ||
        a->orientPoints[i].z != b->orientPoints[i].z)
      return false;
  return true;
}

// A mapping group: the polygon that started it and its members, newest first.
struct MappingGroup {
  meshInitPolygon *first;
  meshInitPolygon *members;
};

// Kept between buckets and classes; released by groupBucketsEnd.
MappingGroup *mappingHeads = nullptr;
int mappingCapacity = 0;

// Grows from 0 to 8 entries, then to 24 when a ninth is needed. A failed realloc leaves the old
// array and capacity in force.
bool reserveMappingHeads(int count) {
  if (count <= mappingCapacity) return true;
  int capacity = std::max(count, 2 * mappingCapacity + 8);
  auto *grown = static_cast<MappingGroup *>(std::realloc(mappingHeads, capacity * sizeof(MappingGroup)));
  if (!grown) return false;
  mappingHeads = grown;
  mappingCapacity = capacity;
  return true;
}

// Folds a plane into one number to steer the tree search. Different planes can share a key, so
// joins makes the real decision. Normal (0, 0, 1) with d = -2 gives -1.
float planeKey(const meshInitPolygon *p) {
  return 3.1415f * p->normal.x + 2.7178f * p->normal.y + p->normal.z + p->d;
}

// The reference is also the first member; its old link is cut because it still leads through the
// mapping group's list.
meshInitPlaneGroup *newGroup(meshInitPolygon *reference) {
  auto *g = static_cast<meshInitPlaneGroup *>(poolAlloc(&state.groups));
  if (!g) return nullptr;
  reference->next = nullptr;
  g->flags = reference->flags & WORK_ORIENTED;
  g->reference = reference;
  g->members = reference;
  g->left = g->right = nullptr;
  return g;
}

// Compares with the node's reference only, so deviations cannot add up from member to member.
// Opposite-facing polygons stay apart, and one with its own vertex normals stays alone in its
// group.
bool joins(const meshInitPlaneGroup *node, const meshInitPolygon *b) {
  const meshInitPolygon *a = node->reference;
  if (!(dot(a->normal, b->normal) > geomGetAngleCos())) return false;
  if ((a->flags & WORK_NORMALS) || (b->flags & WORK_NORMALS)) return false;
  for (int i = 0; i < vertexCount(b); ++i)
    if (distanceToPlane(b->positions[i], a) > state.distanceTolerance) return false;
  return true;
}

// Inserts the polygon into the tree; false when no node could be had.
bool insert(meshInitPlaneGroup **root, meshInitPolygon *b) {
  // Points at the link to fill, the root or a child, so an empty tree needs no special case.
  meshInitPlaneGroup **place = root;
  float key = planeKey(b);
  while (meshInitPlaneGroup *node = *place) {
    if (joins(node, b)) {
      b->next = node->members;
      node->members = b;
      node->flags |= b->flags & WORK_ORIENTED;
      return true;
    }
    // Equal keys go left. Only nodes on this path are tried, so a fitting group in another branch
    // is not found.
    place = planeKey(node->reference) >= key ? &node->left : &node->right;
  }
  *place = newGroup(b);
  return *place != nullptr;
}

// Builds the plane groups of one mapping group and appends them in meshing
// order: right subtree, left subtree, then the node.
void groupMappingGroup(meshInitPolygon *members, std::vector<meshInitPlaneGroup *> &groups) {
  constexpr size_t kSorted = 256;
  std::vector<meshInitPolygon *> order;
  // Copied out first because insert rewrites the next links.
  for (meshInitPolygon *p = members; p; p = p->next) order.push_back(p);
  size_t sorted = std::min(order.size(), kSorted);
  // Larger polygons go in first and so become the references that set the group planes. Of 300
  // members, the first 256 are sorted and the other 44 keep their list order.
  std::sort(order.begin(), order.begin() + sorted,
            [](const meshInitPolygon *a, const meshInitPolygon *b) { return a->area > b->area; });
  meshInitPlaneGroup *root = nullptr;
  for (meshInitPolygon *p : order) insert(&root, p);

  // Post-order (right, left, node) with an explicit stack: a tree of many
  // planes may be deep.
  struct Frame {
    meshInitPlaneGroup *node;
    // 0: right subtree still to push; 1: left still to push; 2: both done.
    int stage;
  };
  std::vector<Frame> stack;
  if (root) stack.push_back({root, 0});
  while (!stack.empty()) {
    Frame &top = stack.back();
    meshInitPlaneGroup *node = top.node;
    if (top.stage == 0) {
      // Must be set before the push, which may reallocate the stack and leave top dangling.
      top.stage = 1;
      if (node->right) stack.push_back({node->right, 0});
    } else if (top.stage == 1) {
      top.stage = 2;
      if (node->left) stack.push_back({node->left, 0});
    } else {
      stack.pop_back();
      groups.push_back(node);
    }
  }
}

}  // namespace

// Relinks the polygons in reverse order, each split-off triangle just ahead of its remainder.
// Without a pool record a warped quadrilateral stays whole.
meshInitPolygon *splitWarped(meshInitPolygon *list, float tolerance) {
  meshInitPolygon *out = nullptr;
  for (meshInitPolygon *p = list, *next; p; p = next) {
    next = p->next;
    meshInitPolygon *triangle = nullptr;
    if (!planar(p, tolerance)) triangle = static_cast<meshInitPolygon *>(poolAlloc(&state.polygons));
    if (triangle) {
      *triangle = *p;
      makeTriangle(triangle);  // corners 0, 1, 2
      // Normals and texture coordinates shift with the positions so that each corner keeps its
      // own; the triangle was copied before this.
      for (vec3 *corners : {p->positions, p->normals, p->texCoords}) {
        corners[1] = corners[2];
        corners[2] = corners[3];
      }
      makeTriangle(p);  // corners 0, 2, 3
    }
    p->next = out;
    out = p;
    if (triangle) {
      triangle->next = out;
      out = triangle;
    }
  }
  return out;
}

// Uses up the bucket's links: polygons are split by class, then by mapping, then by plane, and the
// groups are appended in ascending class order.
void groupBucket(meshInitPolygon *bucket, std::vector<meshInitPlaneGroup *> &groups) {
  meshInitPolygon *classes[kClassCount] = {};
  meshInitPolygon *tails[kClassCount] = {};
  for (meshInitPolygon *p = bucket, *next; p; p = next) {
    next = p->next;
    int c = classOf(p);
    p->next = nullptr;
    if (tails[c])
      tails[c]->next = p;
    else
      classes[c] = p;
    tails[c] = p;
  }
  for (int c = 0; c < kClassCount; ++c) {
    int groupCount = 0;
    for (meshInitPolygon *p = classes[c], *next; p; p = next) {
      next = p->next;
      int g = 0;
      while (g < groupCount && !sameMapping(mappingHeads[g].first, p)) ++g;
      if (g == groupCount) {
        if (!reserveMappingHeads(groupCount + 1)) continue;
        mappingHeads[g] = {p, nullptr};
        ++groupCount;
      }
      p->next = mappingHeads[g].members;
      mappingHeads[g].members = p;
    }
    // Must finish before the next class, which overwrites the heads from index 0.
    for (int g = 0; g < groupCount; ++g) groupMappingGroup(mappingHeads[g].members, groups);
  }
}

// Clearing pointer and capacity together lets a later groupBucket start afresh, and makes a second
// call harmless.
void groupBucketsEnd() {
  std::free(mappingHeads);
  mappingHeads = nullptr;
  mappingCapacity = 0;
}

}  // namespace setup
