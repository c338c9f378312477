// The view's matrices without OpenGL, its eye and target, and panning.
#include "viewmatrix.h"

#include <cmath>

#include "geommat.h"
#include "geompi.h"
#include "geomvec.h"
#include "viewjitter.h"

namespace {

constexpr float kDegrees = qvgeom::kPiF / 180.0f;

}  // namespace

ViewJitter &viewJitter() {
  static ViewJitter jitter;
  return jitter;
}

void viewGetJitter(float *px, float *py, float *ex, float *ey) {
  const ViewJitter &j = viewJitter();
  if (px) *px = j.px;
  if (py) *py = j.py;
  if (ex) *ex = j.ex;
  if (ey) *ey = j.ey;
}

int viewProjectionMatrix(const view *v, mat4 *m) {
  if (!v || !m) return 0;
  const ViewJitter &j = viewJitter();
  float l = v->window[VIEW_XMIN] + j.dx, r = v->window[VIEW_XMAX] + j.dx;
  float b = v->window[VIEW_YMIN] + j.dy, t = v->window[VIEW_YMAX] + j.dy;
  float n = v->nearClip, f = v->farClip;
  geomMat4Zero(m);
  float *e = m->m;
  if (v->kind == VIEW_KIND_PERSPECTIVE) {
    e[0] = 2 * n / (r - l);
    e[5] = 2 * n / (t - b);
    e[8] = (r + l) / (r - l);
    e[9] = (t + b) / (t - b);
    e[10] = -(f + n) / (f - n);
    e[11] = -1;
    e[14] = -2 * f * n / (f - n);
  } else {
    e[0] = 2 / (r - l);
    e[5] = 2 / (t - b);
    e[10] = -2 / (f - n);
    e[12] = -(r + l) / (r - l);
    e[13] = -(t + b) / (t - b);
    e[14] = -(f + n) / (f - n);
    e[15] = 1;
  }
  return 1;
}

int viewModelMatrix(const view *v, mat4 *m) {
  if (!v || !m) return 0;
  const ViewJitter &j = viewJitter();
  geomMat4Identity(m);
  // Each builder pre-multiplies: the last one acts on a point first.
  if (v->kind == VIEW_KIND_PERSPECTIVE) {
    geomMat4Translate(m, v->pan.x + j.ex, v->pan.y + j.ey, v->pan.z - v->distance);
  } else if (v->foreshortening > 0.0f) {
    float angle = v->intersectionAngle * kDegrees;
    m->m[8] = v->foreshortening * std::cos(angle);
    m->m[9] = v->foreshortening * std::sin(angle);
  }
  geomMat4RotZ(m, -v->twist * kDegrees);
  geomMat4RotX(m, -v->inclination * kDegrees);
  geomMat4RotZ(m, -v->azimuth * kDegrees);
  geomMat4Translate(m, -v->center.x, -v->center.y, -v->center.z);
  return 1;
}

int viewClipMatrix(const view *v, mat4 *m) {
  if (!v || !m) return 0;
  mat4 model, projection;
  viewModelMatrix(v, &model);
  viewProjectionMatrix(v, &projection);
  geomMat4Mul(m, &model, &projection);
  return 1;
}

int viewGetEyeTarget(const view *v, vec3 *eye, vec3 *target) {
  if (!v || !eye || !target) return 0;
  mat4 clip, inverse;
  viewClipMatrix(v, &clip);
  geomMat4InvertUnchecked(&inverse, &clip);
  // The centre of projection is the clip-space point (0, 0, -1, 0).
  const vec4 eyeClip{0, 0, -1, 0};
  vec4 q;
  geomVec4Transform(&q, &eyeClip, &inverse);
  if (v->kind != VIEW_KIND_PERSPECTIVE) {
    // The eye of a parallel view is at infinity; stand in with a point one
    // model size back from the center, looking at the center.
    vec3 back{q.x, q.y, q.z};
    geomVec3Normalize(&back);
    *eye = vec3{v->center.x + v->size * back.x, v->center.y + v->size * back.y,
                v->center.z + v->size * back.z};
    *target = v->center;
    return 1;
  }
  *eye = vec3{q.x / q.w, q.y / q.w, q.z / q.w};
  vec3 toCenter{v->center.x - eye->x, v->center.y - eye->y, v->center.z - eye->z};
  geomVec3Normalize(&toCenter);
  float reach = std::fabs(v->distance);
  *target = vec3{eye->x + reach * toCenter.x, eye->y + reach * toCenter.y,
                 eye->z + reach * toCenter.z};
  return 1;
}

int viewPan(view *v, float dx, float dy) {
  if (!v || v->kind != VIEW_KIND_PERSPECTIVE) return 0;
  mat4 model, inverse;
  viewModelMatrix(v, &model);
  if (!geomMat4Invert(&inverse, &model)) return 0;
  // Rows 0 and 1 of the inverse are the eye's x and y axes in the world.
  const float *e = inverse.m;
  v->center.x -= dx * e[0] + dy * e[4];
  v->center.y -= dx * e[1] + dy * e[5];
  v->center.z -= dx * e[2] + dy * e[6];
  return 1;
}
