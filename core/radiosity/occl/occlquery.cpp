// Intersection kernels and the queries over the occluder trees.
#include "occlquery.h"

#include <cfloat>
#include <cmath>

#include "attrtable.h"
#include "elemeval.h"
#include "geomtri.h"
#include "geomvec.h"
#include "occlwalk.h"
#include "procparams.h"
#include "ray.h"
#include "raycount.h"
#include "texsurface.h"
#include "vecops.h"

namespace {

thread_local const rayElement *lastElementHit;

struct Crossing {
  float distance;
  float s, t;  // frame coordinates
};

using qvgeom::dot;

// Distance to the frame's plane and frame coordinates of the crossing; false
// when it lies at or below the hit threshold or at or beyond far (which also
// removes rays parallel to the plane).
inline bool frameCrossing(const rayFrame &f, int u, int v, const ray *r, float far, float c,
                          Crossing &x) {
  const float *o = &r->origin.x, *d = &r->direction.x;
  float t = -(dot(f.normal, r->origin) + f.offset) / c;
  if (t >= far || t <= RAY_HIT_THRESHOLD) return false;
  float du = o[u] + t * d[u] - f.au, dv = o[v] + t * d[v] - f.av;
  x.distance = t;
  x.s = f.c[0] * du + f.c[1] * dv;
  x.t = f.c[2] * du + f.c[3] * dv;
  return true;
}

inline bool insideTriangle(const Crossing &x) { return x.s >= 0 && x.t >= 0 && x.s + x.t <= 1; }

inline bool insideFirstFrame(const rayElement *e, const Crossing &x) {
  switch (e->kind) {
    case RAY_ELEMENT_PARALLELOGRAM:
      return x.s >= 0 && x.s <= 1 && x.t >= 0 && x.t <= 1;
    case RAY_ELEMENT_QUAD: {
      const rayElementQuad *q = reinterpret_cast<const rayElementQuad *>(e);
      return x.s >= 0 && x.t >= 0 && x.s <= 1 + q->k1 * x.t && x.t <= 1 + q->k2 * x.s;
    }
    default:
      return insideTriangle(x);
  }
}

// The crossing of the ray with the record, the back of a one-sided surface
// passed when `Facing`. A folded quadrilateral can be crossed twice: with
// `Nearest` its second triangle is tried after a crossing of the first, and
// the nearer crossing is kept, so that a first hit does not depend on the
// order in which records are met.
template <bool Facing, bool Nearest>
inline bool crosses(const rayElement *e, const ray *r, Crossing &x) {
  float c = dot(e->frame.normal, r->direction);
  if (Facing && c > 0 && (e->surface->flags & SURF_ONE_SIDED)) return false;
  bool first = frameCrossing(e->frame, e->u, e->v, r, r->far, c, x) && insideFirstFrame(e, x);
  if (e->kind != RAY_ELEMENT_PAIR || (first && !Nearest)) return first;
  const rayFrame &second = reinterpret_cast<const rayElementPair *>(e)->second;
  Crossing y;
  if (frameCrossing(second, e->u, e->v, r, first ? x.distance : r->far,
                    dot(second.normal, r->direction), y) &&
      insideTriangle(y)) {
    x = y;
    return true;
  }
  return first;
}

inline vec3 pointAt(const ray *r, float t) {
  return vec3{r->origin.x + t * r->direction.x, r->origin.y + t * r->direction.y,
              r->origin.z + t * r->direction.z};
}

inline bool hitElement(const rayElement *e, ray *r) {
  Crossing x;
  if (!crosses<true, true>(e, r, x)) return false;
  lastElementHit = e;
  r->far = x.distance;
  r->hit.distance = x.distance;
  r->hit.s = x.s;
  r->hit.t = x.t;
  r->hit.position = pointAt(r, x.distance);
  return true;
}

// A shadow ray that crosses the edge two patches share (a seam in a wall,
// the corner where two walls meet) must not slip between them by rounding:
// for occlusion each record is widened by a few roundings of the
// coordinates and of the distance involved, far below any gap a model means.
struct Widening {
  float s, t;
};

inline Widening wideningOf(const rayFrame &f, const Crossing &x) {
  const float reach = 16.0f * FLT_EPSILON *
                      (1.0f + std::fabs(f.au) + std::fabs(f.av) + std::fabs(f.offset) + x.distance);
  return {reach * (std::fabs(f.c[0]) + std::fabs(f.c[1])),
          reach * (std::fabs(f.c[2]) + std::fabs(f.c[3]))};
}

inline bool insideTriangleWidened(const Crossing &x, const Widening &w) {
  return x.s >= -w.s && x.t >= -w.t && x.s + x.t <= 1 + w.s + w.t;
}

inline bool insideFirstFrameWidened(const rayElement *e, const Crossing &x, const Widening &w) {
  switch (e->kind) {
    case RAY_ELEMENT_PARALLELOGRAM:
      return x.s >= -w.s && x.s <= 1 + w.s && x.t >= -w.t && x.t <= 1 + w.t;
    case RAY_ELEMENT_QUAD: {
      const rayElementQuad *q = reinterpret_cast<const rayElementQuad *>(e);
      return x.s >= -w.s && x.t >= -w.t && x.s <= 1 + q->k1 * x.t + w.s &&
             x.t <= 1 + q->k2 * x.s + w.t;
    }
    default:
      return insideTriangleWidened(x, w);
  }
}

inline bool blocks(const rayElement *e, const ray *r) {
  Crossing x;
  const float c = dot(e->frame.normal, r->direction);
  if (frameCrossing(e->frame, e->u, e->v, r, r->far, c, x) &&
      insideFirstFrameWidened(e, x, wideningOf(e->frame, x)))
    return true;
  if (e->kind != RAY_ELEMENT_PAIR) return false;
  const rayFrame &second = reinterpret_cast<const rayElementPair *>(e)->second;
  return frameCrossing(second, e->u, e->v, r, r->far, dot(second.normal, r->direction), x) &&
         insideTriangleWidened(x, wideningOf(second, x));
}

void quadParams(const rayElement *e, const vec3 &point, float *s, float *t) {
  elementVertex *const *v = e->patch->root->corners;
  geomQuadInverseBilinear(s, t, &v[0]->position, &v[1]->position, &v[2]->position,
                          &v[3]->position, &point, &e->surface->normal);
}

// Patch parameters of a first hit from the frame coordinates the kernel left.
void toPatchParams(const rayElement *e, surfacePoint &hit) {
  if (e->kind == RAY_ELEMENT_QUAD) {
    const rayElementQuad *q = reinterpret_cast<const rayElementQuad *>(e);
    rayBilinearParams(&hit.s, &hit.t, hit.s, hit.t, q->s2, q->t2);
  } else if (e->kind == RAY_ELEMENT_PAIR) {
    quadParams(e, hit.position, &hit.s, &hit.t);
  }
}

// The material flag under which a texel's alpha is how much of the surface
// is there.
constexpr uint16_t kAlphaCoverage = ATTR_TEXTURE_REPLACES;

// What a textured see-through crossing lets through: the texel decides,
// with its alpha as coverage when the material says so.
int texturedTransmission(const rayElement *e, ray *r, const Crossing &x, color *colour) {
  const attr *material = e->surface->attr;
  surfacePoint &hit = r->hit;
  hit.patch = e->patch;
  hit.surface = e->surface;
  hit.distance = x.distance;
  hit.position = pointAt(r, x.distance);
  hit.s = x.s;
  hit.t = x.t;
  // The coordinates lookup takes patch parameters (for a folded patch too,
  // rather than those of the triangle crossed).
  if (e->kind == RAY_ELEMENT_QUAD || e->kind == RAY_ELEMENT_PAIR)
    quadParams(e, hit.position, &hit.s, &hit.t);
  // Without per-vertex coordinates the surface's orientation maps the point.
  vec3 coordinates{0, 0, 0};
  elemPointTexCoord(&hit, &coordinates);
  vec2 uv{coordinates.x, coordinates.y};
  color diffuse = material->diffuse;
  float alpha = 1.0f;
  bool transmits = material->flags & ATTR_TRANSMITS;
  if (!textureColorAt(e->surface, &hit.position, 0.0f, 0, &diffuse, &uv, &alpha)) {
    if (transmits) colorMultiply(colour, colour, &material->transmittance);
    return 0;
  }
  if ((material->flags & kAlphaCoverage) && alpha < 1) {
    if (alpha <= 0) return 0;
    color through;
    colorSetGray(&through, 1 - alpha);
    if (transmits)
      colorAddScaled(&through, &through, &diffuse, alpha * material->specularTransmittance);
    colorMultiply(colour, colour, &through);
    return 0;
  }
  if (!transmits) return 1;
  colorMultiplyScale(colour, colour, &diffuse, material->specularTransmittance);
  return 0;
}

inline int elementTransmission(const rayElement *e, ray *r, color *colour) {
  Crossing x;
  if (!crosses<true, false>(e, r, x)) return 0;
  const attr *material = e->surface->attr;
  if (!material) return 1;  // no material: opaque, as the class trees take it
  // With textured occluders switched off a material is its colours alone.
  if ((material->flags & ATTR_TEXTURE_ON) && solGetVisibilityUseTextures())
    return texturedTransmission(e, r, x, colour);
  colorMultiply(colour, colour, &material->transmittance);
  return 0;
}

inline bool skipped(const rayElement *e, const ray *r) {
  return e->surface == r->surfaceLeft || e->surface == r->targetSurface;
}

struct AnyHitVisit {
  const ray *r;
  bool operator()(const rayElement *e) const { return !skipped(e, r) && blocks(e, r); }
};

struct TransmissionVisit {
  ray *r;
  color *colour;
  bool operator()(const rayElement *e) const {
    return !skipped(e, r) && elementTransmission(e, r, colour);
  }
};

// A shadow ray skips what lies between the receiver point and its origin
// (the ray offset), the receiver's own surface among it. A see-through
// record whose plane that stretch crosses still filters the light when the
// receiver lies wholly on one side of that plane and the ray heads to the
// other: the edge of a floor that meets a glass partition is lit through
// the glass, not as if it stood on the far side.
struct StartVisit {
  ray *r;  // the stretch, from the receiver point to the origin
  const box3 *receiverBox;
  color *colour;

