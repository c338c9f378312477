#include "renderdraw.h"

#include <GL/gl.h>

// Placeholder until the display lands: every call here does nothing but
// renderDrawScene, which only clears the colour buffer to the background.
void renderDrawSetFlags(int, int) {}

void renderDrawSetTexturesLoaded(void) {}

void renderDrawApplySettings(float, int) {}

void renderDrawSetMode(int, int) {}

void renderDrawScene(model *, const view *, int, int) { glClear(GL_COLOR_BUFFER_BIT); }
