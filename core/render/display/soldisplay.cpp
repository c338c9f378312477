// The solution display: draw set-up and end, the frustum, the scene
// classes, the eight passes over the surface tree and the text dump.
#include "soldisplay.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "attrtable.h"
#include "displaypasses.h"
#include "displaysettings.h"
#include "elementdraw.h"
#include "elementtree.h"
#include "falsecolor.h"
#include "fileio.h"
#include "fog.h"
#include "geommat.h"
#include "layertable.h"
#include "overlays.h"
#include "procparams.h"
#include "qvmessage.h"
#include "scenedraw_private.h"
#include "surflist.h"
#include "surftree.h"
#include "texorient.h"
#include "texture.h"
#include "vecops.h"
#include "viewmatrix.h"

namespace {

constexpr uint16_t kNotDisplayed = SURF_WINDOW2;  // an opening: a hole, not displayed

// What a draw is made of (one per displayDrawSolution).
struct DrawContext {
  // Nonzero extends the facing test from one-sided surfaces to the others; the two line modes skip
  // the test either way.
  int cullBackFaces = 0;
  int mode = 0;
  bool transparency = false;  // transparent surfaces take passes 4 and 5
  // Selects the surfaces whose opacity is not 1; while false, the opaque ones are drawn.
  bool transparentPass = false;
  // Also lets through textured surfaces that do not belong to the pass by opacity.
  bool overlayPass = false;
  // Narrows the pass to surfaces whose alpha texture has to be blended.
  bool alphaTexturePass = false;
  // Clip to world. The frustum, the eye and the facing test derive from it, so it must be set
  // before them.
  mat4 inverseClip;
  float planes[6][4];  // a x + b y + c z >= d inside
  int octants[6];      // bit 0: a >= 0, bit 1: b >= 0, bit 2: c >= 0
};

// One context for the whole module, reset by displayDrawSolution, so a draw must not be started
// from inside another.
DrawContext context;
// Shared with the model display through sceneStopped; each draw clears it before its passes.
bool stopped = false;
// Set by displayBeginDraw, and tells displayEndDraw whether there is fog and a mode to put back.
bool fogApplied = false;
int modeBeforeFog = 0;
// The solution display fills this before its passes; the model display collects it through
// sceneClassesSet while drawing.
int sceneClassWord = 0;
model *currentModel = nullptr;
bool modelLit = false;

uint32_t packRgb(uint16_t r, uint16_t g, uint16_t b) { return displayPackColor(r, g, b, 255); }

bool fillMode(int mode) {
  return mode == DISPLAY_FALSE_COLOR || mode == DISPLAY_SHADED || mode == DISPLAY_MESH;
}

// ---- Frustum ----

using qvgeom::cross;
using qvgeom::dot;
using qvgeom::sub;

// Leaves the division by w to the caller, so it also serves for w = 0, where the result may be a
// direction.
vec4 unproject(float x, float y, float z, float w) {
  vec4 clip{x, y, z, w}, world;
  geomVec4Transform(&world, &clip, &context.inverseClip);
  return world;
}

// Corner of the clip cube by bits (x: bit 0, y: bit 1, z: bit 2), in world space.
vec3 cubeCorner(int bits) {
  vec4 p =
      unproject(bits & 1 ? 1.0f : -1.0f, bits & 2 ? 1.0f : -1.0f, bits & 4 ? 1.0f : -1.0f, 1.0f);
  return {p.x / p.w, p.y / p.w, p.z / p.w};
}

// Each face of the cube: three corners and a corner of the opposite face,
// which tells the inside.
struct Face {
  int a, b, c, inside;
};
// The corner numbers are the bits cubeCorner reads: x = +1 uses 1, 3 and 5, which have bit 0 set,
// and corner 0 with x = -1 lies inside of it.
const Face kFaces[6] = {
    {0, 2, 4, 1}, {1, 3, 5, 0},  // x = -1, x = +1
    {0, 1, 4, 2}, {2, 3, 6, 0},  // y = -1, y = +1
    {0, 1, 2, 4}, {4, 5, 6, 0},  // z = -1, z = +1
};

// Works from the corners in world space, so perspective and parallel views need no separate
// treatment. Needs context.inverseClip.
void buildFrustum() {
  vec3 corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = cubeCorner(i);
  for (int f = 0; f < 6; ++f) {
    const Face &face = kFaces[f];
    vec3 n = cross(sub(corners[face.b], corners[face.a]), sub(corners[face.c], corners[face.a]));
    float d = dot(n, corners[face.a]);
    // The cross product may point either way, depending on the corner order and on mirroring in
    // the matrix. The opposite corner must lie on the positive side; if it does not, normal and
    // distance are both negated, which keeps the same plane.
    if (dot(n, corners[face.inside]) < d) n = {-n.x, -n.y, -n.z}, d = -d;
    float *plane = context.planes[f];
    plane[0] = n.x, plane[1] = n.y, plane[2] = n.z, plane[3] = d;
    // Records the box corner that lies furthest along the normal. A normal of (1, 0, -1) gives 3:
    // maximum x, maximum y, minimum z.
    context.octants[f] = (n.x >= 0 ? 1 : 0) | (n.y >= 0 ? 2 : 0) | (n.z >= 0 ? 4 : 0);
  }
}

// The eye (perspective) or viewing direction (parallel) for the level of
// detail and the texture mapping.
void storeEye(const view *v) {
  // The clip z axis at infinity maps back to the eye in a perspective view, where dividing by w
  // also cancels the sign. In a parallel view w is zero and x, y, z are the viewing direction.
  vec4 p = unproject(0.0f, 0.0f, -1.0f, 0.0f);
  float inverseZoom = v->zoom != 0.0f ? 1.0f / v->zoom : 1.0f;
  if (v->projection == VIEW_PERSPECTIVE && p.w != 0.0f) {
    vec3 eye{p.x / p.w, p.y / p.w, p.z / p.w};
    displaySetEye(&eye, 0, inverseZoom);
  } else {
    vec3 direction{p.x, p.y, p.z};
    displaySetEye(&direction, 1, inverseZoom);
  }
}

// A set bit takes the maximum of that coordinate, the same numbering as in context.octants.
vec3 boxCorner(const box3 &box, int bits) {
  return {bits & 1 ? box.max.x : box.min.x, bits & 2 ? box.max.y : box.min.y,
          bits & 4 ? box.max.z : box.min.z};
}

// A point exactly on the plane counts as inside.
bool outside(const float *plane, const vec3 &p) {
  return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z < plane[3];
}

// ---- Scene classes ----

bool hasTexture(const attr *a) { return a && (a->flags & ATTR_TEXTURE_ON) && a->texture; }

// Collects the classes in one walk over the surface list, then strikes out what the settings do
// not show. Surfaces on hidden layers count too, so a class may be set for a pass that ends up
// drawing nothing.
void classifySurfaces(bool transparencyShown, bool texturesShown) {
  int classes = 0;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    const attr *a = s->attr;
    if (!a) continue;
    if (a->specularTransmittance > 0.0f) classes |= SCENE_TRANSPARENT;
    if (!hasTexture(a)) continue;
    if (s->orientation && (s->orientation->flags & TEXORIENT_KIND_MASK) == TEXORIENT_ENVIRONMENT)
      classes |= SCENE_OVERLAY_TEXTURES;
    // A texture that merely modulates the surface colour needs no blending of its own, so its
    // alpha does not call for an alpha pass.
    bool modulatesOnly = (a->flags & ATTR_TEXTURE_MODULATES) && !(a->flags & ATTR_TEXTURE_REPLACES);
    if ((a->texture->flags & TEXTURE_ALPHA) && !modulatesOnly)
      classes |= a->specularTransmittance > 0.0f ? SCENE_ALPHA_TRANSPARENT : SCENE_ALPHA_OPAQUE;
  }
  // Clears just the transparency bit, so that passes 4 and 5 are dropped while the texture classes
  // stay.
  if (!transparencyShown || context.mode == DISPLAY_FALSE_COLOR) classes &= ~SCENE_TRANSPARENT;
  // With textures off the three texture classes go and transparency, if still set, remains.
  if (!texturesShown) classes &= SCENE_TRANSPARENT;
  sceneClassWord = classes;
}

