// Rays: set-up, secondary rays and the ray-casting settings.
#include "ray.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include <locale.h>

#include "attrtable.h"
#include "geommat.h"
#include "geomvec.h"
#include "registry.h"
#include "vecops.h"

namespace {

constexpr double kDefaultCollinearity = 1e-6;

float rayOffset = 0.0005f;
double collinearity = kDefaultCollinearity;

using qvgeom::dot;

// The fields every secondary ray takes from its parent.
void continueFrom(ray *out, const ray *in, const vec3 &direction) {
  // Everything needed from in is read into locals before the first write, because out may be the
  // same record. The hit, target surface and front-faces flag are not written, so a separate out
  // keeps its own.
  vec3 origin = in->hit.position;
  solSurface *left = in->hit.surface;
  float travelled = in->travelled + in->hit.distance;
  uint32_t tag = in->tag;
  // The cast wraps, so a parent at depth 65535 yields 0.
  uint16_t depth = static_cast<uint16_t>(in->depth + 1);
  float spread = in->spread;
  out->origin = origin;
  out->direction = direction;
  out->far = FLT_MAX;
  out->surfaceLeft = left;
  out->reserved = 0;
  out->travelled = travelled;
  out->tag = tag;
  out->depth = depth;
  out->key = 0;
  out->spread = spread;
}

// A camera ray's reach and bookkeeping: unbounded, nothing travelled yet.
void startUnbounded(ray *r) {
  r->far = FLT_MAX;
  r->reserved = 0;
  r->travelled = 0;
  r->tag = 0;
  r->depth = 0;
  r->frontFacesOnly = 0;
  r->key = 0;
  r->spread = 0;
}

// With neither a normal nor a hit surface the result is zero, which makes a reflection carry
// straight on.
vec3 hitNormal(const ray *in, const vec3 *normal) {
  if (normal) return *normal;
  if (in->hit.surface) return in->hit.surface->normal;
  return vec3{0, 0, 0};
}

}  // namespace

void raySetOffset(float offset) { rayOffset = offset < 0 ? 0.0f : offset; }

float rayGetOffset(void) { return rayOffset; }

void occlReadCollinearity(void) {
  // Resetting first means that every early return below leaves the default in force.
  collinearity = kDefaultCollinearity;
  const char *key = "SOFTWARE\\Morvessa\\Helvantrix";
  const char *name = "CollinearityPrecission";
  if (registryValueType(REGISTRY_MACHINE, key, name) != REGISTRY_STRING) return;
  std::string text;
  // The value was read into a 260-byte buffer; a longer one never arrived.
  if (!registryGetString(REGISTRY_MACHINE, key, name, text) || text.size() >= 260) return;
  // Parsing under the C locale keeps "." as the decimal point whatever locale the process runs in.
  locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  if (!c) return;
  double value = std::fabs(strtod_l(text.c_str(), nullptr, c));
  freelocale(c);
  // "-5e-7" gives 5e-7; "1e-3" is too large, and text that is no number parses as 0, so both keep
  // the default.
  if (value > 0 && value < kDefaultCollinearity) collinearity = value;
}

double occlGetCollinearity(void) { return collinearity; }

void rayInit(ray *r, const vec3 *origin, const vec3 *direction, int directionIsUnit,
             solSurface *surfaceLeft) {
  vec3 d = *direction;
  if (!directionIsUnit) geomVec3NormalizeTo(&d, direction);
  r->direction = d;
  // Uses the normalised d, so the shift is a true distance however long the given direction was.
  r->origin = vec3{origin->x + rayOffset * d.x, origin->y + rayOffset * d.y,
                   origin->z + rayOffset * d.z};
  r->far = FLT_MAX;
  r->surfaceLeft = surfaceLeft;
  r->targetSurface = nullptr;
  r->reserved = 0;
  r->travelled = 0;
  r->tag = 0;
  r->key = 0;
  r->spread = 0;
}

