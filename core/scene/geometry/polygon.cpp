/*
 * Creates, edits and ray-tests polygon records whose arrays share one pool element with the
 * header. Three flag bits fix the layout, and with it the pool and the array offsets, so changing
 * the layout copies the record into another pool and frees the old one. A polygon built corner by
 * corner goes through polygonAlloc, polygonSetVertex and polygonFinish, which derives the plane
 * and the dominant axis that polygonIntersectRay reads. polygonAlloc also remembers its model,
 * because polygonFinish may need that model's pools.
 */
#include "polygon.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "entity.h"
#include "geommat.h"
#include "geomtri.h"
#include "geomvec.h"
#include "modelrecord.h"

namespace {

struct Layout {
  unsigned size;
  unsigned normals;  // offset of the normal array, 0 when absent
  unsigned uvs;      // offset of the coordinate array, 0 when absent
  int count;
};

// Filled from the flag bits: vertices, then normals, then coordinates.
const Layout *layouts() {
  static Layout table[POLYGON_LAYOUTS];
  static bool filled = false;
  if (!filled) {
    for (int i = 0; i < POLYGON_LAYOUTS; ++i) {
      // The index is the layout bits moved down by two, as polygonLayoutOf returns it. Index 5
      // gives flags 0x14, a triangle with coordinates only: after a 24-byte header and 36 bytes of
      // corners they start at 60, and the size is 96.
      uint16_t flags = static_cast<uint16_t>(i << 2);
      Layout &l = table[i];
      l.count = (flags & POLYGON_TRIANGLE) ? 3 : 4;
      unsigned array = static_cast<unsigned>(l.count * sizeof(vec3));
      unsigned offset = static_cast<unsigned>(sizeof(polygon)) + array;
      l.normals = (flags & POLYGON_NORMALS) ? offset : 0;
      if (flags & POLYGON_NORMALS) offset += array;
      l.uvs = (flags & POLYGON_UVS) ? offset : 0;
      if (flags & POLYGON_UVS) offset += array;
      l.size = offset;
    }
    filled = true;
  }
  return table;
}

const Layout &layoutOf(const polygon *p) { return layouts()[polygonLayoutOf(p->flags)]; }

// The model whose pools receive a record re-laid by polygonFinish.
model *lastModel = nullptr;

vec3 planeNormal(const polygon *p) { return {p->plane[0], p->plane[1], p->plane[2]}; }

void recomputePlane(polygon *p) {
  vec3 n;
  polygonComputePlane(polygonVertexCount(p), polygonVertices(p), &n, &p->plane[3]);
  p->plane[0] = n.x;
  p->plane[1] = n.y;
  p->plane[2] = n.z;
}

void exchange(vec3 &a, vec3 &b) {
  vec3 t = a;
  a = b;
  b = t;
}

// Replaces *p by a copy in the layout of newFlags, moving its texture orientation.
void relay(model *m, polygon **p, uint16_t newFlags) {
  // The model's polygon count stays right because neither the copy nor the direct poolFree touches
  // it. Without memory *p keeps the old record.
  polygon *old = *p;
  polygon *copy = polygonCopyLayout(m, old, newFlags);
  if (!copy) return;
  // The orientation is filed under the record, so it moves before the old element is freed; if the
  // move fails, the copy loses its mark rather than claim an entry it lacks.
  if ((copy->flags & POLYGON_TEXTURE_MAPPED) && !texOrientHashMove(&m->orientations, old, copy))
    copy->flags &= ~POLYGON_TEXTURE_MAPPED;
  poolFree(&m->polygonPools[polygonLayoutOf(old->flags)], old);
  *p = copy;
}

}  // namespace

void polygonTexOrientShape(polygon *p, texOrientShape *shape) {
  shape->normal = planeNormal(p);
  shape->points = polygonVertices(p);
  shape->pointCount = polygonVertexCount(p);
  shape->perVertex = (p->flags & POLYGON_UVS) ? 1 : 0;
}

unsigned polygonLayoutSize(int layout) { return layouts()[layout & 7].size; }
int polygonLayoutOf(uint16_t flags) { return (flags & POLYGON_LAYOUT) >> 2; }

polygon *polygonAlloc(model *m, int vertexCount, int normals, int uvs) {
  uint16_t flags = 0;
  if (vertexCount <= 3) flags |= POLYGON_TRIANGLE;
  if (normals) flags |= POLYGON_NORMALS;
  if (uvs) flags |= POLYGON_UVS;
  int layout = polygonLayoutOf(flags);
  auto *p = static_cast<polygon *>(poolAlloc(&m->polygonPools[layout]));
  if (!p) return nullptr;
  std::memset(p, 0, layouts()[layout].size);
  p->flags = flags;
  p->subdivision = 1.0f;
  ++m->polygonCount;
  lastModel = m;
  return p;
}

