// Vertex colours of the display: the colour-function tables, the
// per-surface set-up that the colour functions read, and single pixels.
#include <GL/gl.h>

#include <cmath>

#include "attrtable.h"
#include "display_private.h"
#include "displaysettings.h"
#include "elementdraw.h"
#include "elementtree.h"
#include "falsecolor.h"
#include "geompi.h"
#include "mesh.h"
#include "texorient.h"
#include "texture.h"
#include "tonemap.h"

namespace {

using qvgeom::kPiF;

// One state serves the whole display: elemBeginSurface and elemSetSurfaceColors write it and the
// colour functions read it, so a surface must be set up before its vertices are coloured.
elemSurfaceState state = {{0, 0, 0}, false, {0, 0, 0}, false, false, 1.0f, false,
                          {1, 1, 1},  0.0f,  0,         nullptr};

uint32_t zeroColor(const color *) { return 0; }

// A radiance through the display tone map into 0..255 channels: never 0
// (so that a lit-black vertex still differs from an unset colour), never above 255.
uint32_t packRadiance(const color *radiance, float alpha) {
  float display[3];
  toneMapApply(displayGetToneMap(), radiance, display);
  unsigned channel[3];
  for (int i = 0; i < 3; ++i) {
    // Both limits apply before rounding, so v + 0.5 stays below 256 and truncates to 1..255: a
    // display value of 0.2 gives 51, and 0 gives 1.
    float v = display[i] * 255.0f;
    if (v > 255.0f) v = 255.0f;
    if (v < 1.0f) v = 1.0f;
    channel[i] = static_cast<unsigned>(v + 0.5f);
  }
  // Alpha is rounded but not limited here, so it must arrive in 0..1; 0.5 becomes 128.
  return displayPackColor(channel[0], channel[1], channel[2],
                          static_cast<unsigned>(alpha * 255.0f + 0.5f));
}

// The radiance of a textured vertex: the texture supplies the reflectance
// unless it only modulates the diffuse colour.
void texturedRadiance(const color *c, color *radiance) {
  // The ambient term joins the incident light before the material is applied, so the texture or
  // the diffuse colour scales both.
  color ambient;
  displayGetAmbientTerm(&ambient);
  color lit;
  colorAdd(&lit, c, &ambient);
  // state.diffuse was already divided by pi in elemSetSurfaceColors, so only the other branch has
  // to divide by pi itself.
  if (state.modulates)
    colorMultiplyScale(radiance, &state.diffuse, &lit, state.textureBrightness);
  else
    colorScale(radiance, &lit, state.textureBrightness / kPiF);
  // Glow is added last, which keeps it independent of the texture brightness.
  if (state.glows) colorAdd(radiance, radiance, &state.glow);
}

void hookVertexColor(const elementVertex *v) {
  if (v) elemColorWord(v->displayColor);
}
void hookIndexZero(const elementVertex *) { glIndexi(0); }
void hookNothing(const elementVertex *) {}

// The texture pointer is tested before its flags are read, and the display list must be nonzero
// because elemBeginSurface calls it to bind the texture. The attribute itself must not be null.
bool textureUsable(const attr *a) {
  const texture *t = a->texture;
  return (a->flags & ATTR_TEXTURE_ON) && t && (t->flags & TEXTURE_RESIDENT) && t->list;
}

bool shadedMode() {
  const int mode = displayGetMode();
  return mode == DISPLAY_SHADED || mode == DISPLAY_MESH;
}

// Rounds to the nearest byte, so 0.5 (127.5) becomes 128. The cast keeps only the low eight bits,
// which is why the input has to lie in 0..1.
uint8_t byteOf(float unit) { return static_cast<uint8_t>(std::lround(unit * 255.0f)); }

// Recomputes a surface's cached colours for the drawing it switches to.
void recomputeColors(solSurface *s, bool texturesOff) {
  // The texture setting is saved and put back at the end, so switching it off affects this
  // recomputation only. Invalidation comes first because displayVertexColor skips a vertex still
  // marked valid.
  const int textures = displayGetTextures();
  if (texturesOff) displaySetTextures(0);
  surfInvalidateColors(s, 0xfffe, 0);
  displaySurfaceColors(s);
  displaySetTextures(textures);
}

// Indexed by mode & 15: entries 0 and 1 give false colours, 5 to 8 a zero word, and the others the
// tone-mapped colour.
elemColorFn colorFunctions[ELEM_COLOR_TABLE_SIZE] = {
    falseColorOfValue,    falseColorOfValue,    displayColorOfVertex, displayColorOfVertex,
    displayColorOfVertex, zeroColor,            zeroColor,            zeroColor,
    zeroColor,            displayColorOfVertex, displayColorOfVertex, displayColorOfVertex};
// Entry 2 serves displaySetVertexColor, and entry 7 is run by elemDrawPolygon with a null vertex,
// so a replacement there has to accept null.
elemColorHookFn colorHooks[ELEM_COLOR_TABLE_SIZE] = {
    hookVertexColor, hookVertexColor, hookVertexColor, hookVertexColor,
    hookNothing,     hookNothing,     hookIndexZero,   hookNothing,
    hookVertexColor, hookVertexColor, hookVertexColor, hookVertexColor};
// Called without a null check by displayVertexColor. Changing it leaves colours already cached in
// vertices as they are; they change only once their valid flag is cleared.
elemColorFn vertexColorFunction = displayColorOfVertex;
int whiteSwitch = 0;
int overlaySwitch = 0;

}  // namespace

