// Shading runs, frames and the entry points of the ray tracer.
#include "shade.h"

#include <cstdlib>

#include "attrtable.h"
#include "elemeval.h"
#include "fog.h"
#include "lightlists.h"
#include "noise.h"
#include "occlquery.h"
#include "occltree.h"
#include "procparams.h"
#include "qvmessage.h"
#include "ray.h"
#include "raycount.h"
#include "progressive.h"
#include "screengrid.h"
#include "shade_private.h"
#include "shoot.h"
#include "solcurrent.h"
#include "soltonemap.h"
#include "textureload.h"
#include "tonemap.h"

ShadeState shadeState;

namespace {

// The lights a run with these arguments takes part with: not deleted,
// marked for ray tracing, and of a kind (natural or artificial) asked for.
bool selected(const light *l, int artificial, int natural) {
  if (l->flags & LIGHT_DELETED) return false;
  if (!(l->flags & LIGHT_RAYTRACED)) return false;
  return (l->flags & LIGHT_SUN) ? natural != 0 : artificial != 0;
}

// Shot into the solution and free to be taken back out (0x400 is the
// stored form of "no direct light in the solution").
bool takenOut(const light *l) {
  return (l->flags & LIGHT_SHOT) && !(l->flags & LIGHT_NO_DIRECT);
}

int pollAbort() {
  radAbortFunc callback = radGetAbortCallback();
  return callback ? callback(1) : 0;
}

using ColourFunction = int (*)(ray *, int, color *, color *);

ColourFunction colourFunction() {
  return shadeState.mode == 0 ? shadeRayColorFull : shadeRayColorGL;
}

}  // namespace

unsigned shadeSurfaceKey(const solSurface *surface) {
  // Records are at least 8-byte aligned: the low bits of the address say
  // nothing, so the key starts above them.
  return surface ? static_cast<unsigned>(reinterpret_cast<uintptr_t>(surface) >> 3) & 0xFFFFFu
                 : 0u;
}

void shadeSetMode(int mode) { shadeState.mode = mode; }

int shadeGetMode(void) { return shadeState.mode; }

void shadeSetBackground(const color *background) {
  if (background)
    shadeState.background = *background;
  else
    colorSetGray(&shadeState.background, 0.0f);
}

void shadeSetCullBackFaces(int cull) { shadeState.cullBackFaces = cull; }

int shadeGetCullBackFaces(void) { return shadeState.cullBackFaces; }

int shadeHasShotLights(int artificial, int natural, int allLayers) {
  if (!artificial && !natural) return 0;
  lightIterReset();
  while (light *l = lightIterNext(!allLayers))
    if (selected(l, artificial, natural) && takenOut(l)) return 1;
  return 0;
}

void shadeBegin(int depth, int artificial, int natural, int allLayers, int texturesOn,
                int reshoot) {
  ShadeState &s = shadeState;
  // A texture whose image fails to load is not tried again during the run.
  s.savedLoadPassOnce = textureGetLoadPassOnce();
  textureNewLoadPass(1);
  occlSetAllLayers(allLayers);  // a change marks the class trees dirty
  s.allLayers = allLayers != 0;
  s.texturesOn = texturesOn != 0;
  s.reshoot = reshoot != 0;
  s.reflectionDepth = depth < 0 ? 0 : (depth > SHADE_MAX_DEPTH ? SHADE_MAX_DEPTH : depth);

  float strength = 0.0f;
  if (solGetDisplayAmbient(&strength) && strength > 0) {
    s.ambientOn = true;
    radAmbientTerm(&s.ambient);
    colorScale(&s.ambient, &s.ambient, strength * 0.01f);
  } else {
    s.ambientOn = false;
    colorSetGray(&s.ambient, 0.0f);
  }
  // Given rays (ray files, baking) find their first hits in the tree of all
  // surfaces whatever the depth, so it is brought up to date for every run.
  occlUpdateAll();

  free(s.lights);
  s.lights = nullptr;
  s.lightCount = 0;
  if (artificial || natural) {
    occlUpdate();
    int capacity = lightListsCountOn(!allLayers);
    s.lights = static_cast<light **>(calloc(capacity > 0 ? capacity : 1, sizeof(light *)));
    lightIterReset();
    while (light *l = lightIterNext(!allLayers)) {
      if (pollAbort()) break;
      if (!selected(l, artificial, natural)) continue;
      if (takenOut(l)) {
        // A negative shot takes the light's contribution back out of the mesh.
        l->flags |= LIGHT_DELETED;
        radShoot(l);
        l->flags &= ~LIGHT_DELETED;
        if (radWasAborted()) return;
      }
      if (!s.lights || s.lightCount >= capacity) continue;
      lightPrepare(l);
      s.lights[s.lightCount++] = l;
    }
  }
  s.lightsOn = s.lightCount > 0;
  shadeSetupAmbient();
}