// Writes only origin, direction, far and the two surfaces; all other fields keep what the caller
// put there.
int raySegmentInit(ray *r, const vec3 *a, const vec3 *b, solSurface *surfaceA,
                   solSurface *surfaceB) {
  vec3 d{b->x - a->x, b->y - a->y, b->z - a->z};
  float length = std::sqrt(dot(d, d));
  // Coincident points skip the division and leave a zero direction, with far 0 below.
  if (length > 0) d = vec3{d.x / length, d.y / length, d.z / length};
  r->direction = d;
  r->origin = vec3{a->x + rayOffset * d.x, a->y + rayOffset * d.y, a->z + rayOffset * d.z};
  // With the offset at 0.0005, a length of 1 leaves 0.999, while 0.0008 leaves 0.
  r->far = length > 2 * rayOffset ? length - 2 * rayOffset : 0.0f;
  r->surfaceLeft = surfaceA;
  r->targetSurface = surfaceB;
  return r->far > 0;
}

void rayFromPixel(ray *r, const mat4 *matrix, float x, float y) {
  vec3 nearPoint, farPoint;
  geomPointTransform(&nearPoint, x, y, -1.0f, matrix);
  geomPointTransform(&farPoint, x, y, 1.0f, matrix);
  vec3 d{farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
  geomVec3Normalize(&d);
  r->origin = nearPoint;
  r->direction = d;
  r->surfaceLeft = nullptr;
  r->targetSurface = nullptr;
  startUnbounded(r);
}

void rayFromScreenPoint(ray *r, const mat4 *matrix, float x, float y) {
  const float *m = matrix->m;
  // At z = 0 the elements m[8] to m[11] drop out; z = 1 merely adds them, so both points share the
  // x and y terms. Both w and w2 must be nonzero.
  float w = x * m[3] + y * m[7] + m[15];
  float w2 = w + m[11];
  float p[3], q[3];
  for (int c = 0; c < 3; ++c) {
    float v = x * m[c] + y * m[4 + c] + m[12 + c];
    p[c] = v / w;
    q[c] = (v + m[8 + c]) / w2;
  }
  vec3 d{q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  geomVec3Normalize(&d);
  r->origin = vec3{p[0], p[1], p[2]};
  r->direction = d;
  startUnbounded(r);
}

void rayReflect(ray *out, const ray *in, const vec3 *normal) {
  vec3 n = hitNormal(in, normal);
  vec3 d = in->direction;
  // For d (0, 0, -1) and n (0, 0, 1), k is -2 and the result (0, 0, 1). Flipping n flips k too, so
  // either side's normal serves.
  float k = 2 * dot(d, n);
  continueFrom(out, in, vec3{d.x - k * n.x, d.y - k * n.y, d.z - k * n.z});
}

int rayRefract(ray *out, const ray *in, const vec3 *normal) {
  vec3 n = hitNormal(in, normal);
  vec3 d = in->direction;
  const attr *material = in->hit.surface ? in->hit.surface->attr : nullptr;
  float eta = material ? material->refractionIndex : 1.0f;
  if (eta == 1.0f) {
    continueFrom(out, in, d);
    return 1;
  }
  float c = -dot(d, n);
  float ratio = c > 0 ? 1.0f / eta : eta;  // entering through the front, or leaving
  // k is the squared cosine of the bent angle. Leaving with eta 1.5 and c -0.6 gives 1 - 0.64 x
  // 2.25 = -0.44: total internal reflection, returned before out is written.
  float k = (c * c - 1) * ratio * ratio + 1;
  if (k < 0) return 0;
  // Cancels the normal part of ratio x d and puts sqrt(k) in its place, against n when entering
  // and along n when leaving.
  float g = c > 0 ? ratio * c - std::sqrt(k) : std::sqrt(k) + ratio * c;
  vec3 bent{ratio * d.x + g * n.x, ratio * d.y + g * n.y, ratio * d.z + g * n.z};
  geomVec3Normalize(&bent);
  continueFrom(out, in, bent);
  return 1;
}

void rayTransmit(ray *out, const ray *in) { continueFrom(out, in, in->direction); }
