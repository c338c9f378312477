// Loading a view into OpenGL's projection and model-view matrices.
#include <GL/gl.h>

#include <cmath>

#include "geompi.h"
#include "viewjitter.h"
#include "viewmatrix.h"
#include "viewport.h"
#include "viewprops.h"

int viewLoadProjection(const view *v) { return viewLoadProjectionOffset(v, 0, 0, 0, 0); }

int viewLoadProjectionJitter(const view *v, float px, float py) {
  return viewLoadProjectionOffset(v, px, py, 0, 0);
}

int viewLoadProjectionOffset(const view *v, float px, float py, float ex, float ey) {
  if (!v) return 0;
  ViewJitter &j = viewJitter();
  j = ViewJitter{px, py, ex, ey, 0, 0};
  const float *w = v->window;
  if (px != 0.0f || py != 0.0f) {
    float width, height;
    viewViewportSize(&width, &height);
    j.dx += (w[VIEW_XMAX] - w[VIEW_XMIN]) * px / width;
    j.dy += (w[VIEW_YMAX] - w[VIEW_YMIN]) * py / height;
  }
  bool perspective = v->kind == VIEW_KIND_PERSPECTIVE;
  // The scene moves by (ex, ey) below; the window follows, scaled to the near
  // plane, so that points at the view distance keep their place.
  if (perspective && (ex != 0.0f || ey != 0.0f)) {
    j.dx += ex * v->nearClip / v->distance;
    j.dy += ey * v->nearClip / v->distance;
  }

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  double l = w[VIEW_XMIN] + j.dx, r = w[VIEW_XMAX] + j.dx;
  double b = w[VIEW_YMIN] + j.dy, t = w[VIEW_YMAX] + j.dy;
  if (perspective) {
    glFrustum(l, r, b, t, v->nearClip, v->farClip);
  } else {
    glOrtho(l, r, b, t, v->nearClip, v->farClip);
    if (v->foreshortening > 0.0f) {
      // The oblique shear: x' = x + f cos(a) z, y' = y + f sin(a) z.
      float angle = v->intersectionAngle * qvgeom::kPiF / 180.0f;
      GLfloat shear[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      shear[8] = v->foreshortening * std::cos(angle);
      shear[9] = v->foreshortening * std::sin(angle);
      glMultMatrixf(shear);
    }
  }

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (perspective) {
    glTranslatef(v->pan.x + ex, v->pan.y + ey, v->pan.z);
    glTranslatef(0, 0, -v->distance);
  }
  glRotatef(-v->twist, 0, 0, 1);
  glRotatef(-v->inclination, 1, 0, 0);
  glRotatef(-v->azimuth, 0, 0, 1);
  glTranslatef(-v->center.x, -v->center.y, -v->center.z);
  return 1;
}
