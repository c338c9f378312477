// The sample models, built through the model API into a model that
// modelInit set up. Both refer to the files of samplefiles.h by their bare
// names ("downlight.ies", "floor.rgb"), which must be in the working folder
// while the model is built: the downlight's distribution is read from its file.
#pragma once

#include "scenetypes.h"

// Names of the files a sample model refers to.
extern const char *const kDownlightFile;
extern const char *const kFloorTexture;

// The furnished room, 5 x 4 x 2.7 m: painted walls, ceiling, a textured
// floor, a glazed window, a table with a table lamp, a cabinet, a ceiling
// downlight and four pendants. About 480 polygons. 1; 0 after messageSetLastError.
int buildSampleRoom(model *m);
// A floor of closed offices, 6 x 4 x 3 m each with two downlights, desks
// and a cabinet, placed as instances of one block; the walls are cut
// finely enough that the meshed model has about `patches` patches. 1; 0
// after messageSetLastError.
int buildLargeModel(model *m, int patches);
// A hall, 32 x 32 x 4 m, as drawings are often imported: its floor, its
// ceiling and each wall one polygon; 64 pendants in an 8 x 8 grid and 16
// tables. 1; 0 after messageSetLastError.
int buildHall(model *m);
