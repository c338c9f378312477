// The passes both displays run.
#include "displaypasses.h"

#include <GL/gl.h>

#include "displaysettings.h"
#include "scenedraw_private.h"

void displayBlendOpaque() { glBlendFunc(GL_ONE, GL_ZERO); }
void displayBlendAlpha() { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }
void displayBlendFilter() { glBlendFunc(GL_ZERO, GL_SRC_COLOR); }

void displayPassZeroState(bool offset) {
  int mode = displayGetMode();
  // displayOutlinePassState leaves depth writes off, so they must come back on here before a new
  // draw fills the depth buffer.
  glDepthMask(GL_TRUE);
  if (offset) displayOutlineOffset(-1);
  if (mode == DISPLAY_HIDDEN_LINE) {
    displayBlendOpaque();
    glColorWord(displayGetBackgroundWord());
  } else if (mode == DISPLAY_WIREFRAME) {
    if (displayGetLineSmooth()) displayBlendAlpha();
    glColorWord(displayGetLineColorWord());
  } else if (mode == DISPLAY_COLOR_OUTLINE) {
    // Smoothed lines of their own colours add up.
    if (displayGetLineSmooth()) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  } else {
    displayBlendOpaque();
  }
}

void displayOutlinePassState() {
  if (!displayGetDepthOnlyOutline()) displayOutlineOffset(1);
  if (displayGetLineSmooth()) displayBlendAlpha();
  glDepthMask(GL_FALSE);
  glColorWord(displayGetLineColorWord());
}

void displayRunPasses(displayPassState state, void (*draw)(void *user), void *user) {
  // A stop seen here also skips the state changes of the remaining passes.
  for (int pass = 0; pass < 8 && !sceneStopped(); ++pass) {
    displaySetPass(pass);
    // With the counter restarted, passes that walk the same primitives through displayStepAdvance
    // pick the same ones: with a step of 3, the third, sixth and ninth in each, so outlines stay
    // on their fills.
    displayStepReset();
    if (state(pass, user)) draw(user);
  }
}
