// The GL library rasterises on a thread per core by default (LP_NUM_THREADS
// sets another count), and fails inside its calls, by a signal, where
// memory runs out there: in its context's creation, a texture's upload or
// a drawing's shaders. The count is read once, when the library makes its
// screen at its first call; it is chosen here before that. zrrender keeps
// one heap arena for all its threads (renderMain), so that a thread costs
// its stacks alone, not the 64 MB of address space an arena reserves.
#include "surfacememory.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "memlimit.h"
#include "qvmessage.h"
#include "renderstate.h"
#include "tool.h"

namespace {

constexpr double kMB = 1048576.0;
// The largest surface the library makes a side; larger pictures are tiles.
constexpr double kLargestSurfaceSide = 16384;
// The most rasteriser threads counted: the library's own cap is no higher.
constexpr int kMostRasterThreads = 32;
// Tiles are made no smaller a side: their count grows as the square, and
// below it a surface takes little beside the library's own state.
constexpr int kLeastTileSide = 512;

// The threads the library starts unless told: LP_NUM_THREADS when it is a
// count, else one per core when there are several.
int libraryThreads() {
  if (const char *text = std::getenv("LP_NUM_THREADS")) {
    char *end = nullptr;
    const long asked = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && asked >= 0) return int(std::min<long>(asked, kMostRasterThreads));
  }
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return cores > 1 ? int(std::min<long>(cores, kMostRasterThreads)) : 0;
}

double texels(renderTextureSize size) { return double(size.width) * size.height; }

// The bytes of a drawing on the calling thread: the surface of the largest
// tile, a picture joined from tiles, the textures.
double drawingBytes(const renderSurfaceCost &cost, const renderTiles &tiles, double textureBytes) {
  const double tilePixels = double(tiles.width) * tiles.height;
  const double joined = tiles.columns * tiles.rows > 1 ? double(tiles.pictureWidth) * tiles.pictureHeight : 0;
  return cost.baseBytes + tilePixels * cost.tilePixelBytes + joined * cost.joinPixelBytes + textureBytes;
}

}  // namespace

// Measured with the textures of the sample baked at 512 x 512 and a floor
// of 2048 x 2048, on one heap arena, as the least address-space limit that
// drew each picture whole, every texture in, beside the address space held
// before the surface was made (1 MB steps):
// - the library's state, one helper thread's stack and the compiled
//   shaders: 20 MB with a stack of 8 MB; counted with 16 MB to spare;
// - a rasteriser thread and the compute thread that goes with it, a stack
//   each and their own state: 16 to 21 MB with stacks of 8 MB; 2 stacks
//   and 8 MB;
// - each surface pixel: the depth and stencil (4 bytes), the accumulation
//   buffer (8) and the colour (4), the pixels handed to the library (4),
//   the tile read back and the writer's copy (8): 26 measured, 28 counted;
// - each pixel of a picture joined from tiles, the joined picture and the
//   row of tiles read to join it: 6.2 measured, 7 counted;
// - each texel drawn, its pixels kept, its uploaded copy with its mipmaps
//   and the heap's share between uploads: 12.7 measured, 13 counted; and
//   the largest file read, as the kit's bitmap and its RGBA: 8.
renderSurfaceCost renderSurfaceCostHere(void) {
  const double stack = memThreadStackBytes();
  return renderSurfaceCost{stack + 40 * kMB, 2 * stack + 8 * kMB, 28, 7, 13, 8};
}

renderTextureSize renderTextureWithin(renderTextureSize size, int side) {
  while (side > 0 && std::max(size.width, size.height) > side) {
    size.width = std::max(size.width / 2, 1);
    size.height = std::max(size.height / 2, 1);
  }
  return size;
}

double renderTextureBytes(const renderSurfaceCost &cost, const std::vector<renderTextureSize> &textures,
                          int side) {
  double drawn = 0, largest = 0;
  for (const renderTextureSize &size : textures) {
    drawn += texels(renderTextureWithin(size, side));
    largest = std::max(largest, texels(size));
  }
  return drawn * cost.texelBytes + largest * cost.loadTexelBytes;
}

renderMemoryPlan renderPlanMemory(const renderSurfaceCost &cost, double room, int width, int height,
                                  int screenWidth, int screenHeight,
                                  const std::vector<renderTextureSize> &textures, int asked) {
  int largestSide = 0;
  for (const renderTextureSize &size : textures) largestSide = std::max({largestSide, size.width, size.height});
  renderMemoryPlan least{-1, screenWidth, screenHeight, 0, HUGE_VAL};
  // The textures as they are, then each coarser level down to a texel.
  std::vector<int> sides{0};
  for (int side = largestSide / 2; side >= 1; side /= 2) sides.push_back(side);
  for (int side : sides) {
    const double textureBytes = renderTextureBytes(cost, textures, side);
    renderMemoryPlan best{-1, screenWidth, screenHeight, side, HUGE_VAL};
    for (int w = screenWidth, h = screenHeight; best.threads < asked; w /= 2, h /= 2) {
      const renderTiles tiles = renderTileLayout(width, height, w, h);
      const double bytes = drawingBytes(cost, tiles, textureBytes);
      least.bytes = std::min(least.bytes, bytes);
      if (bytes <= room) {
        const int threads = int(std::min<double>(std::floor((room - bytes) / cost.threadBytes), asked));
        if (threads > best.threads) best = renderMemoryPlan{threads, w, h, side, bytes};
      }
      if (std::min(tiles.width, tiles.height) <= kLeastTileSide || w < 2 || h < 2) break;
    }
    if (best.threads >= 0) return best;
  }
  return least;
}

bool renderFitSurfaceToMemory(int width, int height, int *screenWidth, int *screenHeight,
                              const std::vector<renderTextureSize> &textures, int *textureSide) {
  memLimits limits;
  memLimitsRead(&limits);
  const double room = memLimitHeadroom(&limits);
  const int screenW = int(std::min<double>(*screenWidth, kLargestSurfaceSide));
  const int screenH = int(std::min<double>(*screenHeight, kLargestSurfaceSide));
  const renderSurfaceCost cost = renderSurfaceCostHere();
  const int asked = libraryThreads();
  const renderMemoryPlan plan = renderPlanMemory(cost, room, width, height, screenW, screenH, textures, asked);
  if (plan.threads < 0) {
    const std::string limit = messageFormat("qvmsg", memLimitNameMessage(memLimitTightest(&limits)));
    errno = 0;
    messageSetLastError("qvmsg", 28882, width, height, plan.bytes / kMB, limit.c_str(), room / kMB);
    return false;
  }
  if (plan.screenWidth < screenW || plan.screenHeight < screenH) {
    const renderTiles tiles = renderTileLayout(width, height, plan.screenWidth, plan.screenHeight);
    messageTell("qvmsg", MSG_WARNING, 28883, toolProgramName(), tiles.width, tiles.height);
  }
  *screenWidth = std::min(*screenWidth, plan.screenWidth);
  *screenHeight = std::min(*screenHeight, plan.screenHeight);
  *textureSide = plan.textureSide;
  if (plan.textureSide > 0) messageTell("qvmsg", MSG_WARNING, 28884, toolProgramName(), plan.textureSide);
  if (plan.threads == asked) return true;
  setenv("LP_NUM_THREADS", std::to_string(plan.threads).c_str(), 1);
  if (plan.threads == 0)
    messageTell("qvmsg", MSG_WARNING, 28881, toolProgramName(), asked);
  else
    messageTell("qvmsg", MSG_WARNING, 28880, toolProgramName(), plan.threads, asked);
  return true;
}
