// Processing parameters: the values held by the parameters themselves,
// which the light kinds and the occluder queries read while they work.
#include <cfloat>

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

// The engine shadows a mode outside 0..2 as 0; held as 0, it writes back as
// a mode the defaults forms take.
void solSetVisibilityMode(int mode) { held.visibilityMode = mode >= 0 && mode <= 2 ? mode : 0; }
int solGetVisibilityMode(void) { return held.visibilityMode; }

void solSetVisibilityUseTextures(int flag) { held.visibilityUseTextures = flag; }
int solGetVisibilityUseTextures(void) { return held.visibilityUseTextures; }

void solSetSpatchUseTextures(int flag) { held.spatchUseTextures = flag; }
int solGetSpatchUseTextures(void) { return held.spatchUseTextures; }

void solSetPreparationMinArea(float area) {
  // No polygon smaller than the tolerance square survives welding anyway.
  // Squares of huge lengths are held to the largest float, which leaves out
  // every polygon just as well, rather than written later as infinite.
  const double tolerance = geomGetDistanceTol();
  const double toleranceSquare = tolerance * tolerance;
  const double kept = toleranceSquare > area ? toleranceSquare : area;
  held.preparationMinArea = kept < FLT_MAX ? static_cast<float>(kept) : FLT_MAX;
}
float solGetPreparationMinArea(void) { return held.preparationMinArea; }

void solSetSourceAccuracy(float accuracy) {
  if (!(accuracy > 0.0f)) accuracy = 0.0f;
  held.sourceAccuracy = accuracy > 1.0f ? 1.0f : accuracy;
}
float solGetSourceAccuracy(void) { return held.sourceAccuracy; }
