// The entity coordinate system of an extrusion direction, points raised
// along it, and the verbose lines shared by the entity readers.
#include <cmath>
#include <cstdio>

#include "geommat.h"
#include "geomvec.h"
#include "ktbentities.h"
#include "ktbreader.h"

static vec3 cross(const vec3 &a, const vec3 &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// When n lies close to world Z, crossing it with world Z would give a vector near zero, so world Y
// takes over. For n = (0,0,1) both tests hold and Y x n = (1,0,0), the world's own X axis.
int ktbArbitraryAxis(vec3 *ax, const vec3 *n) {
  const float limit = 1.0f / 64.0f;
  const vec3 worldY = {0, 1, 0}, worldZ = {0, 0, 1};
  *ax = (std::fabs(n->x) < limit && std::fabs(n->y) < limit) ? cross(worldY, *n) : cross(worldZ, *n);
  return geomVec3Normalize(ax);
}

// Only the 3x3 part is written; the rest stays as the identity left it, so the matrix carries no
// translation.
void ktbMatrixFromAxes(mat4 *m, const vec3 *ax, const vec3 *ay, const vec3 *n) {
  geomMat4Identity(m);
  const vec3 *rows[3] = {ax, ay, n};
  for (int r = 0; r < 3; ++r) {
    m->m[4 * r] = rows[r]->x;
    m->m[4 * r + 1] = rows[r]->y;
    m->m[4 * r + 2] = rows[r]->z;
  }
}

int ktbEntityMatrix(mat4 *m, const vec3 *n) {
  vec3 ax;
  if (!ktbArbitraryAxis(&ax, n)) return 0;
  // n x Ax completes a right-handed set: n = (0,0,1) with Ax = (1,0,0) gives (0,1,0).
  vec3 ay = cross(*n, ax);
  if (!geomVec3Normalize(&ay)) return 0;
  ktbMatrixFromAxes(m, &ax, &ay, n);
  return 1;
}

void ktbRaisePointTransform(const vec3 *p, float offset, const mat4 *m, vec3 *out) {
  vec3 raised = {p->x, p->y, p->z + offset};
  geomPointTransformV(out, &raised, m);
}

// With transform set, p is raised in entity coordinates before the matrix is applied. Otherwise p
// is kept as it stands and only the up direction goes through the matrix.
void ktbRaisePoint(const vec3 *p, float offset, const mat4 *m, vec3 *out, int transform) {
  if (transform) {
    ktbRaisePointTransform(p, offset, m, out);
    return;
  }
  const vec3 up = {0, 0, 1};
  vec3 direction;
  geomDirTransform(&direction, &up, m);
  *out = {p->x + offset * direction.x, p->y + offset * direction.y, p->z + offset * direction.z};
}

// The angle is in radians. A radius of zero or less gives the raised centre itself, which is how
// the callers get the middle of a cap.
void ktbCirclePoint(const vec3 *centre, float radius, float angle, float offset, const mat4 *m,
                    vec3 *out) {
  vec3 q = {centre->x, centre->y, centre->z + offset};
  if (radius > 0) {
    q.x = centre->x + radius * std::cos(angle);
    q.y = centre->y + radius * std::sin(angle);
  }
  geomPointTransformV(out, &q, m);
}

static const char *byLayer(const char *text) {
  return !text || !*text || *text == '\n' ? "BYLAYER" : text;
}

void ktbTellLayer(const char *name) {
  if (name) ktbVerbose("setting layer %s\n", name);
}
void ktbTellLineType(const char *name) { ktbVerbose("setting line type %s\n", byLayer(name)); }
void ktbTellColor(const char *text) { ktbVerbose("setting color to %s\n", byLayer(text)); }
void ktbTellElevation(double elevation) { ktbVerbose("setting elevation to %g\n", elevation); }
void ktbTellThickness(double thickness) { ktbVerbose("setting thickness to %g\n", thickness); }