elemColorFn elemGetColorFunction(int index) { return tableEntry(colorFunctions, index); }
void elemSetColorFunction(int index, elemColorFn fn) { setTableEntry(colorFunctions, index, fn); }
elemColorHookFn elemGetColorHook(int index) { return tableEntry(colorHooks, index); }
void elemSetColorHook(int index, elemColorHookFn hook) { setTableEntry(colorHooks, index, hook); }
elemColorFn elemGetVertexColorFunction(void) { return vertexColorFunction; }
void elemSetVertexColorFunction(elemColorFn fn) { vertexColorFunction = fn; }
int elemGetWhiteSwitch(void) { return whiteSwitch; }
void elemSetWhiteSwitch(int on) { whiteSwitch = on; }
int elemGetOverlaySwitch(void) { return overlaySwitch; }
void elemSetOverlaySwitch(int on) { overlaySwitch = on; }

elemSurfaceState &elemSurface() { return state; }

void elemResetSurfaceDiffuse(void) { state.diffuse = {0, 0, 0}; }

// Red sits in the lowest byte and alpha in the highest, so 0xff0000ff is opaque red.
void elemColorWord(uint32_t word) {
  glColor4ub(static_cast<GLubyte>(word), static_cast<GLubyte>(word >> 8),
             static_cast<GLubyte>(word >> 16), static_cast<GLubyte>(word >> 24));
}

// ---- Colour functions ----

uint32_t displayColorOfVertex(const color *c) {
  if (state.textured) return elemTexturedVertexColor(c);
  color ambient, radiance;
  displayGetAmbientTerm(&ambient);
  colorAdd(&radiance, c, &ambient);
  colorMultiply(&radiance, &radiance, &state.diffuse);
  float alpha = displayGetOpacity();
  // A glowing surface is drawn opaque whatever the display opacity is.
  if (state.glows) {
    colorAdd(&radiance, &radiance, &state.glow);
    alpha = 1.0f;
  }
  return packRadiance(&radiance, alpha);
}

uint32_t elemTexturedVertexColor(const color *c) {
  color radiance;
  texturedRadiance(c, &radiance);
  return packRadiance(&radiance, 1.0f);
}