  // -1 when the box lies wholly on the negative side of the plane, 1 on
  // the positive side, 0 when it reaches both (or lies in it).
  int sideOf(const rayFrame &f) const {
    const vec3 &lo = receiverBox->min, &hi = receiverBox->max;
    const vec3 centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    const float reach = std::fabs(f.normal.x) * (hi.x - lo.x) * 0.5f +
                        std::fabs(f.normal.y) * (hi.y - lo.y) * 0.5f +
                        std::fabs(f.normal.z) * (hi.z - lo.z) * 0.5f;
    const float middle = dot(f.normal, centre) + f.offset;
    // The surface hierarchy grows its boxes by the distance tolerance.
    const float slack =
        2.0f * geomGetDistanceTol() + 16.0f * FLT_EPSILON * (std::fabs(f.offset) + reach);
    const bool below = middle + reach <= slack, above = middle - reach >= -slack;
    return below == above ? 0 : below ? -1 : 1;
  }

  // The stretch's crossing of the frame, inside the record; false for none.
  bool crossing(const rayElement *e, const rayFrame &f, bool first, Crossing &x) const {
    const float c = dot(f.normal, r->direction);
    if (c == 0.0f) return false;
    const float t = -(dot(f.normal, r->origin) + f.offset) / c;
    if (t < -RAY_HIT_THRESHOLD || t > r->far) return false;
    const float *o = &r->origin.x, *d = &r->direction.x;
    const float du = o[e->u] + t * d[e->u] - f.au, dv = o[e->v] + t * d[e->v] - f.av;
    x.distance = t;
    x.s = f.c[0] * du + f.c[1] * dv;
    x.t = f.c[2] * du + f.c[3] * dv;
    return first ? insideFirstFrameWidened(e, x, wideningOf(f, x))
                 : insideTriangleWidened(x, wideningOf(f, x));
  }

