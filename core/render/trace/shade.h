// Ray-traced shading: the entry layer of the ray tracer. A shading run
// (shadeBegin .. shadeEnd) chooses the participating lights and takes their
// shot contribution back out of the solution (negative shots), so that
// their light is added per shaded point with exact shadows instead; frames
// build the screen grid for eye rays; the entry points colour eye rays,
// given rays and known hits through the colour function of the mode (full
// radiometric model, or the display model of the OpenGL view).
//
// Every colour function delivers the ray colour and the transmission colour
// (how much of the light from beyond the hit reaches the eye: white for a
// miss, black for an opaque hit), and leaves the surface key in the ray.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

// Deepest reflection depth a run accepts.
#define SHADE_MAX_DEPTH 32

// ---- Settings ----

// Stores the mode: 0 full ray colour, any other value display-mode ray colour.
QV_API void shadeSetMode(int mode);
QV_API int shadeGetMode(void);
// Stores the colour of rays that hit nothing (radiometric); null gives black.
QV_API void shadeSetBackground(const color *background);

// ---- Runs and frames ----

// 1 when a light that shadeBegin with the same arguments would select has
// been shot into the solution (0x8) and may be taken back out (no 0x400);
// else 0, also when artificial and natural are both 0.
QV_API int shadeHasShotLights(int artificial, int natural, int allLayers);
// Prepares a shading run: a texture load pass of its own, the reflection
// depth (clamped to 0..32), the ambient term, the occluder trees, the
// participating lights (shot ones taken back out of the solution) and the
// fog. An abort while taking lights out stops it at once.
QV_API void shadeBegin(int depth, int artificial, int natural, int allLayers, int texturesOn,
                       int reshoot);
// Reads the fog function, density and colour of the run (called by shadeBegin).
QV_API void shadeSetupAmbient(void);
// Ends the run: the load pass restored, the lights finished and, with
// reshoot, shot into the solution again (an abort stops at once).
QV_API void shadeEnd(void);
// Stores the frame and builds the screen grid for it (the world-to-clip
// matrix, image size) with the culling flag the caller keeps (shadeSetCullBackFaces).
QV_API void shadeFrameBegin(int width, int height, const mat4 *clip, float nearPlane,
                            float farPlane);
// Frees the screen grid.
QV_API void shadeFrameEnd(void);
// The back-face culling flag handed to the screen grid builds.
QV_API void shadeSetCullBackFaces(int cull);
QV_API int shadeGetCullBackFaces(void);

// ---- Colours ----

// The eye ray through image point (x, y) (first hit from the screen grid),
// with the pixel's spread: colour, transmission and surface key. 0 when
// the ray hits nothing, else 1.
QV_API int shadeScreenRayColor(int cull, float x, float y, float spread, color *colour,
                               color *transmission, int *key);
// Colour along a given ray with the run's reflection depth; the key
// through key. 0 when nothing is hit (the hit surface cleared), else 1.
QV_API int shadeRayColor(ray *r, color *colour, color *transmission, int *key);
// Nearest hit among all solution surfaces, then the colour function of the
// mode with the depth. 0 when nothing is hit, else 1.
QV_API int shadeTraceRay(ray *r, int depth, color *colour, color *transmission);
// The colour function of the mode on a ray whose hit is filled, with the
// run's reflection depth.
QV_API int shadeHitColor(ray *r, color *colour, color *transmission);
// The light arriving at the hit (mesh, ambient, participating lights),
// without the material. 0 for a miss (transmission white) or a
// back-facing hit (both black), else 1.
QV_API int shadeSurfacePoint(ray *r, color *incident, color *transmission);

// The colour functions of mode 0 (radiometric) and of the other modes
// (display colours, each surface's own colour within 0..1): 0 for a miss,
// else 1; both set the ray's key.
QV_API int shadeRayColorFull(ray *r, int depth, color *colour, color *transmission);
QV_API int shadeRayColorGL(ray *r, int depth, color *colour, color *transmission);
// The straight continuation of a ray beyond its hit (key 0, far the
// largest float, bounce depth + 1); 1.
QV_API int shadeTransmitRay(ray *out, const ray *in);

QV_EXTERN_C_END
