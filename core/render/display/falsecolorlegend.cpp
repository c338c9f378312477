// The false-colour legend: a black strip along the bottom of the view with
// the colour bar, eleven labelled ticks and the unit name, drawn either in
// the viewport's pixels or attached to a view in world space.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "displaysettings.h"
#include "falsecolor.h"
#include "geommat.h"
#include "qvmessage.h"
#include "units.h"
#include "vecops.h"
#include "viewmatrix.h"

namespace {

// Draws the legend from a frame of three vectors, an origin, a width and a height, so one drawing
// routine serves both the flat and the attached legend. falseColorLegendAttach builds the frame in
// world space from a view, while falseColorLegend builds it in pixels when none is attached or the
// viewport has changed size. falseColorLegend also sets up the projection, calls
// falseColorDrawLegend and puts the GL state back. The colours, tick values and quantity come from
// the false-colour table, which must be up to date beforehand.
falseColorFrame frame = {};
bool built = false;
// Set to -1 by a detach, which no viewport size matches, so the pixel frame is built afresh.
int builtWidth = -1, builtHeight = -1;  // viewport of the two-dimensional frame

using qvgeom::add;
using qvgeom::scale;
using qvgeom::sub;

// Heights of the labels in the strip, from the font's descent.
void layout(int stripPixels) {
  // Used as they stand when no metrics callback is set.
  int charWidth = 5, lineHeight = 12, descent = 3;
  if (displayFontMetricsFn metrics = displayGetFontMetricsCallback())
    metrics(&charWidth, &lineHeight, &descent);
  frame.charWidth = charWidth;
  frame.lineHeight = lineHeight;
  frame.descent = descent;
  frame.tickHalfWidth = static_cast<int>(0.1f * static_cast<float>(charWidth));
  // A narrow font would round to nothing: 5 pixels give 0.5, cut to 0, and the ticks would vanish.
  if (frame.tickHalfWidth < 1) frame.tickHalfWidth = 1;
  float e = static_cast<float>(stripPixels) * 0.2f * 2.84528f;
  // Keeps the division below away from zero when the strip is only a few pixels high or has no
  // height.
  if (e < 1.0f) e = 1.0f;
  const float d = static_cast<float>(descent) / e;
  // The four heights lie a quarter of the strip apart. A 60 pixel strip with descent 3 gives about
  // 0.04, 0.29, 0.54 and 0.79; the tick labels use the third and the unit name the fourth, both
  // above the colour bar.
  for (int k = 0; k < 4; ++k) frame.heights[k] = ((d - 0.5f) * 0.8f + 0.5f + static_cast<float>(k)) * 0.25f;
}

void buildPixelFrame(int w, int h) {
  frame.origin = {0, 0, 0};
  frame.width = {static_cast<float>(w - 1), 0, 0};
  frame.height = {0, 0.1f * static_cast<float>(h - 1), 0};
  frame.pixelX = {1, 0, 0};
  frame.pixelY = {0, 1, 0};
  frame.stripPixels = static_cast<int>(0.1f * static_cast<float>(h - 1));
  frame.attached = 0;
  layout(frame.stripPixels);
  built = true;
  builtWidth = w;
  builtHeight = h;
}

vec3 unproject(const mat4 &inverse, float x, float y, float z) {
  const float p[4] = {x, y, z, 1.0f};
  float out[4] = {0, 0, 0, 0};
  // Multiplies a row vector by the matrix, then divides by w to get back from clip space. A w of 0
  // is replaced by 1 to avoid dividing by zero.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[c] += p[r] * inverse.m[4 * r + c];
  const float w = out[3] != 0.0f ? out[3] : 1.0f;
  return {out[0] / w, out[1] / w, out[2] / w};
}

void vertex(vec3 p) { glVertex3f(p.x, p.y, p.z); }

void fillQuad(vec3 a, vec3 b, vec3 c, vec3 d) {
  glBegin(GL_QUADS);
  vertex(a);
  vertex(b);
  vertex(c);
  vertex(d);
  glEnd();
}

void drawTextAt(vec3 p, const char *text) {
  // The raster position captures the current colour, so the text colour must be set before this
  // call.
  glRasterPos3f(p.x, p.y, p.z);
  displayGetTextCallback()(text);
}

}  // namespace