  bool operator()(const rayElement *e) const {
    if (skipped(e, r)) return false;
    const rayFrame *f = &e->frame;
    Crossing x;
    bool crossed = crossing(e, *f, true, x);
    if (!crossed && e->kind == RAY_ELEMENT_PAIR) {
      f = &reinterpret_cast<const rayElementPair *>(e)->second;
      crossed = crossing(e, *f, false, x);
    }
    if (!crossed) return false;
    const int side = sideOf(*f);
    // The ray heads to the positive side when its direction agrees with the normal.
    const int heading = dot(f->normal, r->direction) > 0.0f ? 1 : -1;
    if (side == 0 || side == heading) return false;
    const attr *material = e->surface->attr;
    if (!material) return true;
    if ((material->flags & ATTR_TEXTURE_ON) && solGetVisibilityUseTextures())
      return texturedTransmission(e, r, x, colour);
    colorMultiply(colour, colour, &material->transmittance);
    return false;
  }
};

struct FirstHitVisit {
  ray *r;
  bool operator()(const rayElement *e) const {
    if (e->surface != r->surfaceLeft) hitElement(e, r);
    return false;
  }
};

bool hasNodes(const occluderTree *tree) { return tree && tree->nodes; }

}  // namespace

int rayHitElement(const rayElement *record, ray *r) { return hitElement(record, r); }

