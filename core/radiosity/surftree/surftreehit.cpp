// First hit through the surface hierarchy: boxes, surfaces, then the
// patches' intersection records.
#include <cmath>

#include "geomvec.h"
#include "layertable.h"
#include "occlquery.h"
#include "surftree.h"

// Finds the nearest surface along a ray by walking the flattened hierarchy from front to back of
// the array. A missed box skips its whole subtree, and surfaces in the boxes that are hit pass
// cheap layer, facing and plane tests before rayHitSurface looks at their patches. The ray carries
// the state: far limits each test, and hit.distance, zeroed at the start, tells at the end whether
// anything was hit.
int rayHitsBox(const box3 *box, const ray *r) {
  const float *lo = &box->min.x, *hi = &box->max.x;
  const float *o = &r->origin.x, *d = &r->direction.x;
  float candidate[3];
  bool between[3];
  bool inside = true;
  for (int axis = 0; axis < 3; ++axis) {
    between[axis] = false;
    if (o[axis] < lo[axis]) {
      candidate[axis] = lo[axis];
    } else if (o[axis] > hi[axis]) {
      candidate[axis] = hi[axis];
    } else {
      between[axis] = true;
      continue;
    }
    inside = false;
  }
  if (inside) return 1;
  // The plane the ray enters through is the farthest candidate; axes the
  // ray barely moves along cannot be entered.
  float parallel = geomGetAngleOneMinusCos();
  // -1 marks an axis that offers no entry; if all three have it, t < 0 below rejects the ray.
  float distance[3];
  for (int axis = 0; axis < 3; ++axis)
    distance[axis] = !between[axis] && std::fabs(d[axis]) > parallel
                         ? (candidate[axis] - o[axis]) / d[axis]
                         : -1.0f;
  int entry = 0;
  for (int axis = 1; axis < 3; ++axis)
    if (distance[axis] > distance[entry]) entry = axis;
  float t = distance[entry];
  if (t < 0 || t > r->far) return 0;
  for (int axis = 0; axis < 3; ++axis) {
    if (axis == entry) continue;
    float coordinate = o[axis] + t * d[axis];
    if (coordinate < lo[axis] || coordinate > hi[axis]) return 0;
  }
  return 1;
}

int raySurfaceHit(solSurface *surface, ray *r) {
  if (surface->layer && !(surface->layer->flags & LAYER_VISIBLE)) return 0;
  const vec3 &n = surface->normal;
  float c = r->direction.x * n.x + r->direction.y * n.y + r->direction.z * n.z;
  float parallel = geomGetAngleOneMinusCos();
  // A two-sided surface may be met from either side, otherwise c must be clearly negative. Both
  // branches keep c away from zero for the division below.
  if (!r->frontFacesOnly && !(surface->flags & SURF_ONE_SIDED)) {
    if (std::fabs(c) <= parallel) return 0;
  } else if (!(c < -parallel)) {
    return 0;
  }
  // With normal (0, 0, 1), offset -3, origin z 5 and direction z -1, t = -(5 - 3) / -1 = 2.
  float t = -(n.x * r->origin.x + n.y * r->origin.y + n.z * r->origin.z + surface->offset) / c;
  if (t <= 0 || t >= r->far) return 0;
  return rayHitSurface(surface, r);
}

int surfTreeFirstHit(ray *r) {
  // Written as a negation so that a NaN far is refused too.
  if (!(r->far > 0)) return 0;
  r->hit.distance = 0;
  surfTreeNode *nodes = surfTreeTop();
  if (!nodes) return 0;
  for (surfTreeNode *node = nodes, *end = nodes->skip; node < end;) {
    if (!rayHitsBox(&node->box, r)) {
      node = node->skip;
      continue;
    }
    if (node->surface) raySurfaceHit(node->surface, r);
    // The next slot is the first child of an inner node, or the node after a leaf.
    ++node;
  }
  return r->hit.distance > 0;
}