// The tests are ordered by priority: the overlay colour in passes 3 and 7, then plain white, then
// the lit colour. Only the last uses the incident light.
void elemTexturedColor(const color *c) {
  if (overlaySwitch && (displayGetPass() == 3 || displayGetPass() == 7)) {
    // Pass 7 multiplies the overlay by the opacity, so a white overlay at opacity 0.5 is sent as
    // 0.5 per channel, while its alpha stays unscaled.
    const float scale = displayGetPass() == 7 ? displayGetOpacity() : 1.0f;
    glColor4f(state.overlay.r * scale, state.overlay.g * scale, state.overlay.b * scale,
              state.overlayAlpha);
    return;
  }
  if (whiteSwitch) {
    glColor4f(1.0f, 1.0f, 1.0f, displayGetOpacity());
    return;
  }
  color radiance;
  texturedRadiance(c, &radiance);
  float display[3];
  toneMapApply(displayGetToneMap(), &radiance, display);
  // Only negative values are cut; unlike packRadiance, this path sets neither a floor of 1 nor an
  // upper limit.
  for (float &channel : display)
    if (channel < 0.0f) channel = 0.0f;
  glColor4f(display[0], display[1], display[2], displayGetOpacity());
}

void displayVertexColor(elementVertex *v) {
  // The valid flag makes this a cache: the colour is computed once and reused until something
  // clears the flag.
  if (!v || (v->displayFlags & VERTEX_DISPLAY_VALID)) return;
  v->displayColor = vertexColorFunction(&v->colour);
  v->displayFlags |= VERTEX_DISPLAY_VALID;
}

// The table has twelve entries; modes whose low bits lie beyond it (29)
// keep the function in force.
void elemSelectColorFunction(void) {
  const int mode = displayGetMode(), entry = mode & 15;
  // A mode without the colour bit also keeps the function in force.
  if ((mode & DISPLAY_BIT_COLOR) && entry < ELEM_COLOR_TABLE_SIZE)
    vertexColorFunction = colorFunctions[entry];
}

void displaySetVertexColor(const elementVertex *v) { colorHooks[2](v); }

uint32_t displayPixelOfColor(const color *c) {
  if (!c) return displayPackColor(0, 0, 0, 255);
  float display[3];
  toneMapApply(displayGetToneMap(), c, display);
  const float limit = displayGetMaxPixelValue();
  unsigned channel[3];
  for (int i = 0; i < 3; ++i) {
    float v = display[i] * 255.0f;
    // The upper limit comes before the floor, so even a limit below 0.9 yields 0.9, which rounds
    // to 1. No ambient term or material enters here.
    if (v > limit) v = limit;
    if (v < 0.9f) v = 0.9f;
    channel[i] = static_cast<unsigned>(v + 0.5f);
  }
  return displayPackColor(channel[0], channel[1], channel[2], 255);
}

void displayDrawPixel(int16_t x, int16_t y, const color *c) {
  if (!c) return;
  const uint32_t word = displayPixelOfColor(c);
  // Unpacking by shifts gives red, green, blue, alpha in memory on any byte order, as GL_RGBA
  // bytes require.
  const GLubyte bytes[4] = {static_cast<GLubyte>(word), static_cast<GLubyte>(word >> 8),
                            static_cast<GLubyte>(word >> 16), static_cast<GLubyte>(word >> 24)};
  // The raster position passes through the current matrices, and GL draws nothing if it is clipped
  // away.
  glRasterPos2i(x, y);
  glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
}

// ---- Per-surface set-up ----

void elemSetSurfaceColors(solSurface *s) {
  // Both flags are cleared first, so a surface without attributes ends up plain and not glowing.
  state.glows = false;
  state.textured = false;
  const attr *a = s ? s->attr : nullptr;
  if (!a) {
    state.diffuse = {0, 0, 0};
    return;
  }
  // Dividing the reflectance by pi lets the colour functions turn incident light into radiance
  // with one multiplication; 0.5 is stored as about 0.159.
  colorDivide(&state.diffuse, &a->diffuse, kPiF);
  if (a->flags & ATTR_GLOWS) {
    state.glows = true;
    state.glow = a->glowRadiance;
  }
  // This test ignores the current pass; elemBeginSurface overwrites the textured flag with its own
  // decision.
  if (displayGetTextures() && shadedMode() && textureUsable(a)) {
    state.textured = true;
    state.modulates = (a->flags & ATTR_TEXTURE_MODULATES) != 0;
    state.textureBrightness = a->textureScale;
  }
}

