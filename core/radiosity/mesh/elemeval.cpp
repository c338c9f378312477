// Evaluation of the element trees at a surface point.
#include "elemeval.h"

#include "attrtable.h"
#include "geomtri.h"
#include "geomvec.h"
#include "meshtree.h"
#include "vertex.h"

namespace {

// Which child (or sub-element of a leaf) holds (s, t), with (s, t) turned
// into the child's own parameters. The children follow the refinement
// layout: three corners (c0, m0, m2), (m0, c1, m1), (m2, m1, c2) and the
// middle (m1, m2, m0); four corners (c0, m0, centre, m3), (m0, c1, m1,
// centre), (centre, m1, c2, m2), (m3, centre, m2, c3).
int descend(int corners, float &s, float &t) {
  if (corners == 3) {
    // The three corner children are tested first and what remains is the middle one. For example
    // (0.6, 0.3) falls in child 1 as (0.2, 0.6), and (0.3, 0.4) fails all three tests and becomes
    // (0.4, 0.2) in child 3.
    if (s + t <= 0.5f) {
      s *= 2.0f, t *= 2.0f;
      return 0;
    }
    if (s >= 0.5f) {
      s = 2.0f * s - 1.0f, t *= 2.0f;
      return 1;
    }
    if (t >= 0.5f) {
      s *= 2.0f, t = 2.0f * t - 1.0f;
      return 2;
    }
    // The middle triangle is turned half round against its parent, hence the reversed signs.
    s = 1.0f - 2.0f * s, t = 1.0f - 2.0f * t;
    return 3;
  }
  // A value of exactly 0.5 goes to the lower half and becomes 1 there. Child numbers run round the
  // quad, not row by row: (0.75, 0.25) gives child 1 at (0.5, 0.5).
  bool left = s <= 0.5f;
  s = left ? 2.0f * s : 2.0f * s - 1.0f;
  bool low = t <= 0.5f;
  t = low ? 2.0f * t : 2.0f * t - 1.0f;
  if (left) return low ? 0 : 3;
  return low ? 1 : 2;
}

// The sub-elements of a leaf as indices into its colours: corners 0-3,
// edge colours 4-7, centre 8.
constexpr int kTriangleParts[4][3] = {{0, 4, 6}, {4, 1, 5}, {6, 5, 2}, {5, 6, 4}};
// Row numbers must match what descend returns, and the order within a row must match the child's
// own corner order, since the rescaled s and t are applied to it directly.
constexpr int kQuadParts[4][4] = {{0, 4, 8, 7}, {4, 1, 5, 8}, {8, 5, 2, 6}, {7, 8, 6, 3}};

// A null fourth corner marks a triangle. Passing the address of r relies on the three components
// of color lying next to each other as floats.
void cornerColor(const solElement *node, float s, float t, color *out) {
  const elementVertex *const *c = node->corners;
  if (c[3])
    quadLerp(&out->r, &c[0]->colour.r, &c[1]->colour.r, &c[2]->colour.r, &c[3]->colour.r, s, t);
  else
    triLerp(&out->r, &c[0]->colour.r, &c[1]->colour.r, &c[2]->colour.r, s, t);
}

void leafColor(const solElement *leaf, float s, float t, color *out) {
  int n = elementCornerCount(leaf);
  const elementVertex *const *c = leaf->corners;
  const elementVertex *const *m = leaf->midEdge;
  bool refinedEdge = false;
  // One filled mid-edge slot is enough to split the leaf into four sub-elements; with none, plain
  // interpolation of the corners is used.
  for (int i = 0; i < n; ++i) refinedEdge = refinedEdge || m[i];
  if (!refinedEdge) {
    cornerColor(leaf, s, t, out);
    return;
  }
  color parts[9];
  for (int i = 0; i < n; ++i) {
    parts[i] = c[i]->colour;
    // An edge without a mid-edge vertex gets the average of its two ends, so the colour along it
    // stays linear although the leaf is split.
    if (m[i])
      parts[4 + i] = m[i]->colour;
    else
      colorAverage2(&parts[4 + i], &c[i]->colour, &c[(i + 1) % n]->colour);
  }
  // This also rewrites s and t into the sub-element's parameters, which the interpolation below
  // needs.
  int sub = descend(n, s, t);
  if (n == 3) {
    const int *k = kTriangleParts[sub];
    triLerp(&out->r, &parts[k[0]].r, &parts[k[1]].r, &parts[k[2]].r, s, t);
    return;
  }
  // The centre has no vertex of its own, so it is the mean of the four edge colours. It must be
  // set before the lookup because all four quad rows use index 8.
  colorAverage4(&parts[8], &parts[4], &parts[5], &parts[6], &parts[7]);
  const int *k = kQuadParts[sub];
  quadLerp(&out->r, &parts[k[0]].r, &parts[k[1]].r, &parts[k[2]].r, &parts[k[3]].r, s, t);
}

// The root corners' parts at (s, t); false when a corner lacks the part.
bool rootPartAt(const solElement *root, vec3 *(*part)(const elementVertex *), float s, float t,
                vec3 *out) {
  int n = elementCornerCount(root);
  const vec3 *p[4] = {};
  // The corner pointers are gathered before anything is interpolated, so a missing part leaves out
  // untouched.
  for (int i = 0; i < n; ++i)
    if (!(p[i] = part(root->corners[i]))) return false;
  if (n == 3)
    vecTriLerp(&out->x, &p[0]->x, &p[1]->x, &p[2]->x, s, t);
  else
    vecQuadLerp(&out->x, &p[0]->x, &p[1]->x, &p[2]->x, &p[3]->x, s, t);
  return true;
}

bool hasTexCoords(const solSurface *surface) { return surface && (surface->flags & SURF_UVS); }

}  // namespace

