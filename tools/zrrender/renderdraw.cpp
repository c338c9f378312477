/*
 * Passes zrrender's drawing settings on to the display library, keeping no copy here, and draws
 * either the given model or the solution.
 */
#include "renderdraw.h"

#include "displaysettings.h"
#include "modeldisplay.h"
#include "soldisplay.h"

void renderDrawSetFlags(int lineSmooth, int transparency) {
  displaySetLineSmooth(lineSmooth);
  displaySetTransparency(transparency);
}

void renderDrawSetTexturesLoaded(void) { displaySetTexturesLoaded(1); }

void renderDrawApplySettings(float ambientPercent, int modelLighting) {
  displaySetAmbientPercent(ambientPercent);
  displayUpdateToneMap();
  displaySetModelLighting(modelLighting);
}

void renderDrawSetMode(int mode, int maxDepth) { displaySetMode(mode, maxDepth, 1); }

void renderDrawScene(model *preparation, const view *v, int drawFlag, int textures) {
  // displayDrawModel takes no texture argument, so for a model the flag is passed on only here.
  displaySetTextures(textures);
  if (preparation) displayDrawModel(preparation, v, drawFlag);
  else displayDrawSolution(v, drawFlag, textures);
}
