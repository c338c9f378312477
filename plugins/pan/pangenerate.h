// Rendering a panorama of the loaded solution around an eye point: the
// sphere and the cylinder baked through a spherical projection centred at
// the eye, the cube ray traced as six 90-degree views into one strip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "geomtypes.h"

// Render options in their order (shared with the baker's nine settings).
struct PanoramaOptions {
  int directLight = 0;     // ray trace the direct light (natural)
  int directLight2 = 0;    // the same value (artificial)
  int allLayers = 0;
  int textures = 0;        // textures as the display shows them
  int softShadows = 0;     // soft sun shadows
  int openGLShading = 0;   // display-compatible shading
  int illumination = 0;
  int samples = 1;         // antialias samples, 1 to 10
  int rayBounces = 10;
};

typedef void (*PanoramaErrorFn)(const char *text);
// Progress from 0 to 1; 0 asks to stop.
typedef int (*PanoramaProgressFn)(void *context, float fraction);

struct PanoramaJob {
  PanoramaErrorFn error = nullptr;
  PanoramaProgressFn progress = nullptr;
  void *progressContext = nullptr;
  int projection = 0;      // 1 sphere, 2 cylinder, 3 cube
  vec3 eye{0, 0, 0};       // metres
  vec3 focus{0, 0, 0};
  int width = 0, height = 0;
  int bitDepth = 24;       // above 32: 16 bits per channel
  int imageFormat = 5;
  std::string output;
  PanoramaOptions options;
  int panFormat = 1;
};

// The pixels of a panorama: RGBA of 8 bits (bytes) or 16 bits per channel,
// width x height, first row the bottom one; malloc'd.
struct PanoramaPixels {
  void *pixels = nullptr;
  int width = 0, height = 0;
};

// Renders the job's projection; 1 with the pixels (the caller frees them),
// 0 when it failed, with cancelled set when the progress asked to stop.
int panRender(const PanoramaJob &job, PanoramaPixels &out, bool &cancelled);
// Renders and writes the job's files; 1 when the files were written, 0
// after telling the failure through the job's error function.
int panRunJob(const PanoramaJob &job);

// 1 when a ray from the eye toward the middle of some patch on a visible
// layer meets a surface: the panorama then shows part of the solution. 0
// when every surface turns its back (or its edge) to the eye, or there is
// none. 1 when the occluder tree cannot be built: the rendering then tells.
int panEyeSeesSurface(const vec3 &eye);

// Bytes of a w x h image of 4 channels at `bytesPerChannel`; 0 when the
// size is not positive or does not fit size_t.
size_t panImageBytes(int width, int height, int bytesPerChannel);
// One traced channel value on 8 or 16 bits: rounded, limited to the range.
uint16_t panChannel(float value, int bits);
