// Surfaces of object files: the description a "SURF" chunk fills, the
// attribute it becomes (colour, specularity, transparency, refraction,
// glow from luminosity, an image texture) and the texture mapping that an
// object gives each of its textured polygons.
#pragma once

#include <string>

#include "geomtypes.h"
#include "qvcolor.h"
#include "scenetypes.h"

class LWScene;

// Texture kinds ("CTEX").
enum { lwTextureNone = 0, lwTextureUnusable = 1, lwTexturePlanar = 2, lwTextureCylindrical = 3,
       lwTextureSpherical = 4, lwTextureCubic = 5 };

// Texture flags ("TFLG").
enum { lwTextureAxisX = 1, lwTextureAxisY = 2, lwTextureAxisZ = 4, lwTextureWorld = 8,
       lwTextureAntialias = 0x40 };

// Edge treatments of "TWRP".
enum { lwWrapBlack = 0, lwWrapClamp = 1, lwWrapRepeat = 2, lwWrapMirror = 3 };

// One image-map layer of a surface; the defaults are a reset layer's.
struct LWTexture {
  int kind = lwTextureNone;
  uint16_t flags = lwTextureAxisZ;
  std::string image;            // "TIMG"
  float size[3] = {1, 1, 1};    // "TSIZ"
  float center[3] = {0, 0, 0};  // "TCTR"
  std::string refObject;        // "TREF": the item whose motion carries the texture
  float opacity = 1.0f;         // "TOPC"
  uint16_t wrapWidth = lwWrapRepeat;  // "TWRP"
  uint16_t wrapHeight = lwWrapRepeat;
  color tint = {0, 0, 0};       // "TCLR"
  float strength = 1.0f;
};

// Surface flags ("FLAG").
enum { lwSurfaceSmooth = 4, lwSurfaceDoubleSided = 0x100 };

class LWSurface {
 public:
  LWTexture texture;         // the adopted image map
  std::string name;
  std::string objectName;    // the object item whose file defines it
  uint16_t flags = 0;
  color colour = {200.0f / 255, 200.0f / 255, 200.0f / 255};
  float diffuse = 1.0f;
  float specularity = 0;
  float transparency = 0;
  float luminosity = 0;
  float refractionIndex = 1.0f;
  float smoothingAngle = 89.5f;  // degrees
};

// A level as a share of the light: held to 0..1 (NaN gives 0).
float lwShare(float level);
// The kind a "CTEX" text names (without regard to case): planar,
// cylindrical, spherical and cubic image maps; 1 for anything else.
int lwTextureKind(const char *text);
// The layer replaces the surface's texture when it is an image map that
// covers at least what it lets through of the earlier one.
void AdoptTexture(LWSurface &surface, const LWTexture &layer);
// The attribute of the surface, found or added, with its material (diffuse:
// the colour times the diffuse level), glow (luminosity times the scene's
// light ratio) and texture. Throws
// std::bad_alloc when it cannot be made.
attr *MakeAttr(const LWSurface &surface, const LWScene &scene, model *m);
// The texture the surface's image names, found or added; null without an
// image. Throws std::bad_alloc when it cannot be made.
texture *MakeTexture(const LWSurface &surface, model *m);
// Wrap flags of the core's texture orientation for LightWave's wrap modes.
uint16_t lwWrapFlags(int width, int height);
// Gives a textured polygon entity its mapping for an image-map layer; W is
// the object's world matrix, Winv its inverse. Other entities and kinds:
// nothing.
void SetTextureOrientation(const LWTexture &layer, LWScene &scene, model *m, entity *e,
                           const mat4 *W, const mat4 *Winv);