namespace {

float displayLuminance(const float d[3]) { return 0.263f * d[0] + 0.655f * d[1] + 0.082f * d[2]; }

// The fog colour is a display colour, and its light is what the tone map
// turns it back into. A grey never shows brighter than scale /
// luminanceWeight, and a colour that bright or brighter stands for no
// finite light (white at the defaults once became 2e7 cd/m2): it is held,
// hue kept, one 8-bit step below that grey, and told once when the fog is on.
void fogLight(const toneMap *t, const color &fog, bool on, color *light) {
  float display[3] = {fog.r, fog.g, fog.b};
  const float brightest = t->scale / t->luminanceWeight - 1.0f / 255.0f;
  const float luminance = displayLuminance(display);
  const bool held = luminance > brightest;
  if (held)
    for (float &channel : display) channel *= brightest / luminance;
  toneMapInverse(t, display, light);
  static color toldFog{-1, -1, -1};
  static float toldBrightest = -1;
  if (!held || !on || (colorEqual(&toldFog, &fog) && toldBrightest == brightest)) return;
  toldFog = fog;
  toldBrightest = brightest;
  messageTell("qvmsg", 5, 29924, double(fog.r), double(fog.g), double(fog.b),
              double(brightest + 1.0f / 255.0f), double(display[0]), double(display[1]), double(display[2]),
              double(0.263f * light->r + 0.655f * light->g + 0.082f * light->b));
}

}  // namespace

void shadeSetupAmbient(void) {
  ShadeState &s = shadeState;
  s.fogFunction = fogGetFunction();
  s.fogOn = s.fogFunction != 0;
  s.fogDensity = static_cast<float>(fogGetEffectiveDensity());
  color fog;
  fogGetColor(&fog);
  s.fogDisplayColour = fog;
  if (const toneMap *t = solGetToneMap()) {
    fogLight(t, fog, s.fogOn, &s.fogColour);
  } else {
    colorSetGray(&s.fogColour, 1.0f);
  }
}

void shadeEnd(void) {
  ShadeState &s = shadeState;
  textureNewLoadPass(s.savedLoadPassOnce);
  for (int i = 0; i < s.lightCount; ++i) lightFinish(s.lights[i]);
  if (s.reshoot) {
    if (radWasAborted()) return;
    for (int i = 0; i < s.lightCount; ++i) {
      light *l = s.lights[i];
      if (!takenOut(l)) continue;
      pollAbort();  // the shot itself polls; its answer is not used here
      radShoot(l);
      if (radWasAborted()) return;
    }
  }
  free(s.lights);
  s.lights = nullptr;
  s.lightCount = 0;
  s.lightsOn = false;
  s.fogOn = false;
  if (s.allLayers) {
    occlSetAllLayers(0);
    s.allLayers = false;
  }
}

void shadeFrameBegin(int width, int height, const mat4 *clip, float nearPlane, float farPlane) {
  ShadeState &s = shadeState;
  s.imageWidth = width;
  s.imageHeight = height;
  s.nearPlane = nearPlane;
  s.farPlane = farPlane;
  screenGridBuild(clip, width, height, s.cullBackFaces);
}

void shadeFrameEnd(void) { screenGridFree(); }

int shadeScreenRayColor(int cull, float x, float y, float spread, color *colour,
                        color *transmission, int *key) {
  ray r{};
  if (!screenGridFirstHit(x, y, cull, &r)) r.hit.surface = nullptr;
  r.spread = spread;
  int result = colourFunction()(&r, shadeState.reflectionDepth, colour, transmission);
  if (key) *key = static_cast<int>(r.key);
  return result;
}

int shadeRayColor(ray *r, color *colour, color *transmission, int *key) {
  // A ray of its own (a ray file's eye ray), not a secondary one.
  if (!occlTreeFirstHit(r)) r->hit.surface = nullptr;
  int result = colourFunction()(r, shadeState.reflectionDepth, colour, transmission);
  if (key) *key = static_cast<int>(r->key);
  return result;
}

