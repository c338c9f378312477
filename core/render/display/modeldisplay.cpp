// The model display: lighting set-up and the eight passes over the entities.
#include "modeldisplay.h"

#include <GL/gl.h>

#include "displaypasses.h"
#include "displaysettings.h"
#include "entity.h"
#include "entitydraw.h"
#include "fog.h"
#include "geommat.h"
#include "layertable.h"
#include "model.h"
#include "overlays.h"
#include "procparams.h"
#include "scenedraw_private.h"
#include "soldisplay.h"
#include "viewmatrix.h"

namespace {

// What one model draw is made of.
struct ModelDraw {
  model *m;
  // Points at a local of displayDrawModel, so it must not be kept beyond the draw.
  const mat4 *viewer;  // inverse world-to-clip, null in the line modes
  int entityMode;
  bool overlay;  // modes 19 and 75
  bool fill;     // modes 16, 18 and 19
  // Starts as a request from the settings and is cleared when there is no viewer matrix to place
  // the light with.
  bool lit;
};

// The alpha-texture class the previous draw found (pass 0 offsets for it).
bool previousAlphaOpaque = false;

void outlineOffset(const ModelDraw &d, int direction) {
  if (d.overlay && !displayGetDepthOnlyOutline()) displayOutlineOffset(direction);
}

// Light 0 at the middle of the top edge of the view at mid depth.
void setUpLighting(const mat4 &inverseClip) {
  glShadeModel(GL_SMOOTH);
  glEnable(GL_LIGHTING);
  // OpenGL transforms a light position by the modelview matrix current at the glLightfv call. With
  // the inverse clip matrix multiplied in, the position can be given in clip coordinates; the pop
  // then restores the matrix for the entities.
  glPushMatrix();
  glMultMatrixf(inverseClip.m);
  const GLfloat position[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glPopMatrix();
  // Brightness 85 is neutral and gives a diffuse light of 0.8; 100 gives 0.95 and 65 gives 0.6.
  float d = (solGetDisplayBrightness() - 85.0f) * 0.01f;
  const GLfloat diffuse[4] = {0.8f + d, 0.8f + d, 0.8f + d, 1.0f};
  const GLfloat ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glEnable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  const GLfloat materialAmbient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
  // Has to follow glColorMaterial: by default colour tracking covers the ambient term too, and a
  // tracked term ignores glMaterial.
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, materialAmbient);
}

// Runs once per pass. The entities add to the scene classes while they are drawn, which is how
// pass 0 decides what passState lets through later.
void drawEntities(const ModelDraw &d) {
  layer *current = d.m->currentLayer;
  attr *currentAttr = current ? current->attr : nullptr;
  auto one = [&](entity *e) {
    drawModelEntity(e, d.viewer, d.entityMode, current, currentAttr);
    if (displayPoll(50)) sceneSetStopped(true);
  };
  // A pushed selection set replaces the entity list. It ends with a null pointer, so a set without
  // entries draws nothing.
  if (entity **set = modelTopSelectionSet(d.m)) {
    for (; *set && !sceneStopped(); ++set) one(*set);
    return;
  }
  entity *e = d.m->entities;
  // The test comes after the first entity because the list may be a ring, where the first entity
  // is also the end mark. This needs a non-null head, which displayDrawModel checks.
  do {
    one(e);
    e = e->next;
  } while (e && e != d.m->entities && !sceneStopped());
}

// The model's pass table: sets the state of a pass; false when the pass
// has nothing to draw.
bool passState(int pass, void *user) {
  const ModelDraw &d = *static_cast<const ModelDraw *>(user);
  // Read afresh for each pass, not stored in ModelDraw, because the classes are still empty when
  // pass 0 starts.
  int classes = sceneClasses();
  switch (pass) {
    case 0:
      // The classes of this draw are unknown at this point, so the result of the previous draw
      // stands in for them.
      displayPassZeroState((d.overlay && !displayGetDepthOnlyOutline()) || previousAlphaOpaque);
      return true;
    case 1:
      if (!d.fill || !(classes & SCENE_ALPHA_OPAQUE)) return false;
      glDepthMask(GL_FALSE);
      displayOutlineOffset(0);
      displayBlendAlpha();
      return true;
    case 2:
      // Switched before the test, so lighting goes off even when there is no outline to draw; pass
      // 3 relies on that, and pass 4 turns it on again in the same way.
      if (d.lit) glDisable(GL_LIGHTING);
      if (!d.overlay) return false;
      displayOutlinePassState();
      return true;
    case 3:
      if (!d.fill || !(classes & SCENE_OVERLAY_TEXTURES)) return false;
      outlineOffset(d, 0);
      displayBlendAlpha();
      glDepthMask(GL_FALSE);
      return true;
    case 4:
      if (d.lit) glEnable(GL_LIGHTING);
      outlineOffset(d, -1);
      if (!(classes & SCENE_TRANSPARENT)) return false;
      displayBlendFilter();
      glDepthMask(GL_FALSE);
      return true;
    case 5:
      if (!(classes & SCENE_TRANSPARENT)) return false;
      displayBlendAlpha();
      return true;
    case 6:
      // As in pass 2, the switch precedes the test, so pass 7 is unlit even if pass 6 is skipped.
      if (d.lit) glDisable(GL_LIGHTING);
      if (!(classes & SCENE_ALPHA_TRANSPARENT)) return false;
      glDepthMask(GL_FALSE);
      displayBlendAlpha();
      return true;
    case 7:
      if (!d.fill || !(classes & SCENE_OVERLAY_TEXTURES) || !(classes & SCENE_TRANSPARENT))
        return false;
      displayBlendAlpha();
      glDepthMask(GL_FALSE);
      return true;
    default: return false;
  }
}

}  // namespace

