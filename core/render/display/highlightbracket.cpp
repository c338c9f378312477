// The highlight bracket: a thick outline mode in the highlight colour that
// keeps off the false-colour legend.
#include "lighticons.h"

#include <GL/gl.h>

#include "displaysettings.h"
#include "scenedraw_private.h"

namespace {

constexpr int kFalseColorMode = 16;

struct LevelColor {
  int level;
  unsigned char rgb[3];
};
// Any level not listed is red.
const LevelColor kLevelColors[] = {
    {2, {255, 255, 0}},
    {3, {0, 255, 0}},
    {4, {0, 0, 255}},
};

int colorLevel = 1;
int savedMode = 0;
int savedLevel = 1;
bool scissored = false;

void setLevelColor(int level) {
  for (const LevelColor &c : kLevelColors)
    if (c.level == level) {
      glColor3ubv(c.rgb);
      return;
    }
  glColor3ub(255, 0, 0);
}

}  // namespace

void highlightBegin(int highlight) {
  savedMode = displayGetMode();
  savedLevel = colorLevel;
  glLineWidth(2.0f);
  drawSetHighlightWords(1, 2, 3);
  displaySetModeWord(highlight ? DISPLAY_OUTLINE : 198);
  setLevelColor(colorLevel);
  scissored = savedMode == kFalseColorMode;
  if (scissored) {
    glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // The box runs to the top of the viewport: only the legend's tenth at
    // the bottom is cut off, whatever the rounding of that tenth.
    int bottom = static_cast<int>(0.1f * vp[3]);
    glScissor(vp[0], vp[1] + bottom, vp[2], vp[3] - bottom);
    glEnable(GL_SCISSOR_TEST);
  }
}

void highlightEnd(void) {
  if (scissored) {
    glPopAttrib();
    glDisable(GL_SCISSOR_TEST);
    scissored = false;
  }
  displaySetModeWord(savedMode);
  glLineWidth(1.0f);
  colorLevel = savedLevel;
}

void highlightReset(void) {
  highlightBegin(0);
  highlightEnd();
}

void displaySetHighlightColor(int level) { colorLevel = (level < 0 || level > 4) ? 1 : level; }
