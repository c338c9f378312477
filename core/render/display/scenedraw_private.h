// State shared by the solution and model displays and the entity and
// textured drawing they call (not exported): the scene classes found while
// drawing, the model being drawn, the lighting of the model display and the
// texture coordinates a textured model polygon hands to the filled routine.
#pragma once

#include <cstdint>

#include "geomtypes.h"
#include "scenetypes.h"

// Scene classes: which of the later passes have something to draw.
enum {
  SCENE_TRANSPARENT = 0x1,
  SCENE_OVERLAY_TEXTURES = 0x2,
  SCENE_ALPHA_OPAQUE = 0x4,       // alpha textures on opaque surfaces
  SCENE_ALPHA_TRANSPARENT = 0x8,  // alpha textures on transparent surfaces
};

void sceneClassesClear();
void sceneClassesSet(int classes);
int sceneClasses();

// The model the model display draws (its ".Default Attr" colours entities
// without a material); null outside a model draw.
model *sceneCurrentModel();
void sceneSetCurrentModel(model *m);

// Set while the model display lights the shaded modes (normals are sent).
bool sceneModelLit();
void sceneSetModelLit(bool lit);

// Set when the poll callback asked the draw in progress to stop.
bool sceneStopped();
void sceneSetStopped(bool stop);

// The coordinates drawPolygonFilled gives the vertices of a textured model
// polygon; null switches them off.
void drawSetPolygonTexCoords(const vec2 *uv);

// The GL colour of a packed display colour (byte 0 red ... byte 3 alpha).
void glColorWord(uint32_t word);

// The three highlight colour words of the entity drawing (selected, holds a
// selection, marker; 1, 1, 1 at load), which the highlight bracket sets.
void drawSetHighlightWords(int selected, int holdsSelection, int marker);
// The marked-block switch (1 at load): whether drawInstance draws.
void drawSetMarkedBlocks(int on);

// Forgets the texture the textured model drawing bound last.
void texDrawForgetBound();