// ---- One surface ----

void skipSurface(const solSurface *s) {
  // Reports the primitives of a surface that is not drawn to the step counter, so the count goes
  // on as if it had been. Depths below 2 use the first count, others the second.
  displayStepSkip(displayGetMaxDepth() < 2 ? s->displayCount[0] : s->displayCount[1]);
}

// The negative weight flips the sign of the plane equation. An eye at z = 5 is (0, 0, -5, -1); for
// a surface with normal +z and offset 0 the sum is -5, so it faces the eye. From z = -5 the sum is
// 5 and it faces away. Zero, a surface seen edge-on, counts as facing away.
bool facesAway(const solSurface *s) {
  const float *eye = context.inverseClip.m + 8;  // the eye with a negative weight
  return s->normal.x * eye[0] + s->normal.y * eye[1] + s->normal.z * eye[2] + s->offset * eye[3] >=
         0.0f;
}

// Decides by opacity first and by alpha texture second. It also sets the display opacity for the
// surface, so it is more than a test and must run before the surface is drawn.
bool belongsToPass(const solSurface *s) {
  const attr *a = s->attr;
  bool belongs;
  if (context.transparency && a) {
    // A transmittance of 0.3 gives opacity 0.7 and puts the surface in the transparent passes; 0
    // gives exactly 1 and keeps it in the opaque ones.
    displaySetOpacity(1.0f - a->specularTransmittance);
    belongs = context.transparentPass ? displayGetOpacity() != 1.0f : displayGetOpacity() == 1.0f;
  } else {
    displaySetOpacity(1.0f);
    // Without transparency the surface is drawn as opaque, even if its material transmits light.
    belongs = !context.transparentPass;
  }
  if (!displayGetTextures()) return belongs;
  bool alphaTexture = hasTexture(a) && (a->texture->flags & TEXTURE_ALPHA);
  // In the ordinary passes a surface whose alpha texture replaces its colour is held back for the
  // alpha pass; drawn here, its solid colour would show through the texture's holes.
  if (!context.alphaTexturePass)
    return belongs && !(alphaTexture && (a->flags & ATTR_TEXTURE_REPLACES));
  if (!belongs || !alphaTexture) return false;
  if ((a->flags & ATTR_TEXTURE_MODULATES) && !(a->flags & ATTR_TEXTURE_REPLACES)) return false;
  // Environment textures are left to the overlay passes, which would otherwise draw them a second
  // time.
  return !s->orientation || (s->orientation->flags & TEXORIENT_KIND_MASK) != TEXORIENT_ENVIRONMENT;
}

