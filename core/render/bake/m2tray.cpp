// Texel rays: from a texture point through the projection to the geometry,
// with the inversion of per-vertex coordinates over a patch, and the test
// of two patches overlapping in texture space.
#include <cmath>

#include "geompi.h"
#include "geomtriangulate.h"
#include "m2t_private.h"
#include "vecops.h"

using qvgeom::add;
using qvgeom::scale;
using qvgeom::sub;

namespace {

using qvgeom::kPiF;
constexpr float kTwoPi = 2.0f * kPiF;
// Parameters this close outside 0 .. 1 still count as inside the patch.
constexpr float kInsideSlack = 1e-5f;
// Corners move this fraction of the way to their neighbours' midpoint so
// that shared edges and corners do not count as overlaps.
constexpr float kShrink = 1e-5f;

bool inUnit(float x) { return x >= -kInsideSlack && x <= 1.0f + kInsideSlack; }

float cross2(const vec2 &a, const vec2 &b) { return a.x * b.y - a.y * b.x; }
vec2 minus(const vec2 &a, const vec2 &b) { return {a.x - b.x, a.y - b.y}; }

// Barycentric (g, h) of p in the triangle c0, c1, c2; false for a triangle
// of no area or a point outside.
bool uvInvertTriangle(const vec2 c[3], const vec2 &p, float *g, float *h) {
  vec2 e1 = minus(c[1], c[0]), e2 = minus(c[2], c[0]), d = minus(p, c[0]);
  float det = cross2(e1, e2);
  if (det == 0.0f || !std::isfinite(det)) return false;
  *g = cross2(d, e2) / det;
  *h = cross2(e1, d) / det;
  return *g >= -kInsideSlack && *h >= -kInsideSlack && *g + *h <= 1.0f + kInsideSlack;
}

// u of the bilinear map at parameter h, from the better-conditioned axis.
float bilinearU(const vec2 &e, const vec2 &f, const vec2 &k, const vec2 &d, float h) {
  float dx = e.x + k.x * h, dy = e.y + k.y * h;
  return std::fabs(dx) >= std::fabs(dy) ? (d.x - f.x * h) / dx : (d.y - f.y * h) / dy;
}

// (g, h) with p = (1-g)(1-h) c0 + g(1-h) c1 + g h c2 + (1-g) h c3, both in 0 .. 1.
bool uvInvertQuad(const vec2 c[4], const vec2 &p, float *g, float *h) {
  vec2 e = minus(c[1], c[0]), f = minus(c[3], c[0]), d = minus(p, c[0]);
  vec2 k{c[0].x - c[1].x + c[2].x - c[3].x, c[0].y - c[1].y + c[2].y - c[3].y};
  double k2 = cross2(k, f), k1 = cross2(e, f) + cross2(d, k), k0 = cross2(d, e);
  double roots[2];
  int count = 0;
  if (std::fabs(k2) < 1e-12 * (std::fabs(k1) + 1e-30)) {
    if (k1 == 0) return false;
    roots[count++] = -k0 / k1;
  } else {
    double w = k1 * k1 - 4 * k0 * k2;
    if (w < 0) return false;
    w = std::sqrt(w);
    roots[count++] = (-k1 - w) / (2 * k2);
    roots[count++] = (-k1 + w) / (2 * k2);
  }
  for (int i = 0; i < count; ++i) {
    float hh = static_cast<float>(roots[i]);
    float gg = bilinearU(e, f, k, d, hh);
    if (std::isfinite(gg) && inUnit(gg) && inUnit(hh)) {
      *g = gg;
      *h = hh;
      return true;
    }
  }
  return false;
}

vec3 cornerPosition(const m2tPatchUV *r, int i) { return r->patch->root->corners[i]->position; }

bool rayFrom(ray *r, const vec3 &origin, const vec3 &direction, float reach) {
  *r = ray{};
  r->origin = origin;
  r->direction = direction;
  r->far = 2.0f * reach;
  return true;
}

// The corners moved a little toward the midpoint of their neighbours (away
// from it at a reflex corner of a quadrilateral).
void shrunk(const m2tPatchUV *r, vec2 out[4]) {
  for (int i = 0; i < r->corners; ++i) {
    const vec2 &prev = r->uv[(i + r->corners - 1) % r->corners], &next = r->uv[(i + 1) % r->corners];
    vec2 mid{(prev.x + next.x) * 0.5f, (prev.y + next.y) * 0.5f};
    float step = kShrink;
    if (r->corners == 4) {
      // Reflex: the corner turns the other way from the quadrilateral's winding.
      double area = 0;
      for (int k = 0; k < 4; ++k) area += cross2(r->uv[k], r->uv[(k + 1) % 4]);
      double turn = cross2(minus(r->uv[i], prev), minus(next, r->uv[i]));
      if (turn * area < 0) step = -kShrink;
    }
    out[i] = vec2{r->uv[i].x + (mid.x - r->uv[i].x) * step, r->uv[i].y + (mid.y - r->uv[i].y) * step};
  }
}

// The patch as one or two triangles, each counter-clockwise.
int triangles(const vec2 c[4], int corners, vec2 out[2][3]) {
  static const int kSplit[2][3] = {{0, 1, 2}, {0, 2, 3}};
  int n = corners == 4 ? 2 : 1;
  for (int t = 0; t < n; ++t) {
    for (int k = 0; k < 3; ++k) out[t][k] = c[kSplit[t][k]];
    if (geomOrient2(&out[t][0], &out[t][1], &out[t][2]) < 0) std::swap(out[t][1], out[t][2]);
  }
  return n;
}

bool trianglesOverlap(const vec2 a[3], const vec2 b[3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (geomSegmentsCross2(&a[i], &a[(i + 1) % 3], &b[j], &b[(j + 1) % 3])) return true;
  for (int i = 0; i < 3; ++i) {
    if (geomInTriangle2(&a[0], &a[1], &a[2], &b[i])) return true;
    if (geomInTriangle2(&b[0], &b[1], &b[2], &a[i])) return true;
  }
  // Coinciding triangles cross nowhere and hold no corner of each other.
  const vec2 centreA{(a[0].x + a[1].x + a[2].x) / 3, (a[0].y + a[1].y + a[2].y) / 3};
  const vec2 centreB{(b[0].x + b[1].x + b[2].x) / 3, (b[0].y + b[1].y + b[2].y) / 3};
  return geomInTriangle2(&b[0], &b[1], &b[2], &centreA) ||
         geomInTriangle2(&a[0], &a[1], &a[2], &centreB);
}

}  // namespace

float m2tSampleOffset(int n, int k) { return static_cast<float>(2 * k + 1) / static_cast<float>(2 * n); }

int m2tPatchPointAtUV(const m2tPatchUV *record, float u, float v, vec3 *point) {
  float uMin = record->uv[0].x, uMax = uMin, vMin = record->uv[0].y, vMax = vMin;
  for (int i = 1; i < record->corners; ++i) {
    uMin = std::fmin(uMin, record->uv[i].x), uMax = std::fmax(uMax, record->uv[i].x);
    vMin = std::fmin(vMin, record->uv[i].y), vMax = std::fmax(vMax, record->uv[i].y);
  }
  // Coordinates beyond 0 .. 1 repeat the texture: every repeat the box covers is tried.
  const int iFirst = static_cast<int>(std::floor(uMin)), iEnd = static_cast<int>(std::ceil(uMax));
  const int jFirst = static_cast<int>(std::floor(vMin)), jEnd = static_cast<int>(std::ceil(vMax));
  for (int i = iFirst; i < iEnd; ++i)
    for (int j = jFirst; j < jEnd; ++j) {
      vec2 p{u + static_cast<float>(i), v + static_cast<float>(j)};
      float g, h;
      if (record->corners == 3) {
        if (!uvInvertTriangle(record->uv, p, &g, &h)) continue;
        *point = add(add(scale(cornerPosition(record, 0), 1.0f - g - h),
                         scale(cornerPosition(record, 1), g)),
                     scale(cornerPosition(record, 2), h));
        return 1;
      }
      if (!uvInvertQuad(record->uv, p, &g, &h)) continue;
      *point = add(add(scale(cornerPosition(record, 0), (1.0f - g) * (1.0f - h)),
                       scale(cornerPosition(record, 1), g * (1.0f - h))),
                   add(scale(cornerPosition(record, 2), g * h),
                       scale(cornerPosition(record, 3), (1.0f - g) * h)));
      return 1;
    }
  return 0;
}

int m2tPatchOverlaps(const m2tPatchUV *a, const m2tPatchUV *b) {
  vec2 ca[4], cb[4], ta[2][3], tb[2][3];
  shrunk(a, ca);
  shrunk(b, cb);
  int na = triangles(ca, a->corners, ta), nb = triangles(cb, b->corners, tb);
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j)
      if (trianglesOverlap(ta[i], tb[j])) return 1;
  return 0;
}

