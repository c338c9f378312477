// The solution API's ray-tracing entries: forwarders to shading, the screen
// grid and the material preview.
#include "preview.h"
#include "screengrid.h"
#include "shade.h"
#include "solapi.h"

// Brackets ray tracing between solRayBegin and solRayEnd, with the screen grid built and freed by
// calls of its own. The entries that start, end or query this state return 0 when there is no
// valid solution. The two trace entries make no such test, so the result of solRayBegin is where a
// caller learns of it.
void solRaySetBackground(const color *background) { shadeSetBackground(background); }

int solRayHasShotLights(int artificial, int natural, int allLayers) {
  if (!solIsValid()) return 0;
  return shadeHasShotLights(artificial, natural, allLayers);
}

// The culling mode is stored apart from the other settings because solRayTracePixel reads it back
// for each pixel. A return of 1 means a valid solution was found, not that shading reported
// success.
int solRayBegin(int cullBackFaces, int depth, int artificial, int natural, int allLayers,
                int texturesOn, int reshoot) {
  if (!solIsValid()) return 0;
  shadeSetCullBackFaces(cullBackFaces);
  shadeBegin(depth, artificial, natural, allLayers, texturesOn, reshoot);
  return 1;
}

int solScreenGridBuild(int width, int height, const mat4 *clip, float nearPlane, float farPlane) {
  if (!solIsValid()) return 0;
  shadeFrameBegin(width, height, clip, nearPlane, farPlane);
  return 1;
}

int solRayTracePixel(float x, float y, float spread, color *colour, color *transmission,
                     int *key) {
  return shadeScreenRayColor(shadeGetCullBackFaces(), x, y, spread, colour, transmission, key);
}

// The caller supplies the whole ray, so the stored culling mode is not passed on here as it is for
// a pixel.
int solRayTraceRay(ray *r, color *colour, color *transmission, int *key) {
  return shadeRayColor(r, colour, transmission, key);
}

int solScreenGridFree(void) {
  if (!solIsValid()) return 0;
  screenGridFree();
  return 1;
}

int solRayEnd(void) {
  if (!solIsValid()) return 0;
  shadeEnd();
  return 1;
}

int solRayPixelColor(attr *a, int n, unsigned char *buffer, int flags, textureImage *reflection,
                     textureImage *background, float size, int (*progress)(int, void *),
                     void *user) {
  return shadeMaterialPreview(a, n, buffer, flags, reflection, background, size, progress, user);
}

// Makes the same call with the same arguments as solRayPixelColor, so a change to one belongs in
// the other.
int solRayPreviewMaterial(attr *a, int n, unsigned char *buffer, int flags,
                          textureImage *reflection, textureImage *background, float size,
                          int (*progress)(int, void *), void *user) {
  return shadeMaterialPreview(a, n, buffer, flags, reflection, background, size, progress, user);
}
