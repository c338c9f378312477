// The module state of ray-traced shading, shared by its source files.
#pragma once

#include "light.h"
#include "qvcolor.h"
#include "shadeterms.h"

struct ShadeState {
  int mode = 0;              // 0 full ray colour, else display-mode ray colour
  int reflectionDepth = 0;   // further bounces a primary ray may spawn, 0..32
  color background{0, 0, 0}; // radiometric colour of a ray that hits nothing
  light **lights = nullptr;  // participating lights of the run, in iterator order
  int lightCount = 0;
  bool lightsOn = false;
  bool ambientOn = false;
  color ambient{0, 0, 0};
  bool texturesOn = false;
  bool reshoot = false;      // shadeEnd shoots the taken-back lights again
  bool allLayers = false;
  int savedLoadPassOnce = 0;
  bool fogOn = false;
  int fogFunction = 0;
  float fogDensity = 0;
  color fogColour{1, 1, 1};         // radiometric
  color fogDisplayColour{1, 1, 1};  // display scale
  int imageWidth = 0, imageHeight = 0;
  float nearPlane = 0, farPlane = 0;
  int cullBackFaces = 0;     // kept for the screen grid
  float weights[SHADE_WEIGHT_STACK] = {};
  int weightCount = 0;
};

extern ShadeState shadeState;

// The low 20 bits of a number unique to the surface (0 for none).
unsigned shadeSurfaceKey(const solSurface *surface);

// What both colour functions read at a hit.
struct ShadeHit {
  solSurface *surface;
  const attr *material;
  vec3 position;   // P
  vec3 normal;     // N, the shading normal
  float cosPlane;  // -(plane normal . ray direction)
  bool front;      // cosPlane > 0
  color diffuse;   // D, the material's diffuse colour
  float footprint; // world width of the pixel's footprint at the hit, for texture filtering
};

// True when the refracting hit is a pane with nothing of its material
// behind it (one polygon, or a two-sided one): the ray goes on unbent. A
// face with the back of another face of its material behind it belongs to
// a solid and refracts. Needs the tree of all surfaces.
bool shadeHitIsPane(const ray *r, const ShadeHit &h);
// Fills the record for a ray whose hit names a surface.
void shadeHitSetup(const ray *r, ShadeHit *h);
// Begins the colour of a ray whose hit names a surface: transmission 0
// and the record filled. False for a surface without a material, whose
// colour is black (the ray's colour function then returns 1).
bool shadeBeginHit(const ray *r, ShadeHit *h, color *colour, color *transmission);
// The material's texture coordinates at the hit, when its surface carries
// per-vertex ones (else zero).
vec2 shadeHitTexCoord(const ray *r);
// colour = colour x alpha + behind x (1 - alpha).
void shadeBlend(color *colour, const color *behind, float alpha);

// What lies behind a replacing texture whose texel covers only part of
// the pixel.
struct ShadeBehind {
  bool traced = false;
  color colour{0, 0, 0};
  color transmission{0, 0, 0};
};
// Traces the ray on behind a texel of coverage alpha below 1 (depth left)
// into *behind. True when that ends the ray: a texel that covers nothing
// shows what lies behind, and a lit texture (its colour already in
// *colour) is blended over it; false when the shading goes on.
bool shadeSeeThrough(ray *r, int depth, float alpha, bool litTexture, ShadeBehind *behind,
                     color *colour, color *transmission);
// The display colour of a radiometric one through the solution's tone
// map, each channel clamped to 0..1.
void shadeDisplayColor(const color *radiometric, color *display);