int m2tTexelRay(const m2tProjection *p, float u, float v, ray *r) {
  const float d = p->reach;
  switch (p->kind) {
    case M2T_OWN_COORDINATES: {
      for (const m2tPatchUV &record : m2tPatchTable()) {
        vec3 point;
        if (!m2tPatchPointAtUV(&record, u, v, &point)) continue;
        vec3 direction = p->inward ? scale(record.surface->normal, -1.0f) : record.surface->normal;
        return rayFrom(r, sub(point, scale(direction, d)), direction, d);
      }
      return 0;
    }
    case M2T_CYLINDRICAL: {
      const float a = kTwoPi * u;
      vec3 direction = add(scale(p->normal, std::sin(a)), scale(p->first, std::cos(a)));
      float n = qvgeom::length(direction);
      if (n > 0) direction = scale(direction, 1.0f / n);
      vec3 origin = add(p->origin, scale(p->second, v));
      if (p->inward) {
        direction = scale(direction, -1.0f);
        origin = sub(origin, scale(direction, d));
      }
      return rayFrom(r, origin, direction, d);
    }
    case M2T_SPHERICAL: {
      const float a = kTwoPi * u;
      const float b = v * p->polarRange + (p->polarRange == kPiF ? 0.0f : (kPiF - p->polarRange) / 2);
      vec3 around = add(scale(p->normal, std::sin(a)), scale(p->first, std::cos(a)));
      vec3 direction = add(scale(around, std::sin(b)), scale(p->second, std::cos(b)));
      vec3 origin = p->origin;
      if (p->inward) {
        direction = scale(direction, -1.0f);
        origin = sub(origin, scale(direction, d));
      }
      return rayFrom(r, origin, direction, d);
    }
    default: {
      vec3 direction = p->inward ? scale(p->normal, -1.0f) : p->normal;
      vec3 onPlane = add(p->origin, add(scale(p->first, u), scale(p->second, v)));
      return rayFrom(r, sub(onPlane, scale(direction, d)), direction, d);
    }
  }
}