int rayElementBlocks(const rayElement *record, const ray *r) { return blocks(record, r); }

int rayElementTransmission(const rayElement *record, ray *r, color *colour) {
  return elementTransmission(record, r, colour);
}

void rayBilinearParams(float *s, float *t, float x, float y, float s2, float t2) {
  float a = s2 - 1, b = t2 - 1;
  float qa = b, qb = 1 + a * y - b * x, qc = -x;
  float root = std::sqrt(qb * qb - 4 * qa * qc);
  float q = qb <= 0 ? -0.5f * (qb - root) : -0.5f * (qb + root);
  float u = (0 <= q && q <= qa) || (qa <= q && q <= 0) ? q / qa : qc / q;
  *s = u;
  *t = y / (b * u + 1);
}

int rayHitSurface(solSurface *surface, ray *r) {
  occlEnsureElements();
  for (solPatch *p = surface->patches; p; p = p->next) {
    if (!p->intersection || !hitElement(p->intersection, r)) continue;
    r->hit.patch = p;
    r->hit.surface = surface;
    toPatchParams(p->intersection, r->hit);
    return 1;
  }
  return 0;
}

const rayElement *rayLastElementHit(void) { return lastElementHit; }

void rayClearLastElementHit(void) { lastElementHit = nullptr; }

int occlTreeFirstHit2(const occluderTree *tree, ray *r) {
  lastElementHit = nullptr;
  if (!hasNodes(tree)) return 0;
  FirstHitVisit visit{r};
  occlwalk::NoCount count;
  occlwalk::walk(tree->nodes, r, visit, count);
  if (!lastElementHit) return 0;
  r->hit.patch = lastElementHit->patch;
  r->hit.surface = lastElementHit->surface;
  toPatchParams(lastElementHit, r->hit);
  return 1;
}

int occlTreeFirstHit(ray *r) { return occlTreeFirstHit2(occlTreeAll(), r); }

int occlTreeAnyHit(const occluderTree *tree, const ray *r) {
  if (!hasNodes(tree)) return 0;
  AnyHitVisit visit{r};
  occlwalk::NoCount count;
  return occlwalk::walk(tree->nodes, r, visit, count);
}

int occlTreeTransmission(const occluderTree *tree, ray *r, color *colour) {
  if (!hasNodes(tree)) return 0;
  TransmissionVisit visit{r, colour};
  occlwalk::NoCount count;
  return occlwalk::walk(tree->nodes, r, visit, count);
}

int occlTreeStartTransmission(const occluderTree *tree, const ray *r, const box3 *receiverBox,
                              color *colour) {
  if (!hasNodes(tree) || !receiverBox) return 0;
  const float offset = rayGetOffset();
  ray stretch = *r;
  stretch.origin = vec3{r->origin.x - offset * r->direction.x, r->origin.y - offset * r->direction.y,
                        r->origin.z - offset * r->direction.z};
  stretch.far = offset + RAY_HIT_THRESHOLD;
  StartVisit visit{&stretch, receiverBox, colour};
  occlwalk::NoCount count;
  if (!occlwalk::walk(tree->nodes, &stretch, visit, count)) return 0;
  colorSetGray(colour, 0);
  return 1;
}

int rayOccluded(ray *r, color *colour) {
  rayCountAdd(RAY_COUNT_SHADOW);
  if (occlTreeAnyHit(occlTreeOpaque(), r)) {
    colorSetGray(colour, 0);
    return 1;
  }
  return occlTreeTransmission(occlTreeSeeThrough(), r, colour);
}

int rayOccludedExt(ray *r, int testWindows, int invert, color *colour) {
  rayCountAdd(RAY_COUNT_SHADOW);
  const occluderTree *windows = occlTreeWindow();
  if (testWindows && hasNodes(windows)) {
    bool blocked = occlTreeAnyHit(windows, r);
    if (invert) blocked = !blocked;
    if (blocked) {
      colorSetGray(colour, 0);
      return 1;
    }
  }
  return rayOccluded(r, colour);
}

int rayHitsWindow(const ray *r) { return occlTreeAnyHit(occlTreeWindow(), r); }