// The tests run from cheap to costly. Hidden surfaces and openings leave without touching the step
// count, while those facing away or belonging to another pass are still counted through
// skipSurface.
void drawSurface(solSurface *s) {
  if (stopped) return;
  if (displayPoll(50)) {
    stopped = true;
    return;
  }
  if ((s->layer && !(s->layer->flags & LAYER_VISIBLE)) || (s->flags & kNotDisplayed)) return;
  int mode = displayGetMode();
  bool lines = mode == DISPLAY_WIREFRAME || mode == DISPLAY_COLOR_OUTLINE;
  if (!lines && (context.cullBackFaces || (s->flags & SURF_ONE_SIDED)) && facesAway(s)) {
    skipSurface(s);
    return;
  }
  // Comes before elemBeginSurface so that the surface starts with its own opacity and not that of
  // the one before.
  bool belongs = belongsToPass(s);
  elemBeginSurface(s);
  // The line modes ignore the opacity classes and draw the surface in whichever pass is running.
  bool draw = lines || belongs || (context.overlayPass && hasTexture(s->attr));
  bool textured = elemSurfaceTextured() != 0;
  if (draw)
    drawSurfaceElements(s);
  else
    skipSurface(s);
  // The next surface may have no texture and would otherwise inherit this one's.
  if (textured) glDisable(GL_TEXTURE_2D);
}

