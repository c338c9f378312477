// The view record's initialisation and setters.
#include "view.h"

#include <cmath>

#include "geompi.h"

namespace {

using qvgeom::kPi;
// Serves two tests: the smallest distance viewSetDistance will store, and the smallest horizontal
// gap between eye and target that viewSetEyeTarget accepts.
constexpr float kMinEyeSpan = 0.001f;

// Near / far clip ratio of perspective views, shared by every view.
float nearRatio = 0.1f;

// Into [0, 360); a value a rounding step below 0 would land on 360 itself.
float wrapTurn(float degrees) {
  // The floor counts whole turns, negative ones too: -30 gives -1, so a full turn is added and the
  // result is 330.
  float wrapped = degrees - std::floor(degrees / 360.0f) * 360.0f;
  return wrapped >= 360.0f ? wrapped - 360.0f : wrapped;
}

// Into [-180, 180).
float wrapHalfTurn(float degrees) {
  // Shifting by 180 before the floor moves the seam to the far side: 190 becomes -170, and 180
  // itself becomes -180.
  float wrapped = degrees - std::floor((degrees + 180.0f) / 360.0f) * 360.0f;
  return wrapped >= 180.0f ? wrapped - 360.0f : wrapped;
}

void scaleWindow(view *v, float s) {
  for (float &w : v->window) w *= s;
}

// Perspective clip planes follow the distance; the window keeps the field of view.
void updateClip(view *v) {
  float n = nearRatio * v->farClip;
  // Window edges lie on the near plane, so their ratio to the near distance must hold. A near
  // distance of 0 has no such ratio, and the window is then left as it is.
  if (v->nearClip != 0.0f) scaleWindow(v, n / v->nearClip);
  v->nearClip = n;
  v->farClip = v->distance + v->size;
}

}  // namespace

int viewInit(view *v, uint16_t projection, float size) {
  if (!v) return 0;
  *v = view{};
  v->aspect = 1.0f;
  v->zoom = 1.0f;
  v->rotateSpeed = 1.0f;
  v->moveSpeed = 1.5f;
  v->size = size;
  v->initFlag = 1;
  v->windowLocked = 0;
  v->button1Mode = 1;
  v->button2Mode = 5;
  v->navAxes = 3;
  v->center = vec3{0, 0, 0};
  v->azimuth = 0.0f;
  v->inclination = 90.0f;
  v->twist = 0.0f;
  v->projection = projection;
  // Every code but 0 makes a parallel view. The kind, not the projection code, decides which union
  // members are live, and no setter here changes it.
  v->kind = projection == VIEW_PERSPECTIVE ? VIEW_KIND_PERSPECTIVE : VIEW_KIND_PARALLEL;
  float half = size / 2.0f;
  if (v->kind == VIEW_KIND_PERSPECTIVE) {
    v->pan = vec3{0, 0, 0};
    v->distance = 2.0f * size;
    // The ratio is shared, so this also replaces a value set earlier through viewSetNearRatio;
    // other views keep their planes until their next updateClip.
    nearRatio = 0.1f;
    v->farClip = 2.0f * v->distance;
    v->nearClip = nearRatio * v->farClip;
    v->window[VIEW_XMIN] = -half;
    v->window[VIEW_XMAX] = half;
    v->window[VIEW_YMIN] = -half / v->aspect;
    v->window[VIEW_YMAX] = half / v->aspect;
    // Must come after the window and the starting zoom of 1 are set, because viewSetZoom scales
    // what is already there: with size 2, edges of ±1 become about ±0.577.
    viewSetZoom(v, static_cast<float>(1.0 / std::tan(30.0 * kPi / 180.0)), 0);
  } else {
    v->foreshortening = 0.0f;
    v->intersectionAngle = 0.0f;
    v->nearClip = -half;
    v->farClip = half;
    v->window[VIEW_XMIN] = v->window[VIEW_YMIN] = -half;
    v->window[VIEW_XMAX] = v->window[VIEW_YMAX] = half;
  }
  return 1;
}

int viewSetAzimuth(view *v, float degrees, int relative) {
  if (!v) return 0;
  v->azimuth = wrapTurn(relative ? v->azimuth + degrees : degrees);
  return 1;
}

