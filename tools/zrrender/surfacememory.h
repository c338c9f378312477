// What zrrender's off-screen drawing surface takes in address space, known
// before the GL library's first call starts the rasteriser's threads, so
// that fewer of them start where the process's memory is short and a
// surface that cannot fit is refused instead of failing inside the library.
#pragma once

// The surface's cost; the library counts the same for every context.
struct renderSurfaceCost {
  double baseBytes;          // the library's state with the rasteriser on the calling thread
  double threadBytes;        // each rasteriser thread
  double tilePixelBytes;     // each pixel of the largest tile (the surface's buffers)
  double picturePixelBytes;  // each pixel of the picture (read back and written)
};

// The cost in this process: its threads' stack size in.
renderSurfaceCost renderSurfaceCostHere(void);
// The bytes a surface with `threads` rasteriser threads (0: on the calling
// thread) takes for a largest tile and a picture of these pixel counts.
double renderSurfaceBytes(const renderSurfaceCost &cost, double tilePixels, double picturePixels,
                          int threads);
// The most rasteriser threads, up to `asked`, whose surface fits in `room`
// bytes; -1 when it does not fit even on the calling thread.
int renderRasterThreadsFitting(const renderSurfaceCost &cost, double room, double tilePixels,
                               double picturePixels, int asked);
// Before the first call into the GL library, for a picture of width x
// height: the rasteriser's threads held to what the memory the process may
// use carries (told once when fewer than the library would start). False,
// with the error pending (what the surface needs and what the limit
// leaves), when the surface does not fit even on the calling thread.
bool renderFitSurfaceToMemory(int width, int height);