int polygonVertexCount(const polygon *p) { return (p->flags & POLYGON_TRIANGLE) ? 3 : 4; }

vec3 *polygonVertices(polygon *p) {
  return reinterpret_cast<vec3 *>(reinterpret_cast<char *>(p) + sizeof(polygon));
}
// Without the normals bit the offset is 0 and this returns the header's own address, so callers
// test the flag first; polygonUVs works the same way.
vec3 *polygonNormals(polygon *p) {
  return reinterpret_cast<vec3 *>(reinterpret_cast<char *>(p) + layoutOf(p).normals);
}
float *polygonUVs(polygon *p) {
  return reinterpret_cast<float *>(reinterpret_cast<char *>(p) + layoutOf(p).uvs);
}

void polygonSetVertex(polygon *p, int i, const vec3 *position, const vec3 *normal,
                      const float *uvw) {
  if (!p || !position || i < 0 || i >= polygonVertexCount(p)) return;
  polygonVertices(p)[i] = *position;
  if (normal && (p->flags & POLYGON_NORMALS)) polygonNormals(p)[i] = *normal;
  if (uvw && (p->flags & POLYGON_UVS)) std::memcpy(polygonUVs(p) + 3 * i, uvw, 3 * sizeof(float));
}

int polygonFinish(polygon **pp, int normalsFromPlane, int uvwFromPositions) {
  if (!pp || !*pp) return 0;
  polygon *p = *pp;
  vec3 *v = polygonVertices(p);
  vec3 *normals = (p->flags & POLYGON_NORMALS) ? polygonNormals(p) : nullptr;
  float *uvs = (p->flags & POLYGON_UVS) ? polygonUVs(p) : nullptr;
  int n = polygonVertexCount(p);
  uint16_t flags = p->flags;
  // Each corner is compared with the one before it, corner 0 with the last. After a removal i
  // stays put, because the corner that moved into its place is still to be compared.
  for (int i = 0; i < n;) {
    const vec3 &prev = v[i == 0 ? n - 1 : i - 1];
    if (v[i].x != prev.x || v[i].y != prev.y || v[i].z != prev.z) {
      ++i;
      continue;
    }
    if (n == 3) return 0;
    // A repeat at corner 1 moves corners 2 and 3 down with their normals and coordinates. When
    // corner 0 equals corner 3 nothing shifts, and lowering n to 3 drops corner 3.
    for (int k = i; k >= 1 && k < 3; ++k) {
      v[k] = v[k + 1];
      if (normals) normals[k] = normals[k + 1];
      if (uvs) std::memcpy(uvs + 3 * k, uvs + 3 * (k + 1), 3 * sizeof(float));
    }
    n = 3;
    flags |= POLYGON_TRIANGLE;
  }
  if (flags != p->flags) {
    if (!lastModel) return 0;
    // relay changes the local p, so *pp still holds the old address and equality below means that
    // no copy was made. The corner pointer is then fetched again, since the old element is freed.
    relay(lastModel, &p, flags);
    if (p == *pp) return 0;
    v = polygonVertices(p);
  }
  vec3 normal;
  polygonComputePlane(n, v, &normal, &p->plane[3]);
  p->plane[0] = normal.x;
  p->plane[1] = normal.y;
  p->plane[2] = normal.z;
  float a = std::fabs(normal.x), b = std::fabs(normal.y), c = std::fabs(normal.z);
  int axis = a >= b ? (a >= c ? 0 : 2) : (b >= c ? 1 : 2);
  p->flags = static_cast<uint16_t>((p->flags & ~POLYGON_AXIS) | axis);
  if (p->flags & POLYGON_NORMALS) {
    vec3 *nv = polygonNormals(p);
    for (int i = 0; i < n; ++i) {
      if (normalsFromPlane) nv[i] = normal;
      else geomVec3Normalize(&nv[i]);
    }
  }
  if ((p->flags & POLYGON_UVS) && uvwFromPositions) {
    float *t = polygonUVs(p);
    for (int i = 0; i < n; ++i) {
      t[3 * i] = v[i].x;
      t[3 * i + 1] = v[i].y;
      t[3 * i + 2] = v[i].z;
    }
  }
  *pp = p;
  return 1;
}

