// The loaded solution's valid flag and current tables.
#include "solcurrent.h"

#include "measures.h"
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
