// Deriving an orientation for the polygon or surface it maps: fitting the
// mapping over the shape's extent, and the default orientation of a shape.
#include <cfloat>

#include "texorient.h"
#include "vecops.h"

using qvgeom::add;
using qvgeom::dot;
using qvgeom::scale;
using qvgeom::sub;

namespace {

struct DefaultAxes {
  int dominantAxis;
  vec3 v1, v2;
};

const DefaultAxes kDefaultAxes[] = {
    {+1, {0, 1, 0}, {0, 0, 1}},  {-1, {0, -1, 0}, {0, 0, 1}}, {+2, {-1, 0, 0}, {0, 0, 1}},
    {-2, {1, 0, 0}, {0, 0, 1}},  {+3, {1, 0, 0}, {0, 1, 0}},  {-3, {-1, 0, 0}, {0, 1, 0}},
};

bool isPlanar(int kind) {
  return kind == TEXORIENT_PLANAR || kind > TEXORIENT_ENVIRONMENT;
}

// The frame fitted over the shape's points along the axes whose wrap mode
// is fit; a fit that would collapse an axis keeps the unfitted frame.
void fit(textureOrientation *r, const texOrientShape *shape) {
  int kind = r->flags & TEXORIENT_KIND_MASK;
  bool fitU = ((r->flags >> TEXORIENT_U_WRAP_SHIFT) & 3) == TEXORIENT_FIT && isPlanar(kind);
  bool fitV = ((r->flags >> TEXORIENT_V_WRAP_SHIFT) & 3) == TEXORIENT_FIT &&
              (isPlanar(kind) || kind == TEXORIENT_CYLINDRICAL);
  if (!(fitU || fitV) || !shape || !shape->points || shape->pointCount < 1) return;
  float uMin = FLT_MAX, uMax = -FLT_MAX, vMin = FLT_MAX, vMax = -FLT_MAX;
  for (int i = 0; i < shape->pointCount; ++i) {
    vec3 d = sub(shape->points[i], r->origin);
    float u = dot(d, r->a), v = dot(d, r->b);
    if (u < uMin) uMin = u;
    if (u > uMax) uMax = u;
    if (v < vMin) vMin = v;
    if (v > vMax) vMax = v;
  }
  if (!fitU) uMin = 0.0f, uMax = 1.0f;
  if (!fitV) vMin = 0.0f, vMax = 1.0f;
  vec3 edgeA = sub(r->v1, r->v0), edgeB = sub(r->v2, r->v0);
  vec3 o = add(r->v0, add(scale(edgeA, uMin), scale(edgeB, vMin)));
  vec3 p = add(r->v0, add(scale(edgeA, uMax), scale(edgeB, vMin)));
  vec3 q = add(r->v0, add(scale(edgeA, uMin), scale(edgeB, vMax)));
  textureOrientation unfitted = *r;
  if (!texOrientFrameFromPoints(&o, &p, &q, r)) *r = unfitted;
}

}  // namespace

void texOrientDeriveShape(textureOrientation *record, const texOrientShape *shape) {
  if (!record) return;
  if (!texOrientFrameFromPoints(&record->v0, &record->v1, &record->v2, record)) {
    // Points that span nothing map nothing sensibly: the shape's default
    // stands in for them.
    if (shape) texOrientDefaultForShape(record, shape);
    return;
  }
  fit(record, shape);
}

textureOrientation *texOrientSetForShape(textureOrientation *record, const texOrientShape *shape,
                                         uint16_t flags, const vec3 *v0, const vec3 *v1,
                                         const vec3 *v2) {
  if (!record) return nullptr;
  record->flags = flags;
  record->v0 = *v0;
  record->v1 = *v1;
  record->v2 = *v2;
  texOrientDeriveShape(record, shape);
  return record;
}

void texOrientDefaultForShape(textureOrientation *record, const texOrientShape *shape) {
  vec3 up{0, 0, 1};
  int axis = texOrientDominantAxis(shape ? &shape->normal : &up);
  for (const DefaultAxes &d : kDefaultAxes) {
    if (d.dominantAxis != axis) continue;
    record->v0 = vec3{0, 0, 0};
    record->v1 = d.v1;
    record->v2 = d.v2;
  }
  record->flags = shape && shape->perVertex ? TEXORIENT_PER_VERTEX : TEXORIENT_DEFAULT_FLAGS;
  // The default axes always span a frame.
  texOrientFrameFromPoints(&record->v0, &record->v1, &record->v2, record);
  fit(record, shape);
}