int polygonPlaneFinite(const polygon *p) {
  for (float term : p->plane)
    if (!std::isfinite(term)) return 0;
  return 1;
}

void polygonFree(model *m, polygon *p) {
  if (!p) return;
  // The orientation goes first, while the record is still valid. The pool is picked by the layout
  // bits, which must be those the record was allocated with.
  if (p->flags & POLYGON_TEXTURE_MAPPED) texOrientHashRemove(&m->orientations, p);
  poolFree(&m->polygonPools[polygonLayoutOf(p->flags)], p);
  --m->polygonCount;
}

int polygonSetGeometry(entity *e, polygon *p) {
  if (!e || e->geometry.any) return 0;
  e->geometry.polygon = p;
  e->flags |= ENTITY_POLYGON;
  return 1;
}

// The copy takes newFlags whole, a texture mark included, but no orientation entry; relay moves
// that. A fourth corner or coordinates that the source lacks stay zero, and missing normals come
// from its plane.
polygon *polygonCopyLayout(model *m, const polygon *p, uint16_t newFlags) {
  int layout = polygonLayoutOf(newFlags);
  auto *copy = static_cast<polygon *>(poolAlloc(&m->polygonPools[layout]));
  if (!copy) return nullptr;
  std::memset(copy, 0, layouts()[layout].size);
  copy->flags = newFlags;
  copy->subdivision = p->subdivision;
  std::memcpy(copy->plane, p->plane, sizeof p->plane);
  polygon *src = const_cast<polygon *>(p);
  int n = polygonVertexCount(copy);
  if (polygonVertexCount(src) < n) n = polygonVertexCount(src);
  std::memcpy(polygonVertices(copy), polygonVertices(src), n * sizeof(vec3));
  if (newFlags & POLYGON_NORMALS) {
    vec3 *normals = polygonNormals(copy);
    for (int i = 0; i < n; ++i)
      normals[i] = (src->flags & POLYGON_NORMALS) ? polygonNormals(src)[i] : planeNormal(src);
  }
  if ((newFlags & POLYGON_UVS) && (src->flags & POLYGON_UVS))
    std::memcpy(polygonUVs(copy), polygonUVs(src), 3 * n * sizeof(float));
  return copy;
}

// The length of the edge sum is twice the area. The square (0,0,2), (1,0,2), (1,1,2), (0,1,2) sums
// to (0, 0, 2), so the normal is (0, 0, 1). d uses the mean corner, here -8 / 4 = -2, so a
// slightly bent quadrilateral gets a plane through its middle.
void polygonComputePlane(int count, const vec3 *v, vec3 *normal, float *d) {
  vec3 sum = {0, 0, 0}, centre = {0, 0, 0};
  for (int i = 0; i < count; ++i) {
    const vec3 &p = v[i];
    const vec3 &q = v[(i + 1) % count];
    sum.x += (p.z + q.z) * (p.y - q.y);
    sum.y += (p.z - q.z) * (q.x + p.x);
    sum.z += (q.y + p.y) * (p.x - q.x);
    centre.x += p.x;
    centre.y += p.y;
    centre.z += p.z;
  }
  float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
  if (length >= 1e-16f) *normal = {sum.x / length, sum.y / length, sum.z / length};
  else *normal = {0, 0, 1};
  *d = -(normal->x * centre.x + normal->y * centre.y + normal->z * centre.z) / count;
}

float polygonArea(polygon *p) {
  if (!p) return 0.0f;
  vec3 *v = polygonVertices(p);
  vec3 n = planeNormal(p);
  if (p->flags & POLYGON_TRIANGLE) return geomTriArea(&v[0], &v[1], &v[2]);
  return geomQuadArea(&v[0], &v[1], &v[2], &v[3], &n);
}

// Corner 0 stays first: 0 1 2 3 becomes 0 3 2 1, and a triangle becomes 0 2 1. The plane and the
// signs of the normals are left to polygonFlip.
void polygonReverse(polygon *p) {
  int last = polygonVertexCount(p) == 3 ? 2 : 3;
  vec3 *v = polygonVertices(p);
  exchange(v[1], v[last]);
  if (p->flags & POLYGON_NORMALS) exchange(polygonNormals(p)[1], polygonNormals(p)[last]);
  if (p->flags & POLYGON_UVS) {
    float *t = polygonUVs(p);
    for (int k = 0; k < 3; ++k) std::swap(t[3 + k], t[3 * last + k]);
  }
}

