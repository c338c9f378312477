// The text form of polygons.
#include <cstring>
#include <string>

#include "polygontexture.h"
#include "entity.h"
#include "geomvec.h"
#include "model.h"
#include "parse_error.h"
#include "polygon.h"
#include "textnum.h"

namespace {

struct PointMessages {
  const char *label;
  int position, normal, uvw;
};

// One line per vertex: its position, then (from version 5) normal and coordinates.
const PointMessages kPoints[4] = {
    {" Pnt1:", 6481, 6482, 6483},
    {" Pnt2:", 6484, 6485, 6486},
    {" Pnt3:", 6487, 6488, 6489},
    {" Pnt4:", 6490, 6491, 6492},
};

// A null label means the numbers follow on directly, as normals and coordinates do after the
// position on a vertex line.
int readTriple(FILE *f, const char *label, float *v) {
  return (!label || textScanLiteral(f, label)) && textScanFloats(f, v, 3) == 3;
}

void writeTriple(FILE *f, const float *v) {
  char line[3 * 32 + 3];
  // Each call returns the length it wrote, so n is always the next free place. For 1, 0.5 and 2 it
  // goes 1, 2, 5, 6, 7, and the seven bytes "1 0.5 2" are written.
  int n = textFormatG16(line, v[0]);
  line[n++] = ' ';
  n += textFormatG16(line + n, v[1]);
  line[n++] = ' ';
  n += textFormatG16(line + n, v[2]);
  std::fwrite(line, 1, size_t(n), f);
}

}  // namespace

void polygonWriteAscii(FILE *f, polygon *p, texOrientHash *orientations, const char *indent) {
  // Done before the flags are printed, so that the file does not announce an orientation that is
  // not there. The polygon itself loses the flag, not just its text.
  if ((p->flags & POLYGON_TEXTURE_MAPPED) && !texOrientHashFind(orientations, p))
    p->flags &= ~POLYGON_TEXTURE_MAPPED;
  std::fprintf(f, "%sPolygon:\n", indent);
  std::fprintf(f, "%s\tFlags: 0x%X\n", indent, p->flags);
  std::fprintf(f, "%s\tSub Factor: %.16g\n", indent, p->subdivision);
  int n = polygonVertexCount(p);
  vec3 *v = polygonVertices(p);
  for (int i = 0; i < n; ++i) {
    // The line break comes before each vertex except the first; the one after the last vertex is
    // written with the plane equation.
    std::fprintf(f, i == 0 ? "%s\tPnt%d: " : "\n%s\tPnt%d: ", indent, i + 1);
    writeTriple(f, &v[i].x);
    if (p->flags & POLYGON_NORMALS) {
      std::fputs("  ", f);
      writeTriple(f, &polygonNormals(p)[i].x);
    }
    if (p->flags & POLYGON_UVS) {
      std::fputs("  ", f);
      // Coordinates lie three floats to a vertex, so those of the third vertex (i = 2) start at
      // index 6.
      writeTriple(f, polygonUVs(p) + 3 * i);
    }
  }
  std::fprintf(f, "\n%s\tPlane EQ: ", indent);
  writeTriple(f, p->plane);
  std::fputc(' ', f);
  textPrintG16(f, p->plane[3]);
  std::fputc('\n', f);
  std::string inner = std::string(indent) + "\t";
  texOrientWriteAscii(f, orientations, p, inner.c_str());
}

int polygonReadAscii(FILE *f, model *m, entity *e) {
  int version = modelGetFileVersion();
  unsigned short flags = 0;
  unsigned long flagsRead = 0;
  if (!textScanLiteral(f, " Flags: 0x") || !textScanHex(f, &flagsRead))
    return parseError(f, 0, 6478);
  // Only the low 16 bits are kept: 0x10003 becomes 0x3.
  flags = static_cast<unsigned short>(flagsRead);
  // The flags decide the vertex count and which arrays exist, which is why they are read before
  // anything else.
  polygon *p = polygonAlloc(m, (flags & POLYGON_TRIANGLE) ? 3 : 4, flags & POLYGON_NORMALS,
                            flags & POLYGON_UVS);
  if (!p) return parseError(f, 0, 6479);
  p->flags = flags;
  // Once this succeeds the entity holds the polygon, so the later error returns leave it alone;
  // only a failure here frees it.
  if (!polygonSetGeometry(e, p)) {
    polygonFree(m, p);
    return parseError(f, 0, 6479);
  }
  if (!textScanLiteral(f, " Sub Factor:") || !textScanFloat(f, &p->subdivision))
    return parseError(f, 0, 6480);
  int n = polygonVertexCount(p);
  for (int i = 0; i < n; ++i) {
    const PointMessages &line = kPoints[i];
    if (!readTriple(f, line.label, &polygonVertices(p)[i].x)) return parseError(f, 0, line.position);
    if (version < 5) continue;
    if ((flags & POLYGON_NORMALS) && !readTriple(f, nullptr, &polygonNormals(p)[i].x))
      return parseError(f, 0, line.normal);
    if ((flags & POLYGON_UVS) && !readTriple(f, nullptr, polygonUVs(p) + 3 * i))
      return parseError(f, 0, line.uvw);
  }
  if (!textScanLiteral(f, " Plane EQ:") || textScanFloats(f, p->plane, 4) != 4)
    return parseError(f, 0, 6493);
  if (version >= 4 && (flags & POLYGON_TEXTURE_MAPPED)) {
    textureOrientation o{};
    if (!texOrientReadAsciiVersion(f, &o, version)) return 0;
    // Clearing the flag keeps it in step with the hash, which gets no entry for this polygon.
    if (o.flags & TEXORIENT_MISSING) {
      p->flags &= ~POLYGON_TEXTURE_MAPPED;
    } else {
      // Needs the polygon's geometry, so it can only run after the vertices and the plane have
      // been read.
      if (version == 4) texOrientRebuildThirdPoint(&o, p);
      // The polygon's address is the key, the same one polygonWriteAscii looks up.
      texOrientHashSet(&m->orientations, p, &o);
      p->flags |= POLYGON_TEXTURE_MAPPED;
    }
  }
  modelProgressTick(f);
  return 1;
}
