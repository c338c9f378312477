// The registry's rows, one per light kind in registration order. Each kind
// fills its own row (register function, pool, class, creator, reader,
// writer) when it is built; until then a row holds only the name and file
// letter, and lightsInit, lightsFree, lightsMemSize and the file code skip it.
#include "arealight.h"
#include "dirlight.h"
#include "gllight.h"
#include "light.h"
#include "linearlight.h"
#include "pointlight.h"
#include "skylight.h"
#include "spatch.h"
#include "sunlight.h"
#include "windowlight.h"

namespace {

lightKind rows[LIGHT_KIND_COUNT] = {
    sunLightKind(),
    skyLightKind(),
    // Not written to files; its row carries belongsTo and markShot instead.
    windowLightKind(),
    // 's', the older spot-light form, is read into a PointLight.
    pointLightKind(),
    dirLightKind(),
    linearLightKind(),
    areaLightKind(),
    glLightKind(),
    // A shooting patch lives for one shot and is never written.
    spatchKind(),
};

}  // namespace

const lightKind *lightKindGet(int kind) {
  return kind >= 0 && kind < LIGHT_KIND_COUNT ? &rows[kind] : nullptr;
}

int lightKindSet(int kind, const lightKind *row) {
  if (kind < 0 || kind >= LIGHT_KIND_COUNT || !row) return 0;
  rows[kind] = *row;
  return 1;
}
