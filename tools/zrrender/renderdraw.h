// zrrender's calls of the core library's display: its settings and the
// drawing of one picture into the current OpenGL context.
#pragma once

struct model;
struct view;

// Line smoothing ("-la") and transparency ("-blend").
void renderDrawSetFlags(int lineSmooth, int transparency);
// Marks the textures as loaded for drawing.
void renderDrawSetTexturesLoaded(void);
// The ambient term from a percentage, the tone map brought up to date, and
// model lighting ("-enh").
void renderDrawApplySettings(float ambientPercent, int modelLighting);
// The display mode word and maximum depth, decimation step 1.
void renderDrawSetMode(int mode, int maxDepth);
// Draws the model (or the solution when it is null) for the view, whose
// projection is loaded; the buffers are cleared by the caller.
void renderDrawScene(model *preparation, const view *v, int drawFlag, int textures);