void falseColorLegendAttach(const view *v, int width, int height) {
  mat4 clip, inverse;
  // On failure the previous frame stays as it was, attached or not.
  if (!v || width < 1 || height < 1 || !viewClipMatrix(v, &clip) || !geomMat4Invert(&inverse, &clip))
    return;
  // The strip starts slightly below the lower edge of the view at -1 and reaches up to -0.8. The
  // depth lies just inside the -1 end of the clip range.
  const vec3 origin = unproject(inverse, -1.0f, -1.01f, -0.999f);
  const vec3 right = unproject(inverse, 1.0f, -1.01f, -0.999f);
  const vec3 up = unproject(inverse, -1.0f, -0.8f, -0.999f);
  frame.origin = origin;
  frame.width = sub(right, origin);
  frame.height = sub(up, origin);
  frame.pixelX = scale(frame.width, 1.0f / static_cast<float>(width));
  // The strip spans 0.21 of a clip height of 2, so at 600 pixels it covers 63 pixels and one pixel
  // is 1/63 of the height vector.
  frame.pixelY = scale(frame.height, 2.0f / (0.21f * static_cast<float>(height)));
  frame.stripPixels = static_cast<int>(0.1f * static_cast<float>(height - 1));
  frame.attached = 1;
  layout(frame.stripPixels);
  built = true;
}

void falseColorLegendDetach(void) {
  frame.attached = 0;
  // Until falseColorLegend builds the pixel frame, falseColorDrawLegend draws nothing and
  // falseColorGetFrame returns 0.
  built = false;
  builtWidth = builtHeight = -1;
}

int falseColorGetFrame(falseColorFrame *out) {
  if (!built || !out) return 0;
  *out = frame;
  return 1;
}

