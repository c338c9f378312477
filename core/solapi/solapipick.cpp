// Picking a solution surface through a pixel of the view.
#include "geommat.h"
#include "ray.h"
#include "solapi.h"
#include "surftree.h"

// Inverts the view matrix, casts a ray from the pixel and copies the first hit out. On a miss the
// point's surface becomes null, which solPointIsValid rejects, and the position is the pixel
// transformed back with z forced to 0.
int solPickRay(const mat4 *matrix, float x, float y, int rayMode, surfacePoint *point,
               vec3 *position) {
  if (!matrix) return 0;
  mat4 inverse;
  geomMat4InvertUnchecked(&inverse, matrix);
  ray r;
  rayFromPixel(&r, &inverse, x, y);
  r.frontFacesOnly = static_cast<uint16_t>(rayMode);
  if (!surfTreeFirstHit(&r)) {
    if (position) {
      geomPointTransform(position, x, y, 0.0f, &inverse);
      position->z = 0.0f;
    }
    if (point) point->surface = nullptr;
    return 0;
  }
  if (point) *point = r.hit;
  if (position) *position = r.hit.position;
  return 1;
}

// The result points at one static record that later calls write over, so a caller copies what it
// wants to keep.
surfacePoint *solPickPoint(const mat4 *matrix, float x, float y, int rayMode) {
  static surfacePoint picked;
  return solPickRay(matrix, x, y, rayMode, &picked, nullptr) ? &picked : nullptr;
}
