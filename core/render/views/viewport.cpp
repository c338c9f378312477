// The current OpenGL viewport, read as the navigation and projection code
// expect it (each bound taken as a signed 16-bit value), and views fitted
// to it.
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cmath>

#include "viewport.h"

namespace {

// With no current context the query is skipped and the viewport reads as
// zeros, so that programs without a display still get an aspect of 1.
void readViewport(GLint out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (!OSMesaGetCurrentContext()) return;
  glGetIntegerv(GL_VIEWPORT, out);
}

}  // namespace

void viewViewportBounds(float *x0, float *x1, float *y0, float *y1) {
  GLint vp[4];
  readViewport(vp);
  if (x0) *x0 = static_cast<int16_t>(vp[0]);
  if (x1) *x1 = static_cast<int16_t>(vp[0] + vp[2]);
  if (y0) *y0 = static_cast<int16_t>(vp[1]);
  if (y1) *y1 = static_cast<int16_t>(vp[1] + vp[3]);
}

void viewViewportSize(float *width, float *height) {
  float x0, x1, y0, y1;
  viewViewportBounds(&x0, &x1, &y0, &y1);
  if (width) *width = x1 - x0 + 1;
  if (height) *height = y1 - y0 + 1;
}

float viewViewportAspect(void) {
  float width, height;
  viewViewportSize(&width, &height);
  return width / height;
}

int viewSetAspectFromViewport(view *v) { return viewSetAspect(v, viewViewportAspect(), 0); }

int viewInitForViewport(view *v, uint16_t projection, float size) {
  if (!viewInit(v, projection, size)) return 0;
  float a = viewViewportAspect();
  if (!(a > 0.0f) || !std::isfinite(a)) return 1;
  // Scaled about 0, not about the window centre.
  v->window[VIEW_YMIN] *= v->aspect / a;
  v->window[VIEW_YMAX] *= v->aspect / a;
  v->aspect = a;
  return 1;
}
