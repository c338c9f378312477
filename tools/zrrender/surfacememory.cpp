// The GL library rasterises on a thread per core by default (LP_NUM_THREADS
// sets another count), each with its stacks and its own heap, and fails
// inside its context's creation, by a signal, where memory runs out there.
// The count is read once, when the library makes its screen at its first
// call; it is chosen here before that.
#include "surfacememory.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "memlimit.h"
#include "qvmessage.h"
#include "tool.h"

namespace {

constexpr double kMB = 1048576.0;
// The largest surface the library makes a side; larger pictures are tiles.
constexpr double kLargestSurfaceSide = 16384;
// The most rasteriser threads counted: the library's own cap is no higher.
constexpr int kMostRasterThreads = 32;
// The room a thread's own heap keeps in the address space: a rasteriser
// thread's first allocation takes it.
constexpr double kThreadHeapBytes = 64 * kMB;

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

}  // namespace

// Measured on the library's context with 24 depth bits and an accumulation
// buffer: a helper thread with its stack and heap and the compiled shaders
// beside the context's own state; a rasteriser thread and the compute
// thread that goes with it, each with a stack and a heap; the depth and
// stencil (4 bytes), the accumulation buffer (8) and the colour (4) of
// each surface pixel and the pixels handed to the library (4); the
// read-back picture and the writer's copy (8).
renderSurfaceCost renderSurfaceCostHere(void) {
  const double stack = memThreadStackBytes();
  return renderSurfaceCost{stack + kThreadHeapBytes + 24 * kMB, 2 * (stack + kThreadHeapBytes), 20, 8};
}

double renderSurfaceBytes(const renderSurfaceCost &cost, double tilePixels, double picturePixels,
                          int threads) {
  return cost.baseBytes + threads * cost.threadBytes + tilePixels * cost.tilePixelBytes +
         picturePixels * cost.picturePixelBytes;
}

int renderRasterThreadsFitting(const renderSurfaceCost &cost, double room, double tilePixels,
                               double picturePixels, int asked) {
  const double left = room - renderSurfaceBytes(cost, tilePixels, picturePixels, 0);
  if (left < 0) return -1;
  const double threads = std::floor(left / cost.threadBytes);
  return threads >= asked ? asked : int(threads);
}

bool renderFitSurfaceToMemory(int width, int height) {
  memLimits limits;
  memLimitsRead(&limits);
  const double room = memLimitHeadroom(&limits);
  const double tilePixels = std::min<double>(width, kLargestSurfaceSide) *
                            std::min<double>(height, kLargestSurfaceSide);
  const double picturePixels = double(width) * height;
  const renderSurfaceCost cost = renderSurfaceCostHere();
  const int asked = libraryThreads();
  const int threads = renderRasterThreadsFitting(cost, room, tilePixels, picturePixels, asked);
  if (threads < 0) {
    const std::string limit = messageFormat("qvmsg", memLimitNameMessage(memLimitTightest(&limits)));
    errno = 0;
    messageSetLastError("qvmsg", 28882, width, height,
                        renderSurfaceBytes(cost, tilePixels, picturePixels, 0) / kMB, limit.c_str(),
                        room / kMB);
    return false;
  }
  if (threads == asked) return true;
  setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
  if (threads == 0)
    messageTell("qvmsg", MSG_WARNING, 28881, toolProgramName(), asked);
  else
    messageTell("qvmsg", MSG_WARNING, 28880, toolProgramName(), threads, asked);
  return true;
}
