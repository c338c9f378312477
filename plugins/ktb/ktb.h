// The drawing-exchange importer's exports: the plug-in factory (see
// plugintrans.h) and the entry table through which callers drive the
// reader without the dialog.
#pragma once

#include "cmap.h"
#include "geomtypes.h"
#include "module.h"
#include "plugintrans.h"
#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Seven entries, filled when the library is loaded.
typedef struct ktbEntryTable {
  // Scale, unit code (1 mm, 2 cm, 3 m, 4 ft, 5 in, 11 km, 12 mi) and axes.
  void (*setScale)(float scale, int unitCode, const mat4 *axes);
  void (*setCap)(int on);                        // faces closing circles and closed shapes
  void (*setArcSegments)(int segments);          // per full circle, at least 3
  void (*setSmoothing)(int on);                  // vertex normals for polylines
  void (*setBlockMode)(int mode, const char *name);  // 0..4; the block name of mode 1 ("TOP" for null)
  // Reads the file into the model; 1, or 0 with the reason as the last error (or none).
  int (*readFile)(model *scene, const char *path, cmap *map, int verbose, model **libraries,
                  int libraryCount, progressFunc progress, int steps);
  void (*setCreaseAngle)(float radians);         // largest smoothed angle (negative gives 0)
} ktbEntryTable;

QV_API extern ktbEntryTable ktbFunctionTable;

// A new importer object, or null when it cannot be made.
QV_API QvPlugInTrans *PlugInLoader(int flag, HINSTANCE module);

QV_EXTERN_C_END