// Every surface of the subtree, without further tests (draw) or only counted.
void eachSurface(const surfTreeNode *node, const surfTreeNode *end, bool draw) {
  // The nodes lie one after another in memory, so a plain step visits the whole subtree without
  // following its structure. Inner nodes are passed over by the leaf test: a leaf's skip is the
  // very next node.
  for (; node != end && !stopped; ++node) {
    solSurface *s = node->surface;
    if (!s || node->skip != node + 1) continue;
    if (draw)
      drawSurface(s);
    else if (!(s->layer && !(s->layer->flags & LAYER_VISIBLE)) && !(s->flags & kNotDisplayed))
      skipSurface(s);
  }
}

// Walks the tree without recursion: skip leads past a node's subtree, and the next node in memory
// is its first child. A box outside the frustum is skipped, one fully inside is drawn without more
// box tests, and one that straddles a plane is entered.
void walkSurfaceTree() {
  const surfTreeNode *node = surfTreeTop();
  if (!node) return;
  const surfTreeNode *end = node->skip;
  while (node && node != end && !stopped) {
    // Leaves are drawn without testing their own box.
    if (node->skip == node + 1) {  // a leaf
      if (node->surface) drawSurface(node->surface);
      ++node;
      continue;
    }
    // If even the corner furthest along a plane's normal is outside, so is the whole box. One such
    // plane is enough.
    bool out = false;
    for (int f = 0; f < 6 && !out; ++f)
      out = outside(context.planes[f], boxCorner(node->box, context.octants[f]));
    if (out) {
      // With a step of 2 or more the unseen surfaces still advance the counter; otherwise the
      // choice of primitives would change with the view.
      if (displayGetStep() >= 2) eachSurface(node + 1, node->skip, false);
      node = node->skip;
      continue;
    }
    // Uses the corner opposite to the one above, the least favourable one: octant 5 becomes 2. If
    // it is inside all six planes, the whole box is.
    bool inside = true;
    for (int f = 0; f < 6 && inside; ++f)
      inside = !outside(context.planes[f], boxCorner(node->box, ~context.octants[f] & 7));
    if (inside) {
      eachSurface(node + 1, node->skip, true);
      node = node->skip;
    } else {
      // Goes down to the first child, whose own box is tested next.
      ++node;
    }
  }
}

// ---- Passes ----

void outlineOffset(bool overlay, int direction) {
  if (overlay && !displayGetDepthOnlyOutline()) displayOutlineOffset(direction);
}

// Pass 0 state, with flat shading for the hidden-line and wireframe modes.
void passZeroState(bool overlay) {
  // The fill is moved back when something will be laid over the same surfaces, either outlines or
  // the alpha textures of pass 1.
  displayPassZeroState((overlay && !displayGetDepthOnlyOutline()) || (sceneClassWord & SCENE_ALPHA_OPAQUE));
  if (displayGetMode() == DISPLAY_HIDDEN_LINE)
    glShadeModel(fogApplied ? GL_SMOOTH : GL_FLAT);
  else if (displayGetMode() == DISPLAY_WIREFRAME)
    glShadeModel(GL_FLAT);
}