int shadeTraceRay(ray *r, int depth, color *colour, color *transmission) {
  rayCountAdd(RAY_COUNT_SECONDARY);
  if (!occlTreeFirstHit(r)) r->hit.surface = nullptr;
  return colourFunction()(r, depth, colour, transmission);
}

int shadeHitColor(ray *r, color *colour, color *transmission) {
  return colourFunction()(r, shadeState.reflectionDepth, colour, transmission);
}

int shadeSurfacePoint(ray *r, color *incident, color *transmission) {
  const ShadeState &s = shadeState;
  colorSetGray(incident, 0.0f);
  const solSurface *surface = r->hit.surface;
  if (!surface) {
    colorSetGray(transmission, 1.0f);
    return 0;
  }
  colorSetGray(transmission, 0.0f);
  const vec3 &n = surface->normal;
  if (n.x * r->direction.x + n.y * r->direction.y + n.z * r->direction.z >= 0) return 0;
  vec3 normal;
  elemPointNormal(&r->hit, &normal);
  float factor = 1.0f;
  const attr *a = surface->attr;
  if (s.texturesOn && a && (a->flags & ATTR_BUMP))
    noiseBumpNormal(&normal.x, &r->hit.position.x, a->bumpWidth, a->bumpHeight, a->bumpClamp,
                    &factor);
  color E;
  elemPointColor(&r->hit, &E);
  if (s.ambientOn) colorAdd(&E, &E, &s.ambient);
  colorScale(incident, &E, factor);
  if (s.lightsOn)
    for (int i = 0; i < s.lightCount; ++i) {
      color I;
      if (radLightIrradianceAt(s.lights[i], r->hit.surface, &r->hit.position, &normal, &I))
        colorAdd(incident, incident, &I);
    }
  return 1;
}

void shadeHitSetup(const ray *r, ShadeHit *h) {
  h->surface = r->hit.surface;
  h->material = h->surface->attr;
  h->position = r->hit.position;
  const vec3 &n = h->surface->normal;
  h->cosPlane = -(n.x * r->direction.x + n.y * r->direction.y + n.z * r->direction.z);
  h->front = h->cosPlane > 0;
  if (!elemPointNormal(&r->hit, &h->normal)) h->normal = n;
  if (h->material)
    h->diffuse = h->material->diffuse;
  else
    colorSetGray(&h->diffuse, 0.0f);
  // A grazing or back-facing hit must not give a negative or infinite width.
  float c = h->cosPlane < 0 ? -h->cosPlane : h->cosPlane;
  if (c < 0.0001f) c = 0.0001f;
  h->footprint = 2.0f * (r->travelled + r->hit.distance) * r->spread / c;
}

bool shadeBeginHit(const ray *r, ShadeHit *h, color *colour, color *transmission) {
  colorSetGray(transmission, 0.0f);
  shadeHitSetup(r, h);
  if (h->material) return true;
  colorSetGray(colour, 0.0f);
  return false;
}

vec2 shadeHitTexCoord(const ray *r) {
  vec3 coordinates{0, 0, 0};
  if (r->hit.surface->flags & SURF_UVS) elemPointTexCoord(&r->hit, &coordinates);
  return vec2{coordinates.x, coordinates.y};
}

void shadeBlend(color *colour, const color *behind, float alpha) {
  color front;
  colorScale(&front, colour, alpha);
  colorAddScaled(colour, &front, behind, 1.0f - alpha);
}

bool shadeSeeThrough(ray *r, int depth, float alpha, bool litTexture, ShadeBehind *behind,
                     color *colour, color *transmission) {
  ray through{};
  rayTransmit(&through, r);
  shadeTraceRay(&through, depth - 1, &behind->colour, &behind->transmission);
  behind->traced = true;
  if (r->depth < 4) r->key += through.key;
  if (alpha <= 0) {
    *colour = behind->colour;
    *transmission = behind->transmission;
    return true;
  }
  if (!litTexture) return false;
  shadeBlend(colour, &behind->colour, alpha);
  colorScale(transmission, &behind->transmission, 1.0f - alpha);
  return true;
}

void shadeDisplayColor(const color *radiometric, color *display) {
  float out[3];
  toneMapApply(solGetToneMap(), radiometric, out);
  colorSetRgb(display, out);
  colorClamp(display);
}
