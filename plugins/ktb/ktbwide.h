// Wide 2D polylines: cut into pieces where the width falls to zero, each
// wide piece turned into the outline of its band, cleaned of overlaps,
// chained into loops, made one contour with holes and triangulated.
#pragma once

#include <vector>

#include "geomtypes.h"
#include "ktbpolyline.h"

int ktbPolylineHasWidth(const ktbPolyline *p);
void ktbBuildWidePolyline(ktbPolyline *p, const mat4 *entityMatrix, int blockMode);
int ktbMarkWidthBreaks(ktbPolyline *p);
// Appends the pieces (each a new record the caller releases); their number.
int ktbSplitAtBreaks(ktbPolyline *p, std::vector<ktbPolyline *> &pieces);
void ktbBuildWidePiece(ktbPolyline *p, const mat4 *entityMatrix, int blockMode);

// The outline module: one path, then one contour, at a time.
void ktbWideBegin();
void ktbWideAddPoint(const vec3 *p, float w1, float w2);
void ktbWideAddBulgeArc(float bulge, const vec3 *p1, const vec3 *p2, float w1, float w2);
void ktbWideFinish(int closed);
int ktbWideNextWall(vec3 *a, vec3 *b);
int ktbWideNextFace(int *count, vec3 points[4]);
void ktbWideEnd();
