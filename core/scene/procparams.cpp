// Processing parameters held by the scene database.
#include "procparams.h"

static int visibilityMode = 0;

void solSetVisibilityMode(int mode) {
  visibilityMode = mode;
}

int solGetVisibilityMode(void) {
  return visibilityMode;
}