int viewSetInclination(view *v, float degrees, int relative) {
  if (!v) return 0;
  v->inclination = wrapHalfTurn(relative ? v->inclination + degrees : degrees);
  return 1;
}

int viewSetTwist(view *v, float degrees, int relative) {
  if (!v) return 0;
  v->twist = wrapTurn(relative ? v->twist + degrees : degrees);
  return 1;
}

float viewGetTwist(const view *v) { return v ? v->twist : 0.0f; }

int viewSetSize(view *v, float size, int relative) {
  if (!v) return 0;
  // Only stored here; the far plane of a perspective view picks it up at the next updateClip.
  v->size = relative ? v->size + size : size;
  return 1;
}

int viewSetCenter(view *v, float x, float y, float z, int relative) {
  if (!v) return 0;
  if (relative) {
    v->center.x += x;
    v->center.y += y;
    v->center.z += z;
    return 1;
  }
  // The offsets have to be taken before the center is overwritten. Moving center x from 2 to 5
  // lowers pan x by 3.
  float dx = x - v->center.x, dy = y - v->center.y;
  v->center = vec3{x, y, z};
  // A parallel view keeps its intersection angle, which shares pan x.
  if (v->kind == VIEW_KIND_PERSPECTIVE) {
    v->pan.x -= dx;
    v->pan.y -= dy;
  }
  return 1;
}

int viewSetZoom(view *v, float zoom, int relative) {
  // Written as a negated comparison so that NaN is refused too.
  if (!v || !(zoom > 0.0f)) return 0;
  float s;
  if (relative) {
    s = 1.0f / zoom;
    v->zoom *= zoom;
  } else {
    // Old over new, so a larger zoom narrows the window: going from 1 to 2 turns ±1 into ±0.5. The
    // relative branch gets the same quotient as 1 / zoom.
    s = v->zoom / zoom;
    v->zoom = zoom;
  }
  scaleWindow(v, s);
  return 1;
}

int viewSetAspect(view *v, float aspect, int relative) {
  if (!v) return 0;
  float next = relative ? v->aspect + aspect : aspect;
  // A zero or negative aspect would put inf or a flipped window into the camera.
  if (!(next > 0.0f) || !std::isfinite(next)) return 0;
  // Needs the old aspect, so it precedes the assignment. The width stays: going from aspect 1 to 2
  // halves the height about its centre.
  float s = v->aspect / next;
  v->aspect = next;
  float c = (v->window[VIEW_YMIN] + v->window[VIEW_YMAX]) / 2.0f;
  float half = s * (v->window[VIEW_YMAX] - v->window[VIEW_YMIN]) / 2.0f;
  v->window[VIEW_YMIN] = c - half;
  v->window[VIEW_YMAX] = c + half;
  return 1;
}

int viewSetProjection(view *v, uint16_t projection) {
  if (!v) return 0;
  // A perspective view ignores the code yet still returns 1, so the result does not tell whether
  // it was taken.
  if (v->kind != VIEW_KIND_PERSPECTIVE) v->projection = projection;
  return 1;
}

int viewSetDistance(view *v, float distance, int relative) {
  // The distance shares storage with the foreshortening of a parallel view, which a write here
  // would overwrite.
  if (!v || v->kind != VIEW_KIND_PERSPECTIVE) return 0;
  float next = relative ? v->distance + distance : distance;
  // Too close to the center: the move goes into the eye offset instead.
  if (next < kMinEyeSpan) v->pan.z = relative ? v->pan.z - distance : distance;
  else v->distance = next;
  updateClip(v);
  return 1;
}

int viewSetIntersectionAngle(view *v, float degrees, int relative) {
  // The angle occupies the same storage as pan x, so a perspective view must be turned away.
  if (!v || v->kind == VIEW_KIND_PERSPECTIVE) return 0;
  v->intersectionAngle = wrapTurn(relative ? v->intersectionAngle + degrees : degrees);
  return 1;
}

