// What zrrender's drawing takes in address space, known before the GL
// library's first call starts the rasteriser's threads: the surface, the
// picture read back or joined from tiles, and the textures. Where the
// process's memory is short, the drawing is fitted to it, in this order:
// fewer rasteriser threads, then tiles of a smaller surface, then textures
// at a coarser level; a drawing that cannot fit even so is refused instead
// of failing inside the library.
#pragma once

#include <vector>

// The drawing's cost; the library counts the same for every context.
struct renderSurfaceCost {
  double baseBytes;       // the library's state with the rasteriser on the calling thread
  double threadBytes;     // each rasteriser thread
  double tilePixelBytes;  // each pixel of the largest tile (its buffers, read back and written)
  double joinPixelBytes;  // each pixel of a picture joined from tiles
  double texelBytes;      // each texel of a texture as drawn (kept, uploaded, its mipmaps)
  double loadTexelBytes;  // each texel of the largest texture file while it is read
};

// A texture's picture as its file holds it.
struct renderTextureSize {
  int width, height;
};

// How the drawing fits.
struct renderMemoryPlan {
  int threads;                    // rasteriser threads; -1 when nothing fits
  int screenWidth, screenHeight;  // the largest tile
  int textureSide;                // 0: textures as they are; else the most pixels a side is drawn at
  double bytes;                   // what it needs on the calling thread; when nothing fits, the least any drawing needs
};

// The cost in this process: its threads' stack size in.
renderSurfaceCost renderSurfaceCostHere(void);
// The sides a texture is drawn at under a side limit (0: none): halved, as
// its mipmaps are, until neither exceeds the limit.
renderTextureSize renderTextureWithin(renderTextureSize size, int side);
// The bytes the textures take drawn within the side limit, the largest
// file's reading in.
double renderTextureBytes(const renderSurfaceCost &cost, const std::vector<renderTextureSize> &textures,
                          int side);
// The drawing of a width x height picture that fits in `room` bytes, with
// at most `asked` rasteriser threads (0: the calling thread), tiles of at
// most screenWidth x screenHeight, and the textures: the first of the
// textures as they are, then each coarser level, with which a surface of
// the screen's size, then of halved sides (down to kLeastTileSide), fits
// on the calling thread; then as many threads as the room left carries.
renderMemoryPlan renderPlanMemory(const renderSurfaceCost &cost, double room, int width, int height,
                                  int screenWidth, int screenHeight,
                                  const std::vector<renderTextureSize> &textures, int asked);
// Before the first call into the GL library, for a picture of width x
// height on a screen of that size (the tiles' bound, lowered here where a
// surface of it does not fit): the rasteriser's threads held to what the
// memory the process may use carries, and the textures' side limit (0:
// none) in *textureSide; each told once. False, with the error pending
// (what the least drawing needs and what the limit leaves), when nothing fits.
bool renderFitSurfaceToMemory(int width, int height, int *screenWidth, int *screenHeight,
                              const std::vector<renderTextureSize> &textures, int *textureSide);

struct textureFileImage;
// The next mipmap level of an RGBA picture read from a texture file, in
// place: each texel the mean of the 2 x 2 texels it covers (a side of one
// texel stays one; an odd side's last row or column is left out, as the
// level's side is halved down).
void renderHalveTexture(textureFileImage *image);
// From now on the textures' reader halves each picture read until neither
// side exceeds `side` (0: the pictures as read), so that a texture larger
// than that is never held whole beyond its reading.
void renderLoadTexturesWithin(int side);
