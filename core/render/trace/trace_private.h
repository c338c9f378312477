// What the image rows and the ray file share.
#pragma once

#include "solmesh.h"

// Moves the ray file to the row; rows never go back (a backward seek is
// reported and moves one row on).
void traceRayFileSeekRow(int row);
// The ray of a sample at offset (dx, dy) inside pixel (column, row),
// blended from the file's rays of the pixel and its neighbours.
void traceRayFromFile(int column, int row, float dx, float dy, ray *r);