void attrReflectedColor(const attr *a, const color *incident, color *result) {
  if (!a) {
    colorSetGray(result, 0.0f);
    return;
  }
  colorReflect(result, &a->effectiveReflectance, incident);
  if (a->flags & ATTR_GLOWS) colorAdd(result, result, &a->glowRadiance);
}

// Walks from the patch root to the leaf holding the point, rescaling s and t at each level, and
// lets leafColor interpolate there.
int elemPointColor(const surfacePoint *point, color *colour) {
  if (!point || !point->patch || !point->patch->root) return 0;
  const solElement *node = point->patch->root;
  float s = point->s, t = point->t;
  while (node->kind != ELEMENT_LEAF) {
    // The child's parameters go into copies because s and t must still belong to this node if the
    // child turns out to be missing.
    float childS = s, childT = t;
    const solElement *child = node->children[descend(elementCornerCount(node), childS, childT)];
    if (!child) {
      // A tree cut short: the node's own corners are the best there is.
      cornerColor(node, s, t, colour);
      return 1;
    }
    node = child;
    s = childS, t = childT;
  }
  leafColor(node, s, t, colour);
  return 1;
}

int elemPointNormal(const surfacePoint *point, vec3 *normal) {
  if (!point || !point->patch || !point->surface) return 0;
  const solSurface *surface = point->surface;
  // If the flag is set but a root corner has no normal, the test fails and the plane normal is
  // used instead.
  if ((surface->flags & SURF_NORMALS) &&
      rootPartAt(point->patch->root, vertexNormalPart, point->s, point->t, normal)) {
    // Interpolation shortens unit vectors: halfway between two perpendicular normals the length is
    // about 0.71.
    geomVec3Normalize(normal);
    return 1;
  }
  *normal = surface->normal;
  return 1;
}

int elemPointTexCoord(const surfacePoint *point, vec3 *coordinates) {
  if (!point || !point->patch || !hasTexCoords(point->surface)) return 0;
  vec3 uv;
  if (!rootPartAt(point->patch->root, vertexTexCoordPart, point->s, point->t, &uv)) return 0;
  *coordinates = uv;
  return 1;
}

int patchCentreTexCoord(const solSurface *surface, const solElement *root, vec3 *coordinates) {
  if (!root || !hasTexCoords(surface)) return 0;
  // On a triangle this gives the corners the weights 0.34, 0.33 and 0.33.
  float centre = elementCornerCount(root) == 4 ? 0.5f : 0.33f;
  vec3 uv;
  if (!rootPartAt(root, vertexTexCoordPart, centre, centre, &uv)) return 0;
  *coordinates = uv;
  return 1;
}

int patchTexCoordAt(const solSurface *surface, const solPatch *patch, const vec3 *point,
                    vec3 *coordinates) {
  // hasTexCoords also rejects a null surface, so the normal can be read below.
  if (!patch || !patch->root || !point || !hasTexCoords(surface)) return 0;
  const solElement *root = patch->root;
  const elementVertex *const *c = root->corners;
  float s, t;
  if (c[3])
    geomQuadInverseBilinear(&s, &t, &c[0]->position, &c[1]->position, &c[2]->position,
                            &c[3]->position, point, &surface->normal);
  else
    geomTriBarycentric(&s, &t, &c[0]->position, &c[1]->position, &c[2]->position, point,
                       &surface->normal);
  vec3 uv;
  if (!rootPartAt(root, vertexTexCoordPart, s, t, &uv)) return 0;
  *coordinates = uv;
  return 1;
}

void triLerp(float *out, const float *a, const float *b, const float *c, float s, float t) {
  float wa = 1.0f - s - t;
  // Component i of the inputs is not needed once out[i] is written, so out may be the same array
  // as one of them.
  for (int i = 0; i < 3; ++i) out[i] = wa * a[i] + s * b[i] + t * c[i];
}

void quadLerp(float *out, const float *a, const float *b, const float *c, const float *d, float s,
              float t) {
  float st = s * t;
  // The four weights sum to 1. At s = 0.5, t = 0.25 they are 0.375 for a, 0.375 for b, 0.125 for c
  // and 0.125 for d.
  float wa = 1.0f - s - t + st, wb = s - st, wd = t - st;
  for (int i = 0; i < 3; ++i) out[i] = wa * a[i] + wb * b[i] + st * c[i] + wd * d[i];
}

void vecTriLerp(float *out, const float *c0, const float *c1, const float *c2, float s, float t) {
  for (int i = 0; i < 3; ++i) out[i] = c0[i] + (c1[i] - c0[i]) * s + (c2[i] - c0[i]) * t;
}

void vecQuadLerp(float *out, const float *c0, const float *c1, const float *c2, const float *c3,
                 float s, float t) {
  float st = s * t;
  for (int i = 0; i < 3; ++i)
    out[i] = c0[i] + (c1[i] - c0[i]) * s + (c3[i] - c0[i]) * t + (c0[i] - c1[i] + c2[i] - c3[i]) * st;
}

void normalTriLerp(float *out, const float *c0, const float *c1, const float *c2, float s,
                   float t) {
  // The result is built in a local vector and copied out once it has unit length.
  vec3 n;
  vecTriLerp(&n.x, c0, c1, c2, s, t);
  geomVec3Normalize(&n);
  out[0] = n.x, out[1] = n.y, out[2] = n.z;
}

void normalQuadLerp(float *out, const float *c0, const float *c1, const float *c2,
                    const float *c3, float s, float t) {
  vec3 n;
  vecQuadLerp(&n.x, c0, c1, c2, c3, s, t);
  geomVec3Normalize(&n);
  out[0] = n.x, out[1] = n.y, out[2] = n.z;
}
