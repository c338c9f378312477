/*
 * Builds the 3x3 frames that orient lights, from a direction or from a polygon's outline, both
 * writing unit axes as columns through setColumns.
 */
#include "rdlightframe.h"

#include "rdvec.h"

namespace rd {

namespace {

void setColumns(Vec3 a, Vec3 b, Vec3 c, float m[9]) {
  const Vec3 columns[3] = {a, b, c};
  for (int j = 0; j < 3; j++) {
    m[j] = columns[j].x;
    m[3 + j] = columns[j].y;
    m[6 + j] = columns[j].z;
  }
}

}  // namespace

// h is perpendicular to d, and testing the larger of x and y keeps it from vanishing for a
// non-zero d. Direction (0, 0, -1) gives the columns (-1, 0, 0), (0, 1, 0) and (0, 0, -1).
void frameFromDirection(const float direction[3], float m[9]) {
  const Vec3 d = vec(direction);
  if (std::fabs(d.y) > std::fabs(d.x)) {
    const Vec3 h = {0, d.z, -d.y};
    setColumns(normalized(cross(h, d)), normalized(h), normalized(d), m);
  } else {
    const Vec3 h = {d.z, 0, -d.x};
    setColumns(normalized(h), normalized(cross(d, h)), normalized(d), m);
  }
}

void frameFromOutline(const float (*points)[3], int count, float m[9]) {
  Vec3 n;
  Vec3 longest;
  float longestLength = -1;
  for (int i = 0; i < count; i++) {
    const Vec3 p = vec(points[i]), q = vec(points[(i + 1) % count]);
    // Newell's normal.
    n.x += (p.y - q.y) * (p.z + q.z);
    n.y += (p.z - q.z) * (p.x + q.x);
    n.z += (p.x - q.x) * (p.y + q.y);
    const Vec3 edge = q - p;
    // The strict comparison keeps the first of equally long edges.
    if (length(edge) > longestLength) {
      longestLength = length(edge);
      longest = edge;
    }
  }
  n = normalized(n);
  // Crossing back with n makes the second axis run along the longest edge.
  const Vec3 first = normalized(cross(longest, n));
  setColumns(first, normalized(cross(n, first)), n, m);
}

}  // namespace rd
