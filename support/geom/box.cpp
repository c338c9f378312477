/*
 * Builds, grows, measures and tests axis-aligned boxes, each held as a min and a max corner. The
 * merging functions work out both corners in a local box before storing it, so the destination may
 * also be an input. Size measures start from the extent, and distances from the gap on each axis.
 * Containment counts the boundary as inside, while the disjoint test counts touching boxes as
 * apart. No function checks that min lies below max.
 */
#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "geomvec.h"
#include "vecops.h"

using qvgeom::axis;

namespace {

vec3 minOf(const vec3 &a, const vec3 &b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}

vec3 maxOf(const vec3 &a, const vec3 &b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

vec3 extent(const box3 &b) { return qvgeom::sub(b.max, b.min); }

// Per axis gap between two ranges, 0 when they overlap.
float gap(float loA, float hiA, float loB, float hiB) {
  // For ordered ranges at most one difference is positive: 0..1 and 3..4 give 3 - 1 = 2. Touching
  // ranges give 0.
  if (loA - hiB > 0) return loA - hiB;
  if (loB - hiA > 0) return loB - hiA;
  return 0.0f;
}

}  // namespace

void geomBoxFromPoint(box3 *box, const vec3 *p) {
  box->min = *p;
  box->max = *p;
}

void geomBoxFrom2Points(box3 *box, const vec3 *p, const vec3 *q) {
  // p or q may be a corner of box, so neither corner is stored until both are known.
  box3 result = {minOf(*p, *q), maxOf(*p, *q)};
  *box = result;
}

void geomBoxFrom3Points(box3 *box, const vec3 *p, const vec3 *q, const vec3 *s) {
  box3 result = {minOf(minOf(*p, *q), *s), maxOf(maxOf(*p, *q), *s)};
  *box = result;
}

void geomBoxFrom4Points(box3 *box, const vec3 *p, const vec3 *q, const vec3 *s,
                        const vec3 *t) {
  box3 result = {minOf(minOf(*p, *q), minOf(*s, *t)), maxOf(maxOf(*p, *q), maxOf(*s, *t))};
  *box = result;
}

void geomBoxAroundPoint(box3 *box, const vec3 *p, float h) {
  // The copy matters when p is a corner of box: writing min would otherwise move the centre before
  // max is worked out.
  vec3 centre = *p;
  box->min = {centre.x - h, centre.y - h, centre.z - h};
  box->max = {centre.x + h, centre.y + h, centre.z + h};
}

void geomBoxAddPoint(box3 *dst, const box3 *box, const vec3 *p) {
  box3 result = {minOf(box->min, *p), maxOf(box->max, *p)};
  *dst = result;
}

void geomBoxUnion(box3 *dst, const box3 *a, const box3 *b) {
  box3 result = {minOf(a->min, b->min), maxOf(a->max, b->max)};
  *dst = result;
}

int geomBoxExtend(box3 *box, const box3 *other) {
  box3 result = {minOf(box->min, other->min), maxOf(box->max, other->max)};
  int changed = 0;
  // Compared while box still holds its old corners; the result is 0 when other already lay inside.
  for (int i = 0; i < 3; ++i)
    if (axis(result.min, i) != axis(box->min, i) || axis(result.max, i) != axis(box->max, i))
      changed = 1;
  *box = result;
  return changed;
}

void geomBoxSweep(box3 *dst, const box3 *box, const vec3 *dir) {
  box3 result = *box;
  for (int i = 0; i < 3; ++i) {
    float d = axis(*dir, i);
    // The box opens on the side opposite to dir, and a zero component leaves that axis as it was.
    if (d > 0) axis(result.min, i) = -FLT_MAX;
    if (d < 0) axis(result.max, i) = FLT_MAX;
  }
  *dst = result;
}

void geomBoxCenter(const box3 *box, vec3 *out) {
  *out = qvgeom::scale(qvgeom::add(box->min, box->max), 0.5f);
}

void geomBoxCorner(const box3 *box, int i, vec3 *out) {
  // Bits 0, 1 and 2 of i choose max over min on x, y and z, so 5 is (max.x, min.y, max.z). Any
  // other index leaves out untouched.
  if (i < 0 || i > 7) return;
  *out = {(i & 1) ? box->max.x : box->min.x, (i & 2) ? box->max.y : box->min.y,
          (i & 4) ? box->max.z : box->min.z};
}

void geomBoxFaceCenter(const box3 *box, int i, vec3 *out) {
  vec3 centre;
  geomBoxCenter(box, &centre);
  // i / 2 is the axis and the low bit the side, so 3 is the max face of axis 1. An index outside
  // 0..5 gives the box centre.
  if (i >= 0 && i < 6) axis(centre, i / 2) = axis((i & 1) ? box->max : box->min, i / 2);
  *out = centre;
}

int geomBoxLongestAxis(const box3 *box) {
  vec3 e = extent(*box);
  // Ties go to the lower axis, so a cube gives 0.
  if (e.x >= e.y) return e.x >= e.z ? 0 : 2;
  return e.y >= e.z ? 1 : 2;
}

float geomBoxSurfaceArea(const box3 *box) {
  vec3 e = extent(*box);
  return 2.0f * (e.x * e.y + e.y * e.z + e.z * e.x);
}

float geomBoxVolume(const box3 *box) {
  vec3 e = extent(*box);
  return e.x * e.y * e.z;
}

// One separated axis is enough. Because touching counts, a box that is flat on some axis is
// disjoint even from itself.
int geomBoxDisjoint(const box3 *a, const box3 *b) {
  for (int i = 0; i < 3; ++i)
    if (axis(a->max, i) <= axis(b->min, i) || axis(a->min, i) >= axis(b->max, i)) return 1;
  return 0;
}

int geomBoxContainsBox(const box3 *outer, const box3 *inner) {
  for (int i = 0; i < 3; ++i)
    if (!(axis(outer->min, i) <= axis(inner->min, i) && axis(inner->max, i) <= axis(outer->max, i)))
      return 0;
  return 1;
}

int geomBoxContainsPoint(const box3 *box, const vec3 *p) {
  // The negated test makes a NaN coordinate count as outside.
  for (int i = 0; i < 3; ++i)
    if (!(axis(box->min, i) <= axis(*p, i) && axis(*p, i) <= axis(box->max, i))) return 0;
  return 1;
}

int geomBoxContainsPointProjected(const box3 *box, const vec3 *p, int axisIndex) {
  // Skipping one axis tests the box's shadow along it; an index outside 0..2 returns 1 without a
  // test.
  if (axisIndex < 0 || axisIndex > 2) return 1;
  for (int i = 0; i < 3; ++i) {
    if (i == axisIndex) continue;
    if (!(axis(box->min, i) <= axis(*p, i) && axis(*p, i) <= axis(box->max, i))) return 0;
  }
  return 1;
}

int geomBoxPlaneOutside(const box3 *box, const vec3 *n, float d) {
  // Takes the corner farthest along n. If even that one is not in front of the plane, the whole
  // box is behind or touching it: for the box 0..1 with n = (1, 0, 0) and d = -1, the sum is 1 - 1
  // = 0 and the result 1.
  vec3 farthest;
  for (int i = 0; i < 3; ++i)
    axis(farthest, i) = axis(*n, i) >= 0 ? axis(box->max, i) : axis(box->min, i);
  return qvgeom::dot(*n, farthest) + d <= 0;
}

float geomBoxDistance2(const box3 *a, const box3 *b) {
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float g = gap(axis(a->min, i), axis(a->max, i), axis(b->min, i), axis(b->max, i));
    sum += g * g;
  }
  return sum;
}

float geomBoxPointDistance2(const box3 *box, const vec3 *p) {
  // A point is a box of zero size, so the gap rule also gives 0 for a point inside.
  box3 point = {*p, *p};
  return geomBoxDistance2(box, &point);
}

int geomBoxPrint(FILE *f, const box3 *box) {
  // Initialisers in braces run left to right, so the pieces print in order. All five are attempted
  // before the first negative result is returned.
  int parts[5] = {
      std::fprintf(f, "["), geomVec3Print(f, &box->min), std::fprintf(f, "] ["),
      geomVec3Print(f, &box->max), std::fprintf(f, "]"),
  };
  int total = 0;
  for (int n : parts) {
    if (n < 0) return n;
    total += n;
  }
  return total;
}
