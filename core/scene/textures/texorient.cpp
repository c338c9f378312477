// Orientation frames, texture coordinates, wrap modes and footprints.
#include "texorient.h"

#include <cmath>

#include "geompi.h"
#include "vecops.h"

using qvgeom::add;
using qvgeom::cross;
using qvgeom::dot;
using qvgeom::length;
using qvgeom::scale;
using qvgeom::sub;

namespace {

using qvgeom::kPiF;
constexpr float kTwoPi = 2.0f * kPiF;
// Keeps the footprint finite at the centre of a sphere or on a cylinder's axis.
constexpr float kNearCentre = 0.0001f;

int kindOf(uint16_t flags) { return flags & TEXORIENT_KIND_MASK; }

bool finite(const vec3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// v / |v|; false for a zero or non-finite vector.
bool normalised(const vec3 &v, vec3 *out) {
  float n = length(v);
  // Written as a negated comparison so that NaN fails too. On failure the output is left alone,
  // which normalisedOrZero relies on to return its zero vector.
  if (!(n > 0.0f) || !std::isfinite(n)) return false;
  *out = scale(v, 1.0f / n);
  return true;
}

vec3 normalisedOrZero(const vec3 &v) {
  vec3 out{0, 0, 0};
  normalised(v, &out);
  return out;
}

// Rounding can push the dot product of unit vectors slightly past 1, where acos gives NaN. A NaN
// argument passes through unchanged, so an unusable frame still ends as "no texture".
float clampUnit(float x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }

// The angle around the axis: 0 towards b, a quarter turn towards c.
float turnOf(const vec3 &radial, const textureOrientation *r) {
  // acos covers only half a turn, so the sign towards c picks the half: pointing away from c, 0.25
  // becomes 0.75. Exactly along b the result is 1, which a repeating wrap turns into 0.
  float turn = std::acos(clampUnit(dot(radial, r->b))) / kTwoPi;
  return dot(radial, r->c) > 0.0f ? turn : 1.0f - turn;
}

// Builds a and b so that a gives 1 along the first edge and 0 along the second, and b the reverse;
// this also works for edges that aren't perpendicular. With edges (2, 0, 0) and (0, 1, 0), a is
// (0.5, 0, 0), so u reaches 1 at x = 2. Points on one line make a divisor 0 and are refused.
bool planarFrame(const vec3 &o, const vec3 &p, const vec3 &q, textureOrientation *r) {
  vec3 edgeA = sub(p, o), edgeB = sub(q, o);
  vec3 n = cross(edgeA, edgeB);
  vec3 nB = cross(n, edgeB), nA = cross(n, edgeA);
  float da = dot(nB, edgeA), db = dot(nA, edgeB);
  if (da == 0.0f || db == 0.0f) return false;
  r->a = scale(nB, 1.0f / da);
  r->b = scale(nA, 1.0f / db);
  r->origin = o;
  // The larger change of u or v per unit of length, by which texOrientFootprint multiplies a size.
  r->gradient = std::fmax(length(r->a), length(r->b));
  r->lengthA = length(edgeA);
  r->lengthB = length(edgeB);
  return finite(r->a) && finite(r->b) && std::isfinite(r->gradient);
}

// The axis is that of the stored points, whatever o and p are.
bool cylindricalFrame(const vec3 &o, const vec3 &q, textureOrientation *r) {
  // v0 and v1 must be set in the record before the frame is built. Equal points give no axis and
  // fail.
  vec3 axis = sub(r->v1, r->v0), along;
  if (!normalised(axis, &along)) return false;
  vec3 edgeB = sub(q, o);
  // Removes the part of the edge that runs along the axis, leaving the direction where the turn
  // starts. If q lies on the axis through o nothing is left, and the frame fails.
  if (!normalised(sub(edgeB, scale(along, dot(edgeB, along))), &r->b)) return false;
  float axisLength = length(axis);
  r->lengthB = axisLength;
  // Not of unit length, which is enough because turnOf uses only the sign of its product with c.
  r->c = cross(axis, r->b);
  r->origin = o;
  // Dividing by the squared length makes the height run from 0 at the origin to 1 one axis length
  // further. For an axis of length 2, a has length 0.5, and 2 x 0.5 = 1.
  r->a = scale(axis, 1.0f / (axisLength * axisLength));
  r->gradient = 1.0f / axisLength;
  return finite(r->a) && finite(r->c) && std::isfinite(r->gradient);
}

bool sphericalFrame(const vec3 &o, const vec3 &p, const vec3 &q, textureOrientation *r) {
  vec3 along;
  if (!normalised(sub(r->v1, r->v0), &along)) return false;
  vec3 edgeB = sub(q, o);
  if (!normalised(sub(edgeB, scale(along, dot(edgeB, along))), &r->b)) return false;
  // The pole comes from the points passed in, while b was made perpendicular to the stored axis.
  // The two can therefore be parallel, which the length check on c below rejects.
  if (!normalised(sub(p, o), &r->a)) return false;
  r->c = cross(r->a, r->b);
  r->origin = o;
  return finite(r->c) && length(r->c) > 0.0f;
}

void sphericalCoords(const vec3 &point, vec2 *uv, const textureOrientation *r) {
  vec3 d = normalisedOrZero(sub(point, r->origin));
  float h = dot(d, r->a);
  // Gives 1 at the pole a points to, 0 at the opposite one and 0.5 on the equator. The centre
  // itself has a zero direction and also gets 0.5.
  uv->y = 1.0f - std::acos(clampUnit(h)) / kPiF;
  uv->x = turnOf(normalisedOrZero(sub(d, scale(r->a, h))), r);
}

}  // namespace

int texOrientFrameFromPoints(const vec3 *o, const vec3 *p, const vec3 *q,
                             textureOrientation *record) {
  bool usable;
  switch (kindOf(record->flags)) {
    case TEXORIENT_PER_VERTEX:
      // No frame is needed here, so the record stays as it is.
      return 1;
    case TEXORIENT_CYLINDRICAL:
      usable = cylindricalFrame(*o, *q, record);
      break;
    case TEXORIENT_SPHERICAL:
    case TEXORIENT_ENVIRONMENT:
      usable = sphericalFrame(*o, *p, *q, record);
      break;
    default:
      usable = planarFrame(*o, *p, *q, record);
      break;
  }
  if (!usable) {
    // A frame that spans nothing maps every point to "no texture".
    const float nan = std::nanf("");
    // Overwrites whatever a failed builder had already stored. The NaNs carry through to u or v,
    // where the finite check in texOrientCoords returns 0.
    record->a = record->b = record->c = record->origin = vec3{nan, nan, nan};
    record->gradient = nan;
  }
  return usable;
}

// Null outputs are skipped, and a null record leaves all of them untouched.
void texOrientGet(const textureOrientation *record, uint16_t *flags, vec3 *v0, vec3 *v1, vec3 *v2) {
  if (!record) return;
  if (flags) *flags = record->flags;
  if (v0) *v0 = record->v0;
  if (v1) *v1 = record->v1;
  if (v2) *v2 = record->v2;
}

int texOrientCoords(const vec3 *point, vec2 *uv, const textureOrientation *record, const vec3 *eye,
                    const vec3 *normal, const vec2 *tileSize) {
  const textureOrientation *r = record;
  vec3 d = sub(*point, r->origin);
  switch (kindOf(r->flags)) {
    case TEXORIENT_PER_VERTEX:
      // u and v keep the values the caller put in; only the finite check at the end applies.
      break;
    case TEXORIENT_CYLINDRICAL: {
      float h = dot(d, r->a);
      // h is a fraction of the axis, so multiplying by its length gives a distance that can be
      // counted in tiles. The turn u is not affected by the tile size.
      uv->y = tileSize ? h * r->lengthB / tileSize->y : h;
      // Since a is not of unit length, the part of d along the axis is a times h over a's squared
      // length.
      vec3 radial = normalisedOrZero(sub(d, scale(r->a, h / dot(r->a, r->a))));
      uv->x = turnOf(radial, r);
      break;
    }
    case TEXORIENT_SPHERICAL:
      sphericalCoords(*point, uv, r);
      break;
    case TEXORIENT_ENVIRONMENT: {
      if (!eye || !normal) return 0;
      vec3 view = sub(*point, *eye);
      // Mirrors the view direction at the surface, which is correct only for a unit normal. The
      // point looked up lies 1000 view lengths away, so its direction from the origin depends
      // almost entirely on the reflection.
      vec3 reflected = sub(view, scale(*normal, 2.0f * dot(view, *normal)));
      sphericalCoords(add(*point, scale(reflected, 1000.0f)), uv, r);
      break;
    }
    default:
      uv->x = dot(d, r->a);
      uv->y = dot(d, r->b);
      // Turns edge fractions into distances and then into tiles: u = 1.5 on an edge of length 1
      // with tiles of 2 becomes 0.75. A tile side of 0 gives an infinity or NaN, which the final
      // check refuses.
      if (tileSize) {
        uv->x *= r->lengthA / tileSize->x;
        uv->y *= r->lengthB / tileSize->y;
      }
      break;
  }
  return std::isfinite(uv->x) && std::isfinite(uv->y);
}

int texOrientMapPoint(const vec3 *point, vec2 *uv, const textureOrientation *record,
                      const vec2 *tileSize) {
  // Environment mapping needs an eye and a normal, which this call can't supply.
  if (kindOf(record->flags) == TEXORIENT_ENVIRONMENT) return 0;
  if (!texOrientCoords(point, uv, record, nullptr, nullptr, tileSize)) return 0;
  // If u is refused, v is not wrapped at all, so uv should be used only when the result is 1.
  return texOrientWrap(&uv->x, (record->flags >> TEXORIENT_U_WRAP_SHIFT) & 3) &&
         texOrientWrap(&uv->y, (record->flags >> TEXORIENT_V_WRAP_SHIFT) & 3);
}

int texOrientWrap(float *coordinate, int mode) {
  float x = *coordinate;
  switch (mode) {
    case TEXORIENT_MIRROR: {
      // Even cells run forwards and odd ones backwards: 1.25 has floor 1 and gives 1 - 0.25 =
      // 0.75, and -0.25 has floor -1 and gives 1 - 0.75 = 0.25.
      float f = std::floor(x);
      *coordinate = std::fmod(f, 2.0f) == 0.0f ? x - f : 1.0f - (x - f);
      return 1;
    }
    case TEXORIENT_CLAMP:
      // Clamping never changes the coordinate; it only reports whether it lies within 0 to 1, both
      // ends included.
      return x >= 0.0f && x <= 1.0f;
    // Repeats in both directions: -0.25 becomes 0.75, and exactly 1 becomes 0.
    default:
      *coordinate = x - std::floor(x);
      return 1;
  }
}

float texOrientFootprint(const textureOrientation *record, float size, const vec3 *point) {
  if (!record) return 0.0f;
  switch (kindOf(record->flags)) {
    case TEXORIENT_SPHERICAL: {
      vec3 d = sub(*point, record->origin);
      // A size covers a smaller angle the further it is from the centre. At the centre itself the
      // added constant limits the result to about 100 times the size.
      return size / std::sqrt(dot(d, d) + kNearCentre);
    }
    case TEXORIENT_PER_VERTEX:
    case TEXORIENT_ENVIRONMENT:
      return size;
    case TEXORIENT_CYLINDRICAL: {
      vec3 d = sub(*point, record->origin);
      vec3 radial = sub(d, scale(record->a, dot(d, record->a) / dot(record->a, record->a)));
      // Takes the larger of the extent around the axis, which grows near it, and the extent along
      // it, which is the same everywhere.
      return std::fmax(size / std::sqrt(dot(radial, radial) + kNearCentre), size * record->gradient);
    }
    default:
      return size * record->gradient;
  }
}

int texOrientDominantAxis(const vec3 *normal) {
  float ax = std::fabs(normal->x), ay = std::fabs(normal->y), az = std::fabs(normal->z);
  int axis;
  // Ties go to the later axis: (1, 1, 0) gives 2 and (1, 1, 1) gives 3. The result is 1 to 3 for x
  // to z, negative when that component is below 0, so (0, -1, 0) gives -2.
  if (ax <= ay)
    axis = ay > az ? 2 : 3;
  else
    axis = ax > az ? 1 : 3;
  float component = axis == 1 ? normal->x : (axis == 2 ? normal->y : normal->z);
  return component < 0.0f ? -axis : axis;
}
