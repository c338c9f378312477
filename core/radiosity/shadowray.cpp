// Shadow rays of a shot.
#include "shadowray.h"

#include "occlquery.h"
#include "procparams.h"

void shooterPairSet(shooterPair *pair, light *shooter, solSurface *receiver) {
  pair->shooter = shooter;
  pair->receiver = receiver;
}

int rayTransmission(ray *r, const shooterPair *pair, color *transmitted) {
  // Set before the mode is looked at, so an untraced ray returns 0 with full transmission.
  colorSetGray(transmitted, 1.0f);
  int mode = solGetVisibilityMode();
  // Mode 1 traces only for a LIGHT_SAVED shooter, so a null pair goes untraced; modes beyond 0 and
  // 1 trace nothing.
  bool traced = mode == 0 || (mode == 1 && pair && pair->shooter &&
                              (pair->shooter->flags & LIGHT_SAVED));
  if (!traced) return 0;
  return rayOccluded(r, transmitted);
}
