// The text form of polygons.
#include <cstring>
#include <string>

#include "polygontexture.h"
#include "entity.h"
#include "geomvec.h"
#include "model.h"
#include "parse_error.h"
#include "polygon.h"

namespace {

struct PointMessages {
  const char *format;
  int position, normal, uvw;
};

// One line per vertex: its position, then (from version 5) normal and coordinates.
const PointMessages kPoints[4] = {
    {" Pnt1: %g %g %g", 6481, 6482, 6483},
    {" Pnt2: %g %g %g", 6484, 6485, 6486},
    {" Pnt3: %g %g %g", 6487, 6488, 6489},
    {" Pnt4: %g %g %g", 6490, 6491, 6492},
};

int readTriple(FILE *f, const char *format, float *v) {
  return std::fscanf(f, format, &v[0], &v[1], &v[2]) == 3;
}

}  // namespace

void polygonWriteAscii(FILE *f, polygon *p, texOrientHash *orientations, const char *indent) {
  if ((p->flags & POLYGON_TEXTURE_MAPPED) && !texOrientHashFind(orientations, p))
    p->flags &= ~POLYGON_TEXTURE_MAPPED;
  std::fprintf(f, "%sPolygon:\n", indent);
  std::fprintf(f, "%s\tFlags: 0x%X\n", indent, p->flags);
  std::fprintf(f, "%s\tSub Factor: %.16g\n", indent, p->subdivision);
  int n = polygonVertexCount(p);
  vec3 *v = polygonVertices(p);
  for (int i = 0; i < n; ++i) {
    std::fprintf(f, i == 0 ? "%s\tPnt%d: " : "\n%s\tPnt%d: ", indent, i + 1);
    geomVec3Print(f, &v[i]);
    if (p->flags & POLYGON_NORMALS) {
      std::fprintf(f, "  ");
      geomVec3Print(f, &polygonNormals(p)[i]);
    }
    if (p->flags & POLYGON_UVS) {
      const float *t = polygonUVs(p) + 3 * i;
      vec3 uvw = {t[0], t[1], t[2]};
      std::fprintf(f, "  ");
      geomVec3Print(f, &uvw);
    }
  }
  std::fprintf(f, "\n%s\tPlane EQ: ", indent);
  vec3 normal = {p->plane[0], p->plane[1], p->plane[2]};
  geomVec3Print(f, &normal);
  std::fprintf(f, " %.16g\n", p->plane[3]);
  std::string inner = std::string(indent) + "\t";
  texOrientWriteAscii(f, orientations, p, inner.c_str());
}

int polygonReadAscii(FILE *f, model *m, entity *e) {
  int version = modelGetFileVersion();
  unsigned short flags = 0;
  if (std::fscanf(f, " Flags: 0x%hx", &flags) != 1) return parseError(f, 0, 6478);
  polygon *p = polygonAlloc(m, (flags & POLYGON_TRIANGLE) ? 3 : 4, flags & POLYGON_NORMALS,
                            flags & POLYGON_UVS);
  if (!p) return parseError(f, 0, 6479);
  p->flags = flags;
  if (!polygonSetGeometry(e, p)) {
    polygonFree(m, p);
    return parseError(f, 0, 6479);
  }
  if (std::fscanf(f, " Sub Factor: %g", &p->subdivision) != 1) return parseError(f, 0, 6480);
  int n = polygonVertexCount(p);
  for (int i = 0; i < n; ++i) {
    const PointMessages &line = kPoints[i];
    if (!readTriple(f, line.format, &polygonVertices(p)[i].x)) return parseError(f, 0, line.position);
    if (version < 5) continue;
    if ((flags & POLYGON_NORMALS) && !readTriple(f, " %g %g %g", &polygonNormals(p)[i].x))
      return parseError(f, 0, line.normal);
    if ((flags & POLYGON_UVS) && !readTriple(f, " %g %g %g", polygonUVs(p) + 3 * i))
      return parseError(f, 0, line.uvw);
  }
  if (std::fscanf(f, " Plane EQ: %g %g %g %g", &p->plane[0], &p->plane[1], &p->plane[2],
                  &p->plane[3]) != 4)
    return parseError(f, 0, 6493);
  if (version >= 4 && (flags & POLYGON_TEXTURE_MAPPED)) {
    textureOrientation o{};
    if (!texOrientReadAsciiVersion(f, &o, version)) return 0;
    if (o.flags & TEXORIENT_MISSING) {
      p->flags &= ~POLYGON_TEXTURE_MAPPED;
    } else {
      if (version == 4) texOrientRebuildThirdPoint(&o, p);
      texOrientHashSet(&m->orientations, p, &o);
      p->flags |= POLYGON_TEXTURE_MAPPED;
    }
  }
  modelProgressTick(f);
  return 1;
}