// The material colours are cached for every surface, so that what reads
// them while the surface is drawn (the value dump) sees this surface's.
int elemBeginSurface(solSurface *s) {
  // Cleared ahead of the early returns, so the previous surface's texturing cannot carry over to
  // one without attributes.
  state.textured = false;
  if (!s) return 0;
  const attr *a = s->attr;
  if (!a) {
    if (displayGetMode() == DISPLAY_MASK) glColor4ub(0, 0, 0, 255);
    return 1;
  }
  // Pass 5 takes the background's three colour bytes and puts the opacity in the top byte (0.5
  // gives 0x80); pass 4 takes the opaque diffuse colour. Other passes leave the word unchanged.
  if (displayGetPass() == 5)
    state.fill = (displayGetBackgroundWord() & 0x00ffffffu) |
                 static_cast<uint32_t>(byteOf(displayGetOpacity())) << 24;
  else if (displayGetPass() == 4)
    state.fill = displayPackColor(byteOf(a->diffuse.r), byteOf(a->diffuse.g),
                                  byteOf(a->diffuse.b), 255);

  const bool qualifies = displayGetTextures() && shadedMode() && textureUsable(a);
  bool drawTextured = false;
  if (qualifies) {
    const texture *t = a->texture;
    state.textureAlpha = (t->flags & TEXTURE_ALPHA) != 0;
    const textureOrientation *o = s->orientation;
    // Any one of these conditions makes the surface textured in whichever pass it is drawn, even
    // if its texture has alpha.
    const bool always =
        ((a->flags & ATTR_TEXTURE_MODULATES) && !(a->flags & ATTR_TEXTURE_REPLACES)) ||
        displayGetPass() == 3 || displayGetPass() == 7 || !o ||
        (o->flags & TEXORIENT_KIND_MASK) == TEXORIENT_ENVIRONMENT;
    const bool transmits = a->specularTransmittance > 0.0f;
    // Where the drawing switches between textured and plain, the cached
    // colours are recomputed for the drawing that follows.
    if (always || !state.textureAlpha) {
      drawTextured = true;
      if (!always && transmits && displayGetPass() == 6) recomputeColors(s, false);
    } else if (!transmits) {
      // An alpha texture on a surface that transmits nothing is split over two passes: plain in
      // pass 0, textured in pass 1, each with colours recomputed to match.
      drawTextured = displayGetPass() == 1;
      if (displayGetPass() == 1) recomputeColors(s, false);
      if (displayGetPass() == 0) recomputeColors(s, true);
    } else {
      // With transmittance the same split uses pass 5 for the plain drawing and pass 6 for the
      // textured one.
      drawTextured = displayGetPass() == 6;
      if (displayGetPass() == 6) recomputeColors(s, false);
      if (displayGetPass() == 5) recomputeColors(s, true);
    }
  }
  elemSetSurfaceColors(s);
  // Has to follow elemSetSurfaceColors, which marks a surface with a usable texture as textured
  // even in a pass where it is drawn plain.
  state.textured = drawTextured;
  if (qualifies) {
    // A metal tints the overlay with its diffuse colour; other materials leave it white.
    // elemTexturedColor reads this in passes 3 and 7.
    state.overlay = (a->flags & ATTR_METAL) ? a->diffuse : color{1, 1, 1};
    state.overlayAlpha = a->specularReflectance;
    state.textureBrightness = a->textureScale;
  }
  if (drawTextured) {
    glEnable(GL_TEXTURE_2D);
    // The list is skipped when the same texture was bound last, so elemForgetBoundTexture must be
    // called once GL's binding may have changed elsewhere.
    if (state.bound != a->texture) {
      glCallList(a->texture->list);
      state.bound = a->texture;
    }
  }
  if (displayGetMode() == DISPLAY_MASK) {
    if (a->flags & (0x4 | ATTR_TRANSMITS | ATTR_TEXTURE_ON))
      glColor4ub(255, 255, 255, 255);
    else
      glColor4ub(0, 0, 0, 255);
  }
  return 1;
}

int elemSurfaceTextured(void) { return state.textured ? 1 : 0; }
void elemClearSurfaceTextured(void) { state.textured = false; }
void elemForgetBoundTexture(void) { state.bound = nullptr; }
