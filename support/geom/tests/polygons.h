// Contours for the triangulation tests, and what a triangulation hands back.
#pragma once

#include <vector>

#include "geomcontour.h"
#include "geomtriangulate.h"

struct Point2 {
  double x, y;
};

// A closed contour of the points placed by `place` (xy plane by default), ids
// from firstId on.
struct Placement {
  // Axis receiving x and y (0..2) and their signs; the third axis gets `offset`.
  int xAxis = 0, yAxis = 1;
  float xSign = 1, ySign = 1, offset = 0;
  vec3 operator()(const Point2 &p) const {
    float c[3] = {offset, offset, offset};
    c[xAxis] = xSign * float(p.x);
    c[yAxis] = ySign * float(p.y);
    return {c[0], c[1], c[2]};
  }
};

inline contour *closedContour(const std::vector<Point2> &points, int firstId,
                              const Placement &place = {}) {
  contour *c = geomContourCreate();
  geomContourReset(c, 1);
  int id = firstId;
  for (const Point2 &p : points) {
    vec3 v = place(p);
    geomContourAddVertexId(c, &v, id++);
  }
  geomContourClose(c);
  return c;
}

// An outer loop with holes; ids number the outer points from 0, then each
// hole's points on from 1000 x (hole index + 1).
inline contour *contourWithHoles(const std::vector<Point2> &outer,
                                 const std::vector<std::vector<Point2>> &holes,
                                 const Placement &place = {}) {
  contour *c = closedContour(outer, 0, place);
  for (std::size_t i = 0; i < holes.size(); ++i)
    geomContourAddHole(c, closedContour(holes[i], 1000 * int(i + 1), place));
  return c;
}

struct Face {
  int count;
  float points[4][3];
  int ids[4];
};

inline std::vector<Face> facesOf(triangulation *t) {
  std::vector<Face> faces;
  triFaceIter *it = geomTriFaceIterBegin(t);
  Face f;
  while (geomTriFaceNextIds(it, &f.count, f.points, f.ids)) faces.push_back(f);
  geomTriFaceIterEnd(it);
  return faces;
}