// What the passes of one draw share.
struct PassRun {
  bool overlay;  // outline overlay (modes 19 and 75)
  bool simple;   // no fill mode, or no scene class
  int classes;   // the scene classes found before the passes
  // The element depth to return to after the hidden-line mode has reduced it for pass 0.
  int savedDepth;
};

// The solution's pass table: sets a pass's state and pass words; false
// when the pass is skipped.
bool passState(int pass, void *user) {
  const PassRun &run = *static_cast<const PassRun *>(user);
  // Reset for each pass, while the other two words keep their values until a pass sets them;
  // passes 1 and 2 thus rely on pass 0 having cleared both.
  context.alphaTexturePass = false;
  switch (pass) {
    case 0:
      passZeroState(run.overlay);
      // The hidden-line mode fills only the patch roots.
      if (displayGetMode() == DISPLAY_HIDDEN_LINE) displaySetMaxDepth(1);
      context.transparentPass = context.overlayPass = false;
      return true;
    case 1:
      if (!(run.classes & SCENE_ALPHA_OPAQUE)) return false;
      displayOutlineOffset(0);
      displayBlendAlpha();
      context.alphaTexturePass = true;
      return true;
    case 2:
      // Done before the tests, so the depth comes back even when this pass draws nothing.
      displaySetMaxDepth(run.savedDepth);
      if (run.overlay) {
        displayBlendOpaque();
        displayOutlinePassState();
        glShadeModel(fogApplied ? GL_SMOOTH : GL_FLAT);
        return true;
      }
      if (run.simple) passZeroState(run.overlay);
      return run.simple;
    case 3:
      // Shading and offset are set before the class test because later passes need them too, even
      // if no overlay texture exists.
      glShadeModel(GL_SMOOTH);
      outlineOffset(run.overlay, -1);
      if (!(run.classes & SCENE_OVERLAY_TEXTURES)) return false;
      displayBlendAlpha();
      glDepthMask(GL_FALSE);
      context.overlayPass = true;
      return true;
    case 4:
    case 5:
      // Passes 4 and 5 draw the same transparent surfaces twice, first with the filter blending
      // and then with the alpha blending.
      if (!context.transparency) return false;
      if (pass == 4)
        displayBlendFilter();
      else
        displayBlendAlpha();
      glDepthMask(GL_FALSE);
      context.transparentPass = true;
      context.overlayPass = false;
      return true;
    case 6:
      if (!(run.classes & SCENE_ALPHA_TRANSPARENT)) return false;
      outlineOffset(run.overlay, -1);
      displayBlendAlpha();
      context.transparentPass = context.alphaTexturePass = true;
      context.overlayPass = false;
      return true;
    case 7:
      if (!(run.classes & SCENE_OVERLAY_TEXTURES)) return false;
      displayBlendAlpha();
      glDepthMask(GL_FALSE);
      // With both words set, the pass takes the transparent surfaces and the textured ones.
      context.transparentPass = context.overlayPass = true;
      return true;
    default:
      return false;
  }
}

void runPasses(bool overlay, bool simple) {
  PassRun run{overlay, simple, sceneClassWord, displayGetMaxDepth()};
  displayRunPasses(passState, [](void *) { walkSurfaceTree(); }, &run);
  // Repeats the restore of pass 2, so the caller's depth returns no matter how the run ended.
  displaySetMaxDepth(run.savedDepth);
}

}  // namespace

// ---- State shared with the entity and textured drawing ----

void sceneClassesClear() { sceneClassWord = 0; }
// Adds to the word and does not replace it, so classes found by different entities accumulate
// until sceneClassesClear.
void sceneClassesSet(int classes) { sceneClassWord |= classes; }
int sceneClasses() { return sceneClassWord; }
model *sceneCurrentModel() { return currentModel; }
void sceneSetCurrentModel(model *m) { currentModel = m; }
bool sceneModelLit() { return modelLit; }
void sceneSetModelLit(bool lit) { modelLit = lit; }
bool sceneStopped() { return stopped; }
void sceneSetStopped(bool stop) { stopped = stop; }

