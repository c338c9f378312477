// The loaded solution as the engine and the display see it: whether it is
// valid, which view and tables are current, and the figures that answer
// only for a valid solution. The solution API's life cycle (solapi.h) sets
// them; the floors below it read them here.
#pragma once

#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"

typedef struct view view;

QV_EXTERN_C_BEGIN

// 1 from a preparation or a reset until the tables change, the solution is
// freed or solved through.
QV_API int solIsValid(void);
// The current view and tables (the own ones, or a model's after solSetTables).
QV_API view *solGetView(void);
QV_API attrTable *solGetAttrTable(void);
QV_API textureTable *solGetTextureTable(void);
QV_API layerTable *solGetLayerTable(void);
QV_API lampTable *solGetSourceTable(void);

// The ambient term; 0 with no solution.
QV_API int solGetAmbientTerm(color *term);
// The ambient correction of a progressive solution: the energy not yet
// distributed (pending lights and unshot surface energy, net) times the
// interreflection factor of the mean reflectance, per unit of the total
// shooting area; black when that area is 0.
QV_API void radAmbientTerm(color *term);

// Largest reflected / incident luminance of the visible surfaces; -1.0 with no solution.
QV_API float solGetMaxLuminance(void);
QV_API float solGetMaxIlluminance(void);

QV_EXTERN_C_END

// For the solution API's life cycle only.
struct solCurrentTables {
  struct view *view;
  attrTable *attrs;
  textureTable *textures;
  layerTable *layers;
  lampTable *sources;
};
void solCurrentSetValid(int valid);
// Every pointer may be null (no solution).
void solCurrentSetTables(const solCurrentTables &tables);
