// Shadow rays of a shot.
#include "shadowray.h"

#include "occlquery.h"
#include "occltree.h"
#include "procparams.h"
#include "surftree.h"

void shooterPairSet(shooterPair *pair, light *shooter, solSurface *receiver) {
  pair->shooter = shooter;
  pair->receiver = receiver;
}

int shadowRaysTraced(const light *shooter) {
  int mode = solGetVisibilityMode();
  // A null shooter, as from a ray without a pair, is traced in mode 0 only.
  return mode == 0 || (mode == 1 && shooter && (shooter->flags & LIGHT_SAVED));
}

int rayTransmission(ray *r, const shooterPair *pair, color *transmitted) {
  // Set before any return, so a ray that is not traced passes unfiltered.
  colorSetGray(transmitted, 1.0f);
  if (!shadowRaysTraced(pair ? pair->shooter : nullptr)) return 0;
  if (rayOccluded(r, transmitted)) return 1;
  const solSurface *receiver = r->surfaceLeft;
  // The see-through query needs the box of the receiver's hierarchy entry; without one, a ray that
  // rayOccluded let through passes and see-through occluders are not consulted.
  if (!receiver || !receiver->hierarchyEntry) return 0;
  return occlTreeStartTransmission(occlTreeSeeThrough(), r, &receiver->hierarchyEntry->box, transmitted);
}
