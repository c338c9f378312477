// Overlays over a finished image: the analysis-grid values and the axes
// indicator.
#include "overlays.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysisgrid.h"
#include "displaysettings.h"
#include "falsecolor.h"
#include "qvmessage.h"
#include "units.h"
#include "viewmatrix.h"

namespace {

// A 9 x 9 ring, bottom row first, two bytes per row.
const GLubyte kRing[18] = {0x3e, 0x00, 0x41, 0x00, 0x80, 0x80, 0x80, 0x80, 0x80,
                           0x80, 0x80, 0x80, 0x80, 0x80, 0x41, 0x00, 0x3e, 0x00};

// What both indicators need to draw and label one world axis.
struct Axis {
  int message;   // the axis name
  GLubyte r, g, b;
  float unit[3];  // the axis's unit point
};
// The index is the world axis, x, y, z in that order: drawParallelAxes uses it to pick a matrix
// row and drawPerspectiveAxes to find the next axis for an arrowhead.
const Axis kAxes[3] = {
    {19200, 255, 0, 0, {1, 0, 0}},
    {19201, 0, 255, 0, {0, 1, 0}},
    {19202, 0, 0, 255, {0, 0, 1}},
};

// Looks the name up on each call, and cuts it to the buffer with a terminating zero.
void axisName(int axis, char *name, size_t size) {
  std::snprintf(name, size, "%s", messageFormat("qvmsg", kAxes[axis].message));
}

// Calls the callback without a test, so callers must have checked that one is set. The colour must
// be set beforehand, since glRasterPos takes over the current one.
void drawText(float x, float y, float z, const char *text) {
  glRasterPos3f(x, y, z);
  displayGetTextCallback()(text);
}

// The perspective indicator: the three axes in a small square viewport in
// the lower-left corner, seen from the view's direction.
void drawPerspectiveAxes(const view *v) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int w = viewport[2], h = viewport[3];
  // A viewport of 1000 x 500 gives a square of 70 pixels, which gets arrowheads and names; 400 x
  // 300 gives 42, which gets bare strokes.
  const int side = static_cast<int>(0.14f * static_cast<float>(std::min(w, h)));
  // In false-colour mode the indicator moves up to leave the bottom of the viewport to the legend.
  const float bottom = displayGetMode() == DISPLAY_FALSE_COLOR ? 0.11f : 0.02f;
  const int x = viewport[0] + static_cast<int>(0.01f * static_cast<float>(w));
  const int y = viewport[1] + static_cast<int>(bottom * static_cast<float>(h));
  // Covers the viewport, the scissor box and the scissor switch, so the caller's values come back
  // with glPopAttrib.
  glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT);
  glViewport(x, y, side, side);
  // Only the indicator's square loses its depth: what is drawn later over
  // the image still meets the scene's depth.
  glScissor(x, y, side, side);
  // glClear ignores the viewport and obeys the scissor box; without the test the depth of the
  // whole window would be lost.
  glEnable(GL_SCISSOR_TEST);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // From four units away, 45 degrees shows about 1.66 units to either side, which leaves room for
  // the names at 1.3.
  gluPerspective(45.0, 1.0, 0.01, 10.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0, 0, -4);
  // The world is turned against the camera, hence the minus signs. The call nearest the vertices
  // acts first: azimuth, then inclination, then twist.
  glRotatef(-v->twist, 0, 0, 1);
  glRotatef(-v->inclination, 1, 0, 0);
  glRotatef(-v->azimuth, 0, 0, 1);
  glLineWidth(1.0f);
  const bool large = side > 60;
  for (int a = 0; a < 3; ++a) {
    const float *u = kAxes[a].unit;
    glColor3ub(kAxes[a].r, kAxes[a].g, kAxes[a].b);
    glBegin(GL_LINES);
    glVertex3f(0, 0, 0);
    glVertex3fv(u);
    glEnd();
    if (!large) continue;
    // The arrowhead lies in the plane of the axis and the next one.
    const float *across = kAxes[(a + 1) % 3].unit;
    glBegin(GL_TRIANGLES);
    // For the x axis the base corners are (0.9, 0.1, 0) and (0.9, -0.1, 0), with the tip at (1, 0,
    // 0).
    for (float sign : {1.0f, -1.0f})
      glVertex3f(0.9f * u[0] + 0.1f * sign * across[0], 0.9f * u[1] + 0.1f * sign * across[1],
                 0.9f * u[2] + 0.1f * sign * across[2]);
    glVertex3fv(u);
    glEnd();
    if (displayGetTextCallback()) {
      char name[64];
      axisName(a, name, sizeof name);
      drawText(1.3f * u[0], 1.3f * u[1], 1.3f * u[2], name);
    }
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

// The parallel indicator: two strokes in normalised device coordinates for
// the world axes that run most nearly across and up the screen.
void drawParallelAxes(const view *v) {
  mat4 clip;
  if (!viewClipMatrix(v, &clip)) return;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int w = viewport[2], h = viewport[3];
  float screen[3][2];
  for (int a = 0; a < 3; ++a) {
    // Row a of the clip matrix is the direction world axis a takes in clip space; its first two
    // components, over the length, tell how far it runs across and up the screen. A row of length
    // zero counts as not visible in either direction.
    const float *row = &clip.m[4 * a];
    const float length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
    screen[a][0] = length > 0 ? row[0] / length : 0;
    screen[a][1] = length > 0 ? row[1] / length : 0;
  }
  int across = 0;
  for (int a = 1; a < 3; ++a)
    if (std::fabs(screen[a][0]) > std::fabs(screen[across][0])) across = a;
  // Starts from an axis other than the one across, and the loop skips that one too, so the two
  // strokes show different axes. In a view with x to the right and z up, across is 0 and up moves
  // from 1 to 2.
  int up = across == 0 ? 1 : 0;
  for (int a = 0; a < 3; ++a)
    if (a != across && std::fabs(screen[a][1]) > std::fabs(screen[up][1])) up = a;
  const float signAcross = screen[across][0] < 0 ? -1.0f : 1.0f;
  const float signUp = screen[up][1] < 0 ? -1.0f : 1.0f;

  // Equal-looking strokes: the longer side of the window is shortened.
  float lx = 0.1f, ly = 0.1f;
  // Device coordinates span both sides equally. At 1000 x 500, lx becomes 0.05, and both strokes
  // are 25 pixels long.
  if (w > h && w > 0) lx *= static_cast<float>(h) / static_cast<float>(w);
  if (h > w && h > 0) ly *= static_cast<float>(w) / static_cast<float>(h);
  const float bottom = displayGetMode() == DISPLAY_FALSE_COLOR ? -0.77f : -0.98f;
  // A stroke to the left starts a full length further in, so either direction fills the same
  // strip: with lx 0.1 it runs from -0.86 to -0.96, or from -0.96 to -0.86.
  const float cx = -0.98f + (signAcross < 0 ? 1.2f : 0.2f) * lx;
  const float cy = bottom + (signUp < 0 ? 1.2f : 0.2f) * ly;

  // The strokes lie over the finished image whatever its depth; displayDrawAxes turns the test on
  // again.
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const bool labels = w >= 50 && h >= 50 && displayGetTextCallback();
  // dx and dy carry the sign and length does not, so dividing by length gives a signed unit
  // vector.
  struct Stroke {
    int axis;
    float dx, dy, sign, length;
  } strokes[2] = {{across, signAcross * lx, 0, signAcross, lx}, {up, 0, signUp * ly, signUp, ly}};
  for (const Stroke &s : strokes) {
    const Axis &axis = kAxes[s.axis];
    glColor3ub(axis.r, axis.g, axis.b);
    const float ex = cx + s.dx, ey = cy + s.dy;
    glBegin(GL_LINES);
    glVertex2f(cx, cy);
    glVertex2f(ex, ey);
    glEnd();
    // Arrowhead 0.15 l wide, as long as it is wide.
    const float ux = s.dx / s.length, uy = s.dy / s.length;  // along the stroke
    const float half = 0.075f * s.length;
    glBegin(GL_TRIANGLES);
    // Swapping ux and uy gives the direction across the stroke. This works because a stroke is
    // horizontal or vertical; a slanted one would need a sign change.
    glVertex2f(ex - 2 * half * ux - half * uy, ey - 2 * half * uy - half * ux);
    glVertex2f(ex - 2 * half * ux + half * uy, ey - 2 * half * uy + half * ux);
    glVertex2f(ex, ey);
    glEnd();
    if (labels) {
      char name[64];
      axisName(s.axis, name, sizeof name);
      // A name left of or below the start is set further out: for a length of 0.1, at 0.13 instead
      // of 0.11.
      const float beyond = s.sign < 0 ? 1.3f : 1.1f;
      drawText(cx + ux * beyond * s.length, cy + uy * beyond * s.length, 0, name);
    }
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

}  // namespace

void displayDrawGridValues(void) {
  if (!analysisGridIsOn() || !analysisGridGetSurface()) return;
  const int precision = analysisGridGetPrecision();
  const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
  glDisable(GL_DEPTH_TEST);
  // The ring has two bytes per row; the default alignment of four would make glBitmap read past
  // them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  uint16_t r, g, b;
  displayGetLineColor(&r, &g, &b);
  // Set before the loop because glRasterPos latches the colour used for the bitmap.
  glColor3ub(static_cast<GLubyte>(r), static_cast<GLubyte>(g), static_cast<GLubyte>(b));
  const bool luminance = falseColorGetLuminance() != 0;
  displayTextFn text = displayGetTextCallback();
  analysisGridUpdate();
  // The point calls take no argument: they refer to the point this call has just stepped to, so it
  // must come first.
  while (analysisGridNextPoint()) {
    const double value = luminance ? unitsToDisplayLuminance(analysisGridPointLuminance())
                                   : unitsToDisplayIlluminance(analysisGridPointIlluminance());
    vec3 position;
    analysisGridPointPosition(&position);
    glRasterPos3f(position.x, position.y, position.z);
    // Moves the raster position 12 pixels to the right, clear of the 9-pixel ring, where the label
    // starts.
    glBitmap(9, 9, 3.0f, 3.0f, 12.0f, 0.0f, kRing);
    if (text) {
      char label[64];
      // The # keeps trailing zeros, so the labels show the same number of significant digits: with
      // precision 3, 2 prints as 2.00.
      std::snprintf(label, sizeof label, "%#.*g", precision, value);
      text(label);
    }
    // Leaves the loop rather than the function, so the depth test is still restored.
    if (displayPoll(1000)) break;
  }
  if (depth) glEnable(GL_DEPTH_TEST);
}

// The range test needs the parallel views to be numbered without a gap from VIEW_LEFT to
// VIEW_FRONT; other projections get no indicator. After drawing, the depth test is on whatever it
// was before.
void displayDrawAxes(const view *v) {
  if (!v) return;
  if (v->projection == VIEW_PERSPECTIVE)
    drawPerspectiveAxes(v);
  else if (v->projection >= VIEW_LEFT && v->projection <= VIEW_FRONT)
    drawParallelAxes(v);
  else
    return;
  glEnable(GL_DEPTH_TEST);
}