void displayDrawModel(model *m, const view *v, int flag) {
  if (!m || !v || !m->entities) return;
  sceneSetCurrentModel(m);
  displayBeginDraw(v->nearClip, v->farClip);
  int mode = displayGetMode();

  ModelDraw d{};
  d.m = m;
  mat4 inverseClip;
  geomMat4Identity(&inverseClip);
  // The line modes leave the viewer null and the inverse matrix at identity, which in turn rules
  // out lighting below.
  if (!(mode & DISPLAY_BIT_LINES)) {
    mat4 clip;
    viewClipMatrix(v, &clip);
    geomMat4InvertUnchecked(&inverseClip, &clip);
    d.viewer = &inverseClip;
    vec3 eye, target;
    viewGetEyeTarget(v, &eye, &target);
    displaySetEye(&eye, 0, v->zoom != 0.0f ? 1.0f / v->zoom : 1.0f);
  }
  d.overlay = mode == DISPLAY_MESH || mode == DISPLAY_HIDDEN_LINE;
  d.fill = mode == DISPLAY_FALSE_COLOR || mode == DISPLAY_SHADED || mode == DISPLAY_MESH;
  // The flag wins over the model draw mode: back faces are skipped even when that mode asks for
  // the back-face colour.
  d.entityMode = flag ? ENTITY_DRAW_CULL
                      : (displayGetModelDrawMode() > 0 ? ENTITY_DRAW_BACK_COLOR : ENTITY_DRAW_ALL);
  // Must be read before the clear on the next line, which wipes the word the previous draw left.
  previousAlphaOpaque = (sceneClasses() & SCENE_ALPHA_OPAQUE) != 0;
  sceneClassesClear();
  texDrawForgetBound();

  d.lit = displayGetModelLighting() && (mode == DISPLAY_SHADED || mode == DISPLAY_MESH);
  if (d.lit && d.viewer) {
    setUpLighting(inverseClip);
  } else {
    d.lit = false;
    // Fog varies from vertex to vertex, which flat shading would not show, so a set fog function
    // asks for smooth shading.
    glShadeModel(fogGetFunction() != 0 ? GL_SMOOTH : GL_FLAT);
  }
  sceneSetModelLit(d.lit);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  if (displayGetTextures()) glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  // The flag outlives a draw; one left set by an interrupted draw would cut this one short after
  // its first entity.
  sceneSetStopped(false);

  displayRunPasses(passState, [](void *user) { drawEntities(*static_cast<ModelDraw *>(user)); },
                   &d);

  if (d.overlay && !displayGetDepthOnlyOutline()) displayOutlineOffset(0);
  // Both the GL state and the shared flag are reset before the axes, whose plain glColor values
  // would otherwise be lit.
  if (d.lit) {
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_COLOR_MATERIAL);
    sceneSetModelLit(false);
  }
  if (displayGetAxes()) displayDrawAxes(v);
  displayEndDraw();
}
