/*
 * Connects polygon records to the texture orientation functions, which work on a shape of normal
 * and corners instead of a polygon. The shape is taken afresh in each call because it points into
 * the record's own corner array, and the plane must already be set. Orientations are filed under
 * the polygon's address.
 */
#include "polygontexture.h"

#include "polygon.h"
#include "prepstate.h"

namespace {

texOrientShape shapeOf(polygon *p) {
  texOrientShape shape;
  polygonTexOrientShape(p, &shape);
  return shape;
}

}  // namespace

void texOrientDerivePolygon(textureOrientation *record, polygon *p) {
  if (!record || !p) return;
  texOrientShape shape = shapeOf(p);
  texOrientDeriveShape(record, &shape);
}

textureOrientation *texOrientSetForPolygon(textureOrientation *record, polygon *p, uint16_t flags,
                                           const vec3 *v0, const vec3 *v1, const vec3 *v2) {
  if (!record || !p) return nullptr;
  texOrientShape shape = shapeOf(p);
  return texOrientSetForShape(record, &shape, flags, v0, v1, v2);
}

void texOrientDefaultForPolygon(textureOrientation *record, polygon *p) {
  if (!record || !p) return;
  texOrientShape shape = shapeOf(p);
  texOrientDefaultForShape(record, &shape);
}

// With normal (0, 0, 1), v0 at the origin and v1 = (2, 0, 0), v2 becomes (0, 2, 0).
// polygonReadAscii calls this after reading the plane and before texOrientHashSet derives the
// record.
void texOrientRebuildThirdPoint(textureOrientation *record, polygon *p) {
  const vec3 &a = record->v0, &b = record->v1;
  vec3 n = {p->plane[0], p->plane[1], p->plane[2]};
  vec3 e = {b.x - a.x, b.y - a.y, b.z - a.z};
  record->v2 = {a.x + n.y * e.z - n.z * e.y, a.y + n.z * e.x - n.x * e.z,
                a.z + n.x * e.y - n.y * e.x};
}

// The texture-mapped flag is not set here; polygonReadAscii sets it after the call.
void texOrientHashSet(texOrientHash *hash, polygon *p, textureOrientation *record) {
  if (!p || !record) return;
  texOrientShape shape = shapeOf(p);
  texOrientHashSetShape(hash, p, record, &shape);
}

textureOrientation *texOrientHashOfPolygon(texOrientHash *hash, polygon *p) {
  if (!p) return nullptr;
  texOrientShape shape = shapeOf(p);
  return texOrientHashOfShape(hash, p, &shape, &p->flags);
}

int texOrientWriteAscii(FILE *stream, texOrientHash *hash, polygon *p, const char *prefix) {
  return texOrientWriteAsciiFlags(stream, hash, p, &p->flags, prefix);
}

int texOrientReadAscii(FILE *stream, textureOrientation *record) {
  return texOrientReadAsciiVersion(stream, record, modelGetFileVersion());
}
