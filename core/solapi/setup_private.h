// The set-up's working records and steps, shared by its source files.
#pragma once

#include <cstdint>
#include <vector>

#include "geomtypes.h"
#include "pool.h"
#include "scenetypes.h"

namespace setup {

// Working-polygon flags beyond the model polygon's own.
enum : uint16_t {
  WORK_FLAGS_KEPT = 0xff9c,  // the model polygon's flags the working polygon keeps
  WORK_TRIANGLE = 0x0004,
  WORK_NORMALS = 0x0008,
  WORK_UVS = 0x0010,
  WORK_ORIENTED = 0x0800,    // has a texture orientation
  WORK_TWO_SIDED = 0x1000,
  WORK_SURFACE_FLAGS = 0xf780,  // what the builder's first mesh surface takes
};

// One world-space polygon.
struct meshInitPolygon {
  vec3 positions[4];     // a triangle uses three
  vec3 normals[4];       // unit; valid with WORK_NORMALS
  vec3 texCoords[4];     // valid with WORK_UVS
  vec3 normal;           // plane: normal . p + d = 0
  float d;
  float area;
  float subdivision;
  struct layer *layer;
  struct attr *attr;
  uint16_t flags;
  uint16_t orientKind;   // the texture orientation's flags word
  vec3 orientPoints[3];  // world space
  meshInitPolygon *next;
};

// A node of the plane-group tree.
struct meshInitPlaneGroup {
  uint16_t flags;                 // WORK_ORIENTED when a member has it
  meshInitPolygon *reference;     // the first polygon put into the group
  meshInitPolygon *members;       // chained through next, newest first
  meshInitPlaneGroup *left, *right;
};

// The state of the one set-up in progress.
struct SetupState {
  float distanceTolerance;
  progressFunc progress;
  int total, interval, lastReported, running;
  model *source;
  pool polygons;  // meshInitPolygon, 256 per block
  pool groups;    // meshInitPlaneGroup, 256 per block
};

extern SetupState state;

inline int vertexCount(const meshInitPolygon *p) { return (p->flags & WORK_TRIANGLE) ? 3 : 4; }

// Reverses the corner order (corners 1 and 3, or 1 and 2) with the normals
// and texture coordinates.
void reverseCorners(meshInitPolygon *p);
// Plane and area from the corners.
void computePlane(meshInitPolygon *p);

// Every polygon of the model's visible layers in world space, in walk order
// (lights of the lamp sockets made on the way); null when there is none.
meshInitPolygon *collectPolygons(model *m);
// Splits the quadrilaterals that are not planar within the tolerance; the new list.
meshInitPolygon *splitWarped(meshInitPolygon *list, float tolerance);
// Counts the polygons and reports 0.0.
void progressBegin(meshInitPolygon *list, progressFunc progress, int steps);
// Advances the running count by one and reports when it moved far enough.
void progressTick();
// Groups the polygons of one attr bucket by class, mapping and plane and
// appends the plane groups in meshing order. A polygon for which no group
// can be had is left out.
void groupBucket(meshInitPolygon *bucket, std::vector<meshInitPlaneGroup *> &groups);
// Frees the buffer groupBucket keeps between buckets.
void groupBucketsEnd();
// Meshes the plane groups on the set-up's threads and emits them into the
// solution in their order, ticking the progress once per polygon. Throws
// std::bad_alloc when memory runs out.
void meshGroups(const std::vector<meshInitPlaneGroup *> &groups, float minArea);

}  // namespace setup