void polygonFlip(polygon *p) {
  polygonReverse(p);
  // Negating all four terms describes the same plane with its front on the other side. The axis
  // bits stay right because they depend on magnitudes alone.
  for (float &value : p->plane) value = -value;
  if (p->flags & POLYGON_NORMALS) {
    vec3 *normals = polygonNormals(p);
    for (int i = 0; i < polygonVertexCount(p); ++i)
      normals[i] = {-normals[i].x, -normals[i].y, -normals[i].z};
  }
}

int polygonOrientToPoint(polygon *p, const vec3 *point, int away) {
  // The signed distance is positive in front. With plane (0, 0, 1, -2) and point (0, 0, 5) it is
  // 3, so the polygon flips only when away is set; a point on the plane never flips it.
  float s = p->plane[0] * point->x + p->plane[1] * point->y + p->plane[2] * point->z + p->plane[3];
  if ((away && s > 0) || (!away && s < 0)) {
    polygonFlip(p);
    return 1;
  }
  return 0;
}

int layerOrientToFocus(polygon *p, layer *l) {
  vec3 focus;
  int away = 0;
  if (!p || !layerGetFocusPoint(l, &focus, &away)) return 0;
  return polygonOrientToPoint(p, &focus, away);
}

void polygonScale(polygon *p, float sx, float sy, float sz) {
  vec3 *v = polygonVertices(p);
  int n = polygonVertexCount(p);
  for (int i = 0; i < n; ++i) v[i] = {v[i].x * sx, v[i].y * sy, v[i].z * sz};
  if (p->flags & POLYGON_NORMALS) {
    vec3 *normals = polygonNormals(p);
    for (int i = 0; i < n; ++i) {
      // Dividing by the factors keeps a normal perpendicular to the stretched surface: with sx =
      // 2, (0.707, 0, 0.707) becomes (0.354, 0, 0.707), then (0.447, 0, 0.894) at unit length.
      normals[i] = {normals[i].x / sx, normals[i].y / sy, normals[i].z / sz};
      geomVec3Normalize(&normals[i]);
    }
  }
  recomputePlane(p);
}

void polygonTranslate(polygon *p, const vec3 *t, int absolute) {
  vec3 *v = polygonVertices(p);
  int n = polygonVertexCount(p);
  vec3 offset = *t;
  if (absolute) offset = {t->x - v[0].x, t->y - v[0].y, t->z - v[0].z};
  for (int i = 0; i < n; ++i) v[i] = {v[i].x + offset.x, v[i].y + offset.y, v[i].z + offset.z};
  recomputePlane(p);
}

void polygonSetSubdivision(polygon *p, float factor, int absolute) {
  if (!p) return;
  p->subdivision = absolute ? factor : p->subdivision * factor;
}

static void setBit(polygon *p, uint16_t bit, int on) {
  if (!p) return;
  if (on) p->flags |= bit;
  else p->flags &= static_cast<uint16_t>(~bit);
}

void polygonSetTwoSided(polygon *p, int on) { setBit(p, POLYGON_TWO_SIDED, on); }
void polygonSetExcluded(polygon *p, int on) { setBit(p, POLYGON_EXCLUDED, on); }
void polygonSetNoShadow(polygon *p, int on) { setBit(p, POLYGON_NO_SHADOW, on); }
void polygonSetNoShoot(polygon *p, int on) { setBit(p, POLYGON_NO_SHOOT, on); }
void polygonSetLitTexture(polygon *p, int on) { setBit(p, POLYGON_LIT_TEXTURE, on); }
void polygonSetVertexMapping(polygon *p, int on) { setBit(p, POLYGON_VERTEX_MAPPING, on); }

// The two window bits exclude each other: switching one on clears the other, while switching one
// off leaves the other alone.
void polygonSetWindow(polygon *p, int on) {
  setBit(p, POLYGON_WINDOW, on);
  if (on) setBit(p, POLYGON_WINDOW2, 0);
}

void polygonSetWindow2(polygon *p, int on) {
  setBit(p, POLYGON_WINDOW2, on);
  if (on) setBit(p, POLYGON_WINDOW, 0);
}

void polygonClearMark(polygon *p, int) { setBit(p, POLYGON_MARK, 0); }