void falseColorDrawLegend(void) {
  if (!built) return;
  const vec3 o = frame.origin, x = frame.width, y = frame.height;
  glColor4ub(0, 0, 0, 255);
  fillQuad(o, add(o, x), add(add(o, x), y), add(o, y));

  const int n = falseColorGetCount();
  const vec3 halfUp = scale(y, 0.5f);
  for (int i = 0; i < n; ++i) {
    // The bar covers 5 to 95 percent of the width and the lower half of the strip. Each right edge
    // uses the same formula as the next left edge, so neighbours meet without a gap.
    const float t0 = 0.05f + 0.9f * static_cast<float>(i) / static_cast<float>(n);
    const float t1 = 0.05f + 0.9f * static_cast<float>(i + 1) / static_cast<float>(n);
    const vec3 a = add(o, scale(x, t0)), b = add(o, scale(x, t1));
    const uint32_t e = falseColorEntryPacked(i);
    // The casts keep the low byte of each shift, with red lowest; the bar is opaque whatever alpha
    // the entry holds.
    glColor4ub(static_cast<GLubyte>(e), static_cast<GLubyte>(e >> 8), static_cast<GLubyte>(e >> 16), 255);
    fillQuad(a, b, add(b, halfUp), add(a, halfUp));
  }

  // The strip and the bar stay even when there is no way to draw text.
  if (!displayGetTextCallback()) return;
  constexpr int kTicks = 11;
  float *ticks = static_cast<float *>(std::malloc(kTicks * sizeof(float)));
  if (!ticks) return;
  falseColorTickValues(kTicks, ticks);
  const bool luminance = falseColorGetLuminance() != 0;
  char unit[256];
  std::snprintf(unit, sizeof unit, "%s",
                luminance ? messageFormat("qvmsg", 19203, unitsLuminanceName())
                          : messageFormat("qvmsg", 19204, unitsIlluminanceName()));
  // Converts 1 once and uses the result as a factor for all ticks, which relies on the conversion
  // being a plain multiplication.
  const float unitFactor = static_cast<float>(luminance ? unitsToDisplayLuminance(1.0)
                                                        : unitsToDisplayIlluminance(1.0));

  glColor4ub(255, 255, 255, 255);
  drawTextAt(add(add(o, scale(y, frame.heights[3])), scale(frame.pixelX, static_cast<float>(frame.charWidth))),
             unit);
  const vec3 halfTick = scale(frame.pixelX, static_cast<float>(frame.tickHalfWidth));
  const vec3 down = scale(frame.pixelY, -static_cast<float>(frame.lineHeight + frame.descent));
  displayTextWidthFn widthOf = displayGetTextWidthCallback();
  for (int k = 0; k < kTicks; ++k) {
    // Uses the bar's own 0.05 and 0.9, so ticks and colours line up: tick 5 of 0..10 is at 0.5,
    // where entry 25 of 50 begins.
    const float t = 0.05f + 0.9f * static_cast<float>(k) / 10.0f;
    const vec3 tick = add(add(o, scale(x, t)), scale(y, frame.heights[2]));
    fillQuad(sub(tick, halfTick), add(tick, halfTick), add(add(tick, halfTick), down),
             add(sub(tick, halfTick), down));
    char label[64];
    std::snprintf(label, sizeof label, "%g", static_cast<double>(ticks[k] * unitFactor));
    // Without a width callback a label counts as 3 pixels per character, so "100" is taken as 9
    // wide and shifted left by 4.5.
    const int width = widthOf ? widthOf(label) : 3 * static_cast<int>(std::strlen(label));
    drawTextAt(sub(tick, scale(frame.pixelX, static_cast<float>(width) / 2.0f)), label);
  }
  std::free(ticks);
}

void falseColorLegend(const view *v) {
  if (!v) return;
  // Lets the legend cover the scene whatever depth is already stored; GL_LEQUAL is set again at
  // the end.
  glDepthFunc(GL_ALWAYS);
  glPushAttrib(GL_VIEWPORT_BIT);
  const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
  GLint scissorBox[4];
  // The viewport attribute group does not include the scissor box or its enable flag, so both are
  // saved and restored by hand.
  glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int w = viewport[2], h = viewport[3];
  float px = 0, py = 0, ex = 0, ey = 0;
  viewGetJitter(&px, &py, &ex, &ey);

  if (frame.attached) {
    // The legend lies just outside the view's window: widen it by 60 pixels
    // on each side and cut the drawing back to the real viewport.
    view wide = *v;
    const float extra = (wide.window[VIEW_XMAX] - wide.window[VIEW_XMIN]) * 60.0f / static_cast<float>(w + 1);
    wide.window[VIEW_XMIN] -= extra;
    wide.window[VIEW_XMAX] += extra;
    glViewport(viewport[0] - 60, viewport[1], w + 120, h);
    glScissor(viewport[0], viewport[1], w, h);
    glEnable(GL_SCISSOR_TEST);
    viewLoadProjection(&wide);
  } else {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Whole numbers fall on pixel centres, which is why the pixel frame runs from 0 to w - 1.
    glOrtho(-0.5, w - 0.5, -0.5, h - 0.5, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(px, py, 0.0f);
    if (!built || w != builtWidth || h != builtHeight) buildPixelFrame(w, h);
  }
  falseColorDrawLegend();

  glPopAttrib();
  // Replaces the legend's projection with the view's own, including the jitter read at the start.
  viewLoadProjectionOffset(v, px, py, ex, ey);
  glDepthFunc(GL_LEQUAL);
  glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
  if (scissored)
    glEnable(GL_SCISSOR_TEST);
  else
    glDisable(GL_SCISSOR_TEST);
}
