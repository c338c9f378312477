// The receiver being shot.
#include "shootstate.h"

// Each thread shooting receivers has its own.
static thread_local shootReceiver current;

shootReceiver *shootCurrentReceiver(void) {
  return &current;
}

void shootSetReceiver(solSurface *surface) {
  current.surface = surface;
  current.attr = surface ? surface->attr : nullptr;
  current.normal = surface ? &surface->normal : nullptr;
}

void shootSetReceiverNormal(const vec3 *normal) {
  current.normal = normal ? normal : (current.surface ? &current.surface->normal : nullptr);
}
