// The text form of polygons.
#include <cstdio>
#include <cstring>
#include <string>

#include "polygontexture.h"
#include "entity.h"
#include "geomvec.h"
#include "meshranges.h"
#include "modelrecord.h"
#include "parse_error.h"
#include "planecheck.h"
#include "polygon.h"
#include "windowsources.h"
#include "prepstate.h"
#include "scenefile.h"
#include "textnum.h"

namespace {

struct PointMessages {
  char label[7];
  int position, normal, uvw;
};

// One line per vertex: its position, then (from version 5) normal and coordinates.
const PointMessages kPoints[4] = {
    {" Pnt1:", 6481, 6482, 6483},
    {" Pnt2:", 6484, 6485, 6486},
    {" Pnt3:", 6487, 6488, 6489},
    {" Pnt4:", 6490, 6491, 6492},
};

// Coordinates are "C" decimals with a finite float value: a NaN or an
// infinity would be meshed and solved into a solution that is no number.
int readTriple(FILE *f, float *v) { return textScanDecimalFloats(f, v, 3) == 3; }

// The three numbers as "%.16g %.16g %.16g" writes them.
void appendTriple(std::string &out, const float *v) {
  char number[32];
  for (int i = 0; i < 3; ++i) {
    if (i) out += ' ';
    out.append(number, size_t(textFormatG16(number, v[i])));
  }
}

// The numbers as a message shows them.
std::string numbers(const float *v, int count) {
  std::string text;
  char number[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(number, sizeof number, "%s%g", i ? " " : "", double(v[i]));
    text += number;
  }
  return text;
}

// A plane that disagrees with the corners is used as it stands (stored
// files rely on it), and told at its line with the side that receives light.
void tellPlaneSlip(FILE *f, polygon *p) {
  const planeCheck check = polygonCheckPlane(p);
  if (check.slip == PLANE_AGREES) return;
  const long at = std::ftell(f);
  const std::string plane = numbers(p->plane, 4), corners = numbers(&check.cornerNormal.x, 3);
  if (check.slip == PLANE_REVERSED)
    parseWarning(f, at, 29860, plane.c_str(), corners.c_str());
  else if (check.slip == PLANE_OFF_NORMAL)
    parseWarning(f, at, 29861, plane.c_str(), double(check.degrees), corners.c_str());
  else
    parseWarning(f, at, 29862, double(check.offPlane), double(check.tolerance));
}

// The plane line is missing. A corner line standing there means more
// corners than the flags allow: say so. The failed scan stops behind the
// "P" that such a line shares with "Plane EQ:".
int planeMissing(FILE *f, unsigned short flags) {
  const long failedAt = std::ftell(f);
  bool corner = false;
  if (failedAt > 0 && std::fseek(f, failedAt - 1, SEEK_SET) == 0) {
    char word[3];
    corner = std::fread(word, 1, sizeof word, f) == sizeof word && std::memcmp(word, "Pnt", 3) == 0;
    std::fseek(f, failedAt, SEEK_SET);
  }
  if (!corner) return parseError(f, 0, 6493);
  return parseError(f, 0, (flags & POLYGON_TRIANGLE) ? 29920 : 29921);
}

}  // namespace

void polygonWriteAscii(FILE *f, polygon *p, texOrientHash *orientations, const char *indent) {
  if ((p->flags & POLYGON_TEXTURE_MAPPED) && !texOrientHashFind(orientations, p))
    p->flags &= ~POLYGON_TEXTURE_MAPPED;
  // The lines are put together here and written at once.
  char number[32];
  std::string out;
  out.reserve(512);
  out.append(indent).append("Polygon:\n");
  out.append(indent).append("\tFlags: 0x");
  out.append(number, size_t(textFormatHex(number, p->flags))).append("\n");
  out.append(indent).append("\tSub Factor: ");
  out.append(number, size_t(textFormatG16(number, p->subdivision))).append("\n");
  int n = polygonVertexCount(p);
  vec3 *v = polygonVertices(p);
  for (int i = 0; i < n; ++i) {
    if (i) out += '\n';
    out.append(indent).append("\tPnt").append(1, char('1' + i)).append(": ");
    appendTriple(out, &v[i].x);
    if (p->flags & POLYGON_NORMALS) {
      out.append("  ");
      appendTriple(out, &polygonNormals(p)[i].x);
    }
    if (p->flags & POLYGON_UVS) {
      out.append("  ");
      appendTriple(out, polygonUVs(p) + 3 * i);
    }
  }
  out.append("\n").append(indent).append("\tPlane EQ: ");
  appendTriple(out, p->plane);
  out += ' ';
  out.append(number, size_t(textFormatG16(number, p->plane[3]))).append("\n");
  std::fwrite(out.data(), 1, out.size(), f);
  std::string inner = std::string(indent) + "\t";
  texOrientWriteAscii(f, orientations, p, inner.c_str());
}

int polygonReadAscii(FILE *f, model *m, entity *e) {
  int version = modelGetFileVersion();
  unsigned short flags = 0;
  unsigned long flagsRead = 0;
  if (!sceneScanLiteral(f, " Flags: 0x") || !textScanHex(f, &flagsRead))
    return parseError(f, 0, 6478);
  flags = static_cast<unsigned short>(flagsRead);
  polygon *p = polygonAlloc(m, (flags & POLYGON_TRIANGLE) ? 3 : 4, flags & POLYGON_NORMALS,
                            flags & POLYGON_UVS);
  if (!p) return parseError(f, 0, 6479);
  // The position is taken for windows only: most polygons never need it.
  if (flags & (POLYGON_WINDOW | POLYGON_WINDOW2)) windowSourcesNote(p, std::ftell(f));
  p->flags = flags;
  if (!polygonSetGeometry(e, p)) {
    polygonFree(m, p);
    return parseError(f, 0, 6479);
  }
  if (!sceneScanLiteral(f, " Sub Factor:") || !textScanDecimalFloat(f, &p->subdivision))
    return parseError(f, 0, 6480);
  if (!meshResolutionInRange(p->subdivision))
    return parseError(f, 0, 6539, static_cast<double>(p->subdivision));
  int n = polygonVertexCount(p);
  for (int i = 0; i < n; ++i) {
    const PointMessages &line = kPoints[i];
    if (!sceneScanLiteral(f, line.label)) return parseError(f, 0, line.position);
    if (!readTriple(f, &polygonVertices(p)[i].x))
      return parseError(f, 0, 28605, line.label + 1);
    if (version < 5) continue;
    if ((flags & POLYGON_NORMALS) && !readTriple(f, &polygonNormals(p)[i].x))
      return parseError(f, 0, line.normal);
    if ((flags & POLYGON_UVS) && !readTriple(f, polygonUVs(p) + 3 * i))
      return parseError(f, 0, line.uvw);
  }
  if (!sceneScanLiteral(f, " Plane EQ:")) return planeMissing(f, flags);
  if (textScanDecimalFloats(f, p->plane, 4) != 4) return parseError(f, 0, 6493);
  tellPlaneSlip(f, p);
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
