// Baking the lit solution into texture images: for every texel rays are
// sent at the geometry through a mapping (the surface's own planar or
// per-vertex mapping, a planar, cylindrical or spherical projection, or a
// texture's orientation), the first hit is shaded by the ray tracer and
// mapped to display values, and the finished image is handed to the
// caller's output function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvapi.h"
#include "solmesh.h"
#include "texorient.h"

QV_EXTERN_C_BEGIN

struct occluderTree;
typedef struct m2tSettings m2tSettings;

// Coverage codes of an image's texels.
enum {
  M2T_EMPTY = 0,    // no ray reached it: the background
  M2T_BAKED = 99,   // baked; 2 .. 6 filled by edge-fill level 1 .. 5
};

// Largest side of an image; the automatic size stays at or below 1024.
#define M2T_MAX_SIDE 16384
// Rings of empty texels that edge fill grows into.
#define M2T_FILL_LEVELS 5

// A baked image. Texels are four 16-bit values (red, green, blue, alpha,
// 0 .. 65535), row by row, texel (x, y) at y * width + x; row 0 is v = 0.
typedef struct m2tImage {
  int32_t width;       // at least 1
  int32_t height;      // at least 1
  int32_t reserved;    // kept 0
  uint16_t *texels;    // width * height * 4 values
  uint8_t *coverage;   // width * height codes: M2T_EMPTY, M2T_BAKED or 2 .. 6
} m2tImage;

// A ring of surfaces: the list is its first link and ends when the walk
// comes back to it; an empty list is null.
typedef struct m2tSurfaceLink {
  solSurface *surface;
  struct m2tSurfaceLink *next;
} m2tSurfaceLink;

// Receives every finished image with the surfaces it belongs to (count 0
// and null for a projected image); the image is freed when it returns, so
// the function copies what it keeps. The result is ignored.
typedef int (*m2tOutputFn)(m2tImage *image, int count, solSurface **surfaces,
                           m2tSettings *settings);
// Progress from 0 to 1; a result of 0 stops the bake.
typedef int (*m2tProgressFn)(void *data, float fraction);

struct m2tSettings {
  int32_t width;                    // image size when the size is not automatic (128)
  int32_t height;                   // (128)
  float texelsPerUnit;              // for the automatic size (10)
  int32_t autoSize;                 // per-surface images sized from their mapping's extents (0)
  int32_t powerOfTwo;               // with autoSize, each side raised to a power of two (0)
  int32_t inward;                   // projected rays travel toward the projection (1)
  int32_t surfaceSource;            // 0 every solution surface, else the list given (1)
  int32_t edgeFill;                 // empty texels next to baked ones filled, up to 5 rings (0)
  int32_t blankStart;               // per-texture baking starts from the background (1)
  int32_t ignoreOwnCoordinates;     // per-surface baking maps surfaces with uvs by a plane (1)
  m2tOutputFn output;               // receives every finished image (null: none)
  struct occluderTree *occluders;   // of the collected surfaces; freed when a bake ends
  textureOrientation *projection;   // of projected baking; per surface, that surface's mapping
  int32_t unused;                   // 0
  int32_t naturalLights;            // sun and sky take part in shading (0)
  int32_t artificialLights;         // the other lights take part (0)
  int32_t allLayers;                // shading sees hidden layers too (0)
  int32_t textures;                 // shading uses textures (0)
  int32_t softSunShadows;           // (0)
  int32_t shadeMode;                // 0 full ray-traced, 1 display-compatible (0)
  int32_t illuminationOnly;         // store incident light / pi instead of the colour seen (0)
  int32_t samplesPerSide;           // n x n samples per texel (1); 0 bakes nothing
  int32_t reflectionDepth;          // reflected and transmitted bounces (0)
  void *outputData;                 // the caller's, for its output function
  m2tProgressFn progress;           // null: none
  void *progressData;               // first argument of the progress function
  float polarRange;                 // angle from the axis a spherical projection covers (pi)
  float background[3];              // colour of texels no ray reaches, alpha 0 (black)
};

// ---- Settings and images ----

// Writes the defaults into the record; the record.
QV_API m2tSettings *m2tInitSettings(m2tSettings *settings);
// The image's size; either output may be null.
QV_API void m2tGetSize(const m2tImage *image, int *width, int *height);
// The four 16-bit values of texel (x, y), which must lie inside the image;
// any output may be null.
QV_API void m2tGetTexel(const m2tImage *image, int x, int y, uint16_t *red, uint16_t *green,
                        uint16_t *blue, uint16_t *alpha);
// Adds every patch of the chosen surfaces (settings' source, the list) to
// the settings' occluder tree, creating it for their count when there is
// none; a patch already collected into that tree is not added again. 1
// (also when there is no patch), or 0 after messageSetLastError when memory
// ran out.
QV_API int m2tCollectSurfaces(m2tSettings *settings, m2tSurfaceLink *list);
// 1 when some surface of the list carries per-vertex texture coordinates.
QV_API int m2tHasVertexUVs(m2tSurfaceLink *list);

// ---- Baking ----

// One image per surface, mapped onto the surface. 1; 0 when the progress
// function stopped it or an image could not be made (after
// messageSetLastError).
QV_API int m2tBakePerSurface(m2tSettings *settings, m2tSurfaceLink *list);
// One image of the fixed size through the settings' projection, the
// collected surfaces deciding the hits. 1, or 0 as above.
QV_API int m2tBakeProjected(m2tSettings *settings, m2tSurfaceLink *list);
// Every texture of the chosen surfaces baked again at its own size by the
// surfaces that use it. 1, or 0 when the bake of any texture stopped.
QV_API int m2tBakePerTexture(m2tSettings *settings, m2tSurfaceLink *list);
// Gives the surface the material "M2T <material>-><file>" carrying the
// image at path as its texture, attaches the orientation (null: none) and
// sets the lit-texture flag. 1, or 0 after messageSetLastError when the
// path does not fit a texture name (127 bytes) or memory ran out; the
// surface is then unchanged.
QV_API int m2tMakeName(solSurface *surface, const textureOrientation *orientation,
                       const char *path);

QV_EXTERN_C_END
