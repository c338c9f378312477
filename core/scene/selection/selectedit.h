// Edits applied to the selection, each once per selected entity or polygon
// (see the walks of selection.h).
#pragma once

#include <cstdint>

#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Flips every selected entity (blocks once per call).
QV_API void modelFlipSelection(model *m);
// Turns the selected entities toward (away: from) the point.
QV_API void modelOrientSelection(model *m, const vec3 *point, int away, int force);
// Polygon properties on every polygon under the selection.
QV_API void modelSelectionSetNoShadow(model *m, int value);
QV_API void modelSelectionClearMark(model *m, int value);
QV_API void modelSelectionSetNoShoot(model *m, int value);
QV_API void modelSelectionSetExcluded(model *m, int value);
QV_API void modelSelectionSetTwoSided(model *m, int value);
QV_API void modelSelectionSetWindow2(model *m, int value);
QV_API void modelSelectionSetLitTexture(model *m, int value);
// Sets the window flag; *allTransmit (also returned) is 1 when every such
// polygon naming an attribute names one that transmits.
QV_API int modelSelectionSetWindow(model *m, int value, int *allTransmit);
// Leaves every polygon entity under the selection with the visited mark.
QV_API void modelMarkSelectionPolygons(model *m);
// Moves every selected entity by v (to v when absolute), in model coordinates.
QV_API void modelMoveSelection(model *m, const vec3 *v, int absolute);
// Gives every selected polygon the texture orientation of the three model points.
QV_API void modelSelectionSetTextureOrientation(model *m, texOrientHash *hash, const vec3 *a,
                                                const vec3 *b, const vec3 *c, uint16_t flags);
QV_API void modelScaleSelection(model *m, const vec3 *s);
// Every selected entity gets the layer as its own.
QV_API void modelSetSelectionLayer(model *m, layer *l);
// Replaces every selected polygon by an instance of the block at its
// centroid (turned so the block's -Z follows the normal with aim); a block
// that holds the polygon is refused for it.
QV_API void modelReplaceSelectionByInstances(model *m, block *b, int aim);
// Drops the per-vertex normals of the selected polygons.
QV_API void modelDropSelectionNormals(model *m);

QV_EXTERN_C_END