void glColorWord(uint32_t word) {
  // The word 0xff0080ff gives red 255, green 128, blue 0 and alpha 255.
  glColor4ub(word & 0xff, (word >> 8) & 0xff, (word >> 16) & 0xff, word >> 24);
}

// ---- Draw set-up and end ----

void displayBeginDraw(float start, float end) {
  // Sets the state both displays share and must be paired with displayEndDraw, which undoes the
  // fog, the blending and the smooth lines. Start and end are the distances for linear fog.
  int mode = displayGetMode();
  if (mode & DISPLAY_BIT_COLOR) elemSelectColorFunction();
  if (mode & DISPLAY_BIT_LINE_COLOR) {
    // White stays in place for modes that are neither wireframe nor hidden-line.
    uint16_t r = 255, g = 255, b = 255;
    if (mode == DISPLAY_WIREFRAME || mode == DISPLAY_HIDDEN_LINE) displayGetLineColor(&r, &g, &b);
    displaySetLineColorWord(packRgb(r, g, b));
  }
  if (mode == DISPLAY_MESH) {
    uint16_t r, g, b;
    displayGetMeshColor(&r, &g, &b);
    displaySetLineColorWord(packRgb(r, g, b));
  }
  if (mode == DISPLAY_MESH || mode == DISPLAY_WIREFRAME || mode == DISPLAY_COLOR_OUTLINE ||
      mode == DISPLAY_HIDDEN_LINE) {
    if (displayGetLineSmooth()) glEnable(GL_LINE_SMOOTH);
    displaySetDepthOnlyOutline(0);
    // The hidden-line mode fills its polygons with the background colour, so they cover the lines
    // behind them without being seen.
    if (mode == DISPLAY_HIDDEN_LINE) {
      uint16_t r, g, b;
      solGetDisplayBackground(&r, &g, &b);
      displaySetBackgroundWord(packRgb(r, g, b));
    }
  }
  glEnable(GL_BLEND);
  fogApplied = false;
  int function = fogGetFunction();
  // The range test also guards the table below, whose entry 0 is just a filler.
  if (function >= 1 && function <= 3 && displayFogEnabled()) {
    static const GLint kFogModes[4] = {0, GL_LINEAR, GL_EXP, GL_EXP2};
    glFogi(GL_FOG_MODE, kFogModes[function]);
    color fog;
    fogGetColor(&fog);
    const GLfloat fogColor[4] = {fog.r, fog.g, fog.b, 1.0f};
    glFogfv(GL_FOG_COLOR, fogColor);
    if (function == 1) {
      glFogf(GL_FOG_START, start);
      glFogf(GL_FOG_END, end);
    } else {
      glFogf(GL_FOG_DENSITY, static_cast<GLfloat>(fogGetEffectiveDensity()));
    }
    glHint(GL_FOG_HINT, GL_NICEST);
    glEnable(GL_FOG);
    fogApplied = true;
    // Kept because wireframe switches to a fogged variant of its mode; for other modes the restore
    // writes back the same value.
    modeBeforeFog = mode;
    if (mode == DISPLAY_WIREFRAME) displaySetModeWord(DISPLAY_FOG_WIREFRAME);
  }
}

void displayEndDraw(void) {
  if (fogApplied) {
    glDisable(GL_FOG);
    // Puts the user's mode back before the overlays and the legend ask for it.
    displaySetModeWord(modeBeforeFog);
    fogApplied = false;
  }
  glShadeModel(GL_SMOOTH);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);
  glDepthMask(GL_TRUE);
}

// ---- The solution ----

