// Welding: polygons that share vertices (within a distance) get common
// per-vertex normals for smooth shading. One process-wide weld runs at a
// time, from weldBegin to weldEnd; the polygons must stay alive until then.
#pragma once

#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Starts a weld: vertices within `distance` are shared; with 0 < angle < pi
// only faces whose normals differ by less than the angle (radians) are averaged.
QV_API void weldBegin(float distance, float angle);
QV_API void modelWeldBegin(float distance, float angle);
// Adds the polygon's vertices, first giving it per-vertex normals (*p may be replaced).
QV_API void weldPolygon(model *m, polygon **p);
// weldPolygon on a polygon entity's polygon, stored back; nothing for others.
QV_API void modelWeldEntity(model *m, entity *e);
// Writes the averaged normals and ends the weld; with skipSingles, vertices
// of one polygon keep their normals.
QV_API void weldEnd(int skipSingles);
QV_API void modelWeldEnd(int skipSingles);
// Welds the block's polygons (only the selected ones unless the block is
// welded whole or selectedOnly is 0), then the blocks of its instances.
QV_API void blockWeldVertices(model *m, block *b, float tolerance, float angle, int selectedOnly);
// entityDropNormals on each of the block's entities (flag 0 when the block is welded whole).
QV_API void blockWeldEntities(model *m, block *b, int flag);
// Welds the selected top-level polygons together, then the blocks of the
// selected instances (only their selected contents when partly selected).
QV_API void modelWeldSelection(model *m, float distance, float angle);

QV_EXTERN_C_END
