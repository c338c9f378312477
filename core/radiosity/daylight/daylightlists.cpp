// The daylight entries of the light lists: the one sun and sky of a
// solution, and the window light of a window surface.
#include "lightlists.h"
#include "lightlists_private.h"
#include "occltree.h"
#include "skylight.h"
#include "surflist.h"
#include "sunlight.h"
#include "windowlight.h"

using namespace lightlists;

namespace {

// Lists a new light of a record; the listed light, or null (the new one
// freed) when it cannot be had or listed.
template <typename Record>
light *addNew(Record *record, light *(*create)(Record *), void (*freeRecord)(void *)) {
  if (!record) return nullptr;
  light *l = create(record);
  if (!l) {
    freeRecord(record);
    return nullptr;
  }
  light *listed = lightListsAdd(l);
  if (listed != l) lightFree(l);
  return listed;
}

}  // namespace

light *lightListsEnsureSunSky(void) {
  if (!lightListsFindSun()) addNew(sunLightAlloc(), sunLightCreate, sunLightClass.freeRecord);
  if (light *sky = lightListsFindSky()) return sky;
  return addNew(skyLightAlloc(), skyLightCreate, skyLightClass.freeRecord);
}

light *lightListsAddWindow(solSurface *surface, int opening, int shot) {
  if (!surface) return nullptr;
  const uint16_t before = surface->flags;
  windowLight *record = windowLightCreate(surface, opening);
  if (!record) return nullptr;
  light *l = windowLightNewLight(record);
  if (!l) {
    windowLightClass.freeRecord(record);
  } else if (!(shot ? shotListAdd(l) : pendingListAdd(l))) {
    lightFree(l);
    l = nullptr;
  }
  if (!l) {
    // No window light: the surface is not a window either.
    surfSetFlags(surface, before);
    return nullptr;
  }
  markStale();
  // The surface now belongs to the window tree.
  occlMarkDirty(1, 0);
  return l;
}