void displayDrawSolution(const view *v, int cullBackFaces, int textures) {
  if (!v || !surfTreeTop()) return;
  displayBeginDraw(v->nearClip, v->farClip);
  // Has to precede the passes: belongsToPass reads this setting for each surface.
  displaySetTextures(textures);
  context = DrawContext{};
  context.cullBackFaces = cullBackFaces;
  // Taken after displayBeginDraw, which may have replaced the wireframe mode.
  context.mode = displayGetMode();
  mat4 clip;
  viewClipMatrix(v, &clip);
  // Both calls below read the inverse from the context, so it must be in place first.
  geomMat4InvertUnchecked(&context.inverseClip, &clip);
  buildFrustum();
  storeEye(v);

  int mode = displayGetMode();
  bool overlay = mode == DISPLAY_MESH || mode == DISPLAY_HIDDEN_LINE;
  bool fill = fillMode(mode);
  sceneClassWord = 0;
  // The classes matter to filled polygons alone; otherwise the word stays 0 and the draw counts as
  // simple.
  if (fill && (displayGetTransparency() || textures))
    classifySurfaces(displayGetTransparency() != 0, textures != 0);
  bool simple = !fill || sceneClassWord == 0;
  context.transparency = (sceneClassWord & SCENE_TRANSPARENT) != 0;

  // The colour refresh counts primitives by walking surfaces: none of them
  // is the textured surface an earlier draw left marked.
  elemClearSurfaceTextured();
  // The refresh also runs in modes without colour when the step is not 1, because it does the
  // primitive counting as well.
  if ((mode & DISPLAY_BIT_COLOR) || displayGetStep() != 1)
    for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) displaySurfaceColors(s);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  if (textures) glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  elemForgetBoundTexture();
  stopped = false;

  runPasses(overlay, simple);

  if (overlay && !displayGetDepthOnlyOutline()) displayOutlineOffset(0);
  displayEndDraw();
  // Drawn after displayEndDraw, so that fog and blending do not affect the values, the axes or the
  // legend.
  displayDrawGridValues();
  if (displayGetAxes()) displayDrawAxes(v);
  if (displayGetMode() == DISPLAY_FALSE_COLOR) falseColorLegend(v);
}

// Draws the solution twice, because the counts stand ahead of the elements in the file: the first
// draw just counts, the second writes. Both draw into the current GL context. Returns 0 with the
// last error set if the file cannot be opened or written.
int displayDumpSolution(const char *name, const view *v) {
  FILE *f = fileOpen(name, "w");
  if (!f) {
    messageSetLastError("qvmsg", 6434, name);
    return 0;
  }
  // The counters run on from draw to draw, so they must start at zero here.
  elemSetDrawCounts(0, 0, 0, 0);
  elemSetDumpFile(nullptr);
  displayDrawSolution(v, 0, 0);
  uint32_t triangles, quads, triMeshes, quadMeshes;
  // Read before the second draw, which would count the same primitives again.
  elemGetDrawCounts(&triangles, &quads, &triMeshes, &quadMeshes);
  mat4 clip;
  viewClipMatrix(v, &clip);
  std::fputc('\n', f);
  geomMat4Print(f, &clip);
  std::fprintf(f, "%ld %ld %ld %ld\n", static_cast<long>(triangles), static_cast<long>(quads),
               static_cast<long>(triMeshes), static_cast<long>(quadMeshes));
  elemSetDumpFile(f);
  displayDrawSolution(v, 0, 0);
  // Detached before the file is closed, so that later draws do not write to a dead handle.
  elemSetDumpFile(nullptr);
  // fileClose flushes (and for a named file commits) what was written; the
  // standard output stays open.
  bool standard = f == stdout;
  // Checked while the file is still open. After a write error the file is discarded, not
  // committed; a failing close is reported in the same way.
  bool written = !std::ferror(f);
  if (written)
    written = fileClose(f) == 0;
  else
    fileDiscard(f);
  if (!written) {
    std::string shown = standard ? messageFormat("qvmsg", 5010) : name;
    messageSetLastError("qvmsg", 5009, shown.c_str());
    return 0;
  }
  return 1;
}