int viewSetForeshortening(view *v, float ratio, int relative) {
  if (!v || v->kind == VIEW_KIND_PERSPECTIVE) return 0;
  float next = relative ? v->foreshortening + ratio : ratio;
  v->foreshortening = next < 0.0f ? 0.0f : next;
  return 1;
}

void viewSetClip(view *v, float nearClip, float farClip) {
  if (!v) return;
  if (v->kind == VIEW_KIND_PERSPECTIVE && v->nearClip != 0.0f)
    scaleWindow(v, nearClip / v->nearClip);
  v->nearClip = nearClip;
  v->farClip = farClip;
}

void viewSetNearRatio(view *v, float percent) {
  // The shared ratio changes even when the view is null or parallel; 0.5 percent is raised to 1
  // and stored as 0.01.
  nearRatio = (percent < 1.0f ? 1.0f : percent) * 0.01f;
  if (v && v->kind == VIEW_KIND_PERSPECTIVE) updateClip(v);
}

float viewGetNearRatio(void) { return nearRatio * 100.0f; }

int viewPanWindow(view *v, float x, float y, int relative) {
  if (!v) return 0;
  float dx, dy;
  if (relative) {
    dx = -x;
    dy = -y;
  } else {
    // Distance from the present centre, so the window keeps its extent: 0..4 centred on 5 becomes
    // 3..7.
    dx = x - (v->window[VIEW_XMIN] + v->window[VIEW_XMAX]) / 2.0f;
    dy = y - (v->window[VIEW_YMIN] + v->window[VIEW_YMAX]) / 2.0f;
  }
  v->window[VIEW_XMIN] += dx;
  v->window[VIEW_XMAX] += dx;
  v->window[VIEW_YMIN] += dy;
  v->window[VIEW_YMAX] += dy;
  return 1;
}

int viewSetEyeTarget(view *v, const vec3 *eye, const vec3 *target) {
  if (!v || !eye || !target) return 0;
  double dx = double(target->x) - eye->x;
  double dy = double(target->y) - eye->y;
  double dz = double(target->z) - eye->z;
  double h = std::sqrt(dx * dx + dy * dy);
  // Without a horizontal component the azimuth is undefined. Leaving before the first write keeps
  // the view intact.
  if (h < kMinEyeSpan) return 0;
  v->center = *target;
  // In a parallel view these words hold the oblique settings; written all the same.
  v->pan = vec3{0, 0, 0};
  v->distance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
  // A level sight line has dz 0 and gives 90; a target as far below the eye as it is away
  // horizontally gives 45.
  double inclination = std::atan2(h, -dz) * 180.0 / kPi;
  // The negated angle makes azimuth grow from +y towards -x: a target along -x gives 90, one along
  // +x gives -90, then 270.
  double azimuth = -std::atan2(dx, dy) * 180.0 / kPi;
  if (std::isnan(inclination)) inclination = 0.0;
  if (std::isnan(azimuth)) azimuth = 0.0;
  while (azimuth < 0.0) azimuth += 360.0;
  v->inclination = static_cast<float>(inclination);
  // A tiny negative angle rounds to 360 in single precision; -0 becomes 0.
  v->azimuth = wrapTurn(static_cast<float>(azimuth)) + 0.0f;
  return 1;
}

void viewLookAt(view *v, const vec3 *eye, const vec3 *target) {
  if (!viewSetEyeTarget(v, eye, target)) return;
  // The zoom is 1 / tan of the half angle, so near 0.4 and zoom 2 give edges of ±0.2. Rebuilding
  // the window around 0 drops any earlier panning.
  float h = v->nearClip / v->zoom;
  v->window[VIEW_XMIN] = -h;
  v->window[VIEW_XMAX] = h;
  v->window[VIEW_YMIN] = -h / v->aspect;
  v->window[VIEW_YMAX] = h / v->aspect;
}

float viewFieldOfView(const view *v) {
  if (!v) return 0.0f;
  // Measured from the window, not the zoom, so aspect changes count: a height of 0.8 at near 0.4
  // gives about 0.785. With atan2, a near distance of 0 needs no division.
  return std::atan2((v->window[VIEW_YMAX] - v->window[VIEW_YMIN]) / 2.0f, v->nearClip);
}
