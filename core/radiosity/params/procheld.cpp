// Processing parameters: the values held by the parameters themselves,
// which the light kinds and the occluder queries read while they work.
#include "procparams.h"

#include "geomvec.h"

namespace {

struct HeldParameters {
  float preparationMinArea = 100.0f;
  int visibilityMode = 0;
  int visibilityUseTextures = 1;
  int spatchUseTextures = 1;
  float sourceAccuracy = 0.5f;
};

HeldParameters held;

}  // namespace

// ---- Held here ----

void solSetVisibilityMode(int mode) { held.visibilityMode = mode; }
int solGetVisibilityMode(void) { return held.visibilityMode; }

void solSetVisibilityUseTextures(int flag) { held.visibilityUseTextures = flag; }
int solGetVisibilityUseTextures(void) { return held.visibilityUseTextures; }

void solSetSpatchUseTextures(int flag) { held.spatchUseTextures = flag; }
int solGetSpatchUseTextures(void) { return held.spatchUseTextures; }

void solSetPreparationMinArea(float area) {
  // No polygon smaller than the tolerance square survives welding anyway.
  float tolerance = geomGetDistanceTol();
  float toleranceSquare = tolerance * tolerance;
  held.preparationMinArea = toleranceSquare > area ? toleranceSquare : area;
}
float solGetPreparationMinArea(void) { return held.preparationMinArea; }

void solSetSourceAccuracy(float accuracy) {
  if (!(accuracy > 0.0f)) accuracy = 0.0f;
  held.sourceAccuracy = accuracy > 1.0f ? 1.0f : accuracy;
}
float solGetSourceAccuracy(void) { return held.sourceAccuracy; }
