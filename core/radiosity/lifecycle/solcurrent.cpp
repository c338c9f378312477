// The loaded solution's valid flag and current tables, and the figures
// that answer for the whole solution.
#include "solcurrent.h"

#include "lightlists.h"
#include "surflist.h"

namespace {
int valid = 0;
solCurrentTables current{};
}  // namespace

void solCurrentSetValid(int on) { valid = on; }
void solCurrentSetTables(const solCurrentTables &tables) { current = tables; }

int solIsValid(void) { return valid; }
view *solGetView(void) { return current.view; }
attrTable *solGetAttrTable(void) { return current.attrs; }
textureTable *solGetTextureTable(void) { return current.textures; }
layerTable *solGetLayerTable(void) { return current.layers; }
lampTable *solGetSourceTable(void) { return current.sources; }

int solGetAmbientTerm(color *term) {
  if (!valid || !term) return 0;
  radAmbientTerm(term);
  return 1;
}

float solGetMaxLuminance(void) { return valid ? surfListMaxLuminance() : -1.0f; }
float solGetMaxIlluminance(void) { return valid ? surfListMaxIlluminance() : -1.0f; }

void radAmbientTerm(color *term) {
  color reflectance, interreflection;
  surfListColorAverage(&reflectance);
  colorInterreflection(&interreflection, &reflectance);
  float area = surfListTotalArea();
  if (!(area > 0.0f)) {
    colorSetGray(term, 0.0f);
    return;
  }
  // Net: a deletion still waiting for its negative shot takes its light back.
  color pendingNet, pendingGross, unshotNet, unshotGross, energy;
  lightListsPendingPower(&pendingNet, &pendingGross);
  surfListColorSums(&unshotNet, &unshotGross);
  colorAdd(&energy, &pendingNet, &unshotNet);
  colorMultiplyDivide(term, &energy, &interreflection, area);
}