int polygonIntersectRay(polygon *p, const vec3 *o, const vec3 *r, int cull, float *t, vec3 *hit,
                        int *front) {
  float cosine = p->plane[0] * r->x + p->plane[1] * r->y + p->plane[2] * r->z;
  // A negative cosine means that the ray runs against the normal and meets the front; under cull a
  // one-sided polygon is hit only then.
  if (!((p->flags & POLYGON_TWO_SIDED) || !cull || cosine < 0)) return 0;
  if (cosine == 0.0f) return 0;
  float along = -(p->plane[0] * o->x + p->plane[1] * o->y + p->plane[2] * o->z + p->plane[3]) / cosine;
  // Distances count in lengths of r, and *t must hold the limit on entry. The negated form also
  // rejects a NaN.
  if (!(along > 0 && along < *t)) return 0;
  vec3 h = {o->x + along * r->x, o->y + along * r->y, o->z + along * r->z};
  int axis = p->flags & POLYGON_AXIS;
  // Dropping the dominant axis projects onto the coordinate plane where the polygon keeps the most
  // area, so it does not shrink to a line.
  auto project = [axis](const vec3 &q, float &u, float &v) {
    if (axis == 0) u = q.y, v = q.z;
    else if (axis == 1) u = q.z, v = q.x;
    else u = q.x, v = q.y;
  };
  vec3 *vertices = polygonVertices(p);
  int n = polygonVertexCount(p);
  float hu, hv, u0, v0;
  project(h, hu, hv);
  project(vertices[0], u0, v0);
  bool inside = false;
  // A quadrilateral is tried as triangles 0 1 2 and 0 2 3, with the hit written as corner 0 +
  // alpha * side 1 + beta * side 2. In the square (0,0), (2,0), (2,2), (0,2) the point (0.5, 1.5)
  // gives alpha -0.5 in the first and alpha 0.25, beta 0.5 in the second, so it is inside.
  for (int i = 1; i + 1 < n && !inside; ++i) {
    float ui, vi, uj, vj;
    project(vertices[i], ui, vi);
    project(vertices[i + 1], uj, vj);
    float du = hu - u0, dv = hv - v0;
    float u1 = ui - u0, v1 = vi - v0, u2 = uj - u0, v2 = vj - v0;
    float alpha, beta;
    // The general form divides by u1, so a first side without u extent is solved separately. A
    // zero divisor in either form means a projected triangle without area, which is skipped.
    if (u1 == 0.0f) {
      if (u2 == 0.0f || v1 == 0.0f) continue;
      beta = du / u2;
      alpha = (dv - beta * v2) / v1;
    } else {
      float denominator = v2 * u1 - u2 * v1;
      if (denominator == 0.0f) continue;
      beta = (dv * u1 - du * v1) / denominator;
      alpha = (du - beta * u2) / u1;
    }
    inside = alpha >= 0 && beta >= 0 && alpha <= 1 && beta <= 1 && alpha + beta <= 1;
  }
  if (!inside) return 0;
  *t = along;
  *hit = h;
  *front = cosine < 0 ? 1 : 0;
  return 1;
}

void polygonNearestVertex(polygon *p, const mat4 *matrix, const vec3 *point, float *distance,
                          vec3 *vertex) {
  vec3 *v = polygonVertices(p);
  for (int i = 0; i < polygonVertexCount(p); ++i) {
    vec3 q;
    geomPointTransformV(&q, &v[i], matrix);
    float dx = q.x - point->x, dy = q.y - point->y, dz = q.z - point->z;
    float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d < *distance) {
      *distance = d;
      *vertex = q;
    }
  }
}

void polygonExtendExtents(polygon *p, model *m, const mat4 *matrix) {
  vec3 *v = polygonVertices(p);
  for (int i = 0; i < polygonVertexCount(p); ++i) {
    vec3 q;
    geomPointTransformV(&q, &v[i], matrix);
    // The box only grows, so it needs start values before the first polygon.
    m->minExtents = {std::fmin(m->minExtents.x, q.x), std::fmin(m->minExtents.y, q.y),
                     std::fmin(m->minExtents.z, q.z)};
    m->maxExtents = {std::fmax(m->maxExtents.x, q.x), std::fmax(m->maxExtents.y, q.y),
                     std::fmax(m->maxExtents.z, q.z)};
  }
}

void polygonAddNormals(model *m, polygon **p) {
  if (!p || !*p || ((*p)->flags & POLYGON_NORMALS)) return;
  // polygonCopyLayout fills the new normals from the plane, so the plane must be set by now.
  relay(m, p, (*p)->flags | POLYGON_NORMALS);
}

void polygonRemoveNormals(model *m, polygon **p) {
  if (!p || !*p || !((*p)->flags & POLYGON_NORMALS)) return;
  relay(m, p, (*p)->flags & ~POLYGON_NORMALS);
}
