// The simple entities: 3DFACE, LINE and 3DLINE, POINT, CIRCLE, ARC, SOLID
// and TRACE, read into locals and built into polygons.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "geommat.h"
#include "geompi.h"
#include "geomvec.h"
#include "ktbblocks.h"
#include "ktbentities.h"
#include "ktbkeywords.h"
#include "ktbreader.h"

namespace {

using qvgeom::kPi;
const double kDegrees = 0.017453292519943295;

// The values index kCodes, so the enum and the table must keep the same order.
enum EntityKind { FACE, LINE, POINT, CIRCLE, ARC, SOLID, TRACE };

// What a handler keeps of its entity.
struct EntityValues {
  // The defaults stand in for group codes the entity leaves out: an empty layer becomes "0" when
  // the entity is created, and an empty colour means by layer.
  char layer[128] = "";
  char linetype[32] = "";
  char colour[16] = "";
  vec3 p[4] = {};  // corners, end points, the centre or the point
  double radius = 0;
  double startAngle = 0, endAngle = 0;
  vec3 extrusion = {0, 0, 1};
  double elevation = 0;
  double thickness = 0;
  bool paperSpace = false;  // group code 67 nonzero: drawn on the paper-space sheet
};

// Which group codes an entity reads (the columns of the group-code table).
struct EntityCodes {
  bool linetype, second, third, fourth, radius, angles, extrusion;
  bool thirdSetsFourth;
};

const EntityCodes kCodes[] = {
    /* FACE   */ {false, true, true, true, false, false, false, true},
    /* LINE   */ {true, true, false, false, false, false, true, false},
    /* POINT  */ {false, false, false, false, false, false, false, false},
    /* CIRCLE */ {true, false, false, false, true, false, true, false},
    /* ARC    */ {true, false, false, false, true, true, true, false},
    /* SOLID  */ {false, true, true, true, false, false, true, true},
    /* TRACE  */ {false, true, true, true, false, false, true, false},
};

// Reads one coordinate of point `index`; corner 3 also sets corner 4 where
// the entity says so.
void setCoordinate(EntityValues &v, const EntityCodes &codes, int index, int axis, float value) {
  float *c[3] = {&v.p[index].x, &v.p[index].y, &v.p[index].z};
  *c[axis] = value;
  // A face with no fourth corner thus ends with p[3] equal to p[2]. A corner 4 read after corner 3
  // replaces the copy one coordinate at a time, so the order in the drawing matters.
  if (index == 2 && codes.thirdSetsFourth) {
    float *d[3] = {&v.p[3].x, &v.p[3].y, &v.p[3].z};
    *d[axis] = value;
  }
}

struct PointCode {
  int16_t code;
  int index, axis;
};
const PointCode kPointCodes[] = {
    {KTB_G10, 0, 0}, {KTB_G20, 0, 1}, {KTB_G30, 0, 2}, {KTB_G11, 1, 0}, {KTB_G21, 1, 1},
    {KTB_G31, 1, 2}, {KTB_G12, 2, 0}, {KTB_G22, 2, 1}, {KTB_G32, 2, 2}, {KTB_G13, 3, 0},
    {KTB_G23, 3, 1}, {KTB_G33, 3, 2},
};

bool pointUsed(const EntityCodes &codes, int index) {
  return index == 0 || (index == 1 && codes.second) || (index == 2 && codes.third) ||
         (index == 3 && codes.fourth);
}

// The reading loop: 1 after the entity's "0", 0 at end of file.
int readValues(FILE *f, int16_t code, EntityKind kind, EntityValues &v) {
  const EntityCodes &codes = kCodes[kind];
  while (code != KTB_G0) {
    if (code == KTB_NO_LINE) return 0;
    // A point code the entity does not use leaves pc null and falls through to the last branch. A
    // CIRCLE's code 11, for example, is read and thrown away.
    const PointCode *pc = nullptr;
    for (const PointCode &p : kPointCodes)
      if (p.code == code && pointUsed(codes, p.index)) pc = &p;
    if (pc) {
      setCoordinate(v, codes, pc->index, pc->axis, static_cast<float>(ktbReadFloat(f)));
    } else if (code == KTB_G8) {
      ktbReadString(f, v.layer, sizeof v.layer);
    } else if (code == KTB_G62) {
      ktbReadString(f, v.colour, sizeof v.colour);
    } else if (code == KTB_G6 && codes.linetype) {
      ktbReadString(f, v.linetype, sizeof v.linetype);
    } else if (code == KTB_G40 && codes.radius) {
      v.radius = ktbReadFloat(f);
    } else if (code == KTB_G50 && codes.angles) {
      v.startAngle = ktbReadFloat(f);
    } else if (code == KTB_G51 && codes.angles) {
      v.endAngle = ktbReadFloat(f);
    } else if (code == KTB_G38) {
      // The elevation is the z of every point at the moment it is read.
      v.elevation = ktbReadFloat(f);
      // A z code that comes later still wins: elevation 5 followed by a first z of 2 leaves p[0].z
      // at 2 and the other three at 5.
      for (vec3 &p : v.p) p.z = static_cast<float>(v.elevation);
    } else if (code == KTB_G39) {
      v.thickness = ktbReadFloat(f);
    } else if (code == KTB_G67) {
      v.paperSpace = ktbReadInt(f) != 0;
    } else if (codes.extrusion && (code == KTB_G210 || code == KTB_G220 || code == KTB_G230)) {
      float value = static_cast<float>(ktbReadFloat(f));
      (code == KTB_G210 ? v.extrusion.x : code == KTB_G220 ? v.extrusion.y : v.extrusion.z) = value;
    } else if (!ktbReadString(f, nullptr, 0)) {
      return 0;
    }
    code = ktbNextCode(f);
  }
  return 1;
}

// Entities of a block taken from a library and those of the paper-space
// sheet (title frames, viewport borders) are read and dropped.
bool isDropped(const EntityValues &v) {
  return v.paperSpace || (ktbCurrentContext().flags & KTB_DISCARD);
}

void tellCorners(const char *word, const EntityValues &v) {
  ktbVerbose("%s %g,%g,%g %g,%g,%g %g,%g,%g %g,%g,%g\n", word, v.p[0].x, v.p[0].y, v.p[0].z,
             v.p[1].x, v.p[1].y, v.p[1].z, v.p[2].x, v.p[2].y, v.p[2].z, v.p[3].x, v.p[3].y,
             v.p[3].z);
}

void tellRest(const EntityValues &v, bool linetype) {
  if (linetype) ktbTellLineType(v.linetype);
  ktbTellColor(v.colour);
  ktbTellElevation(v.elevation);
  ktbTellThickness(v.thickness);
}

// The test ignores the sign, so a negative thickness larger than the tolerance still extrudes,
// downwards.
bool isZeroThickness(double t) { return std::fabs(t) <= geomGetDistanceTol(); }

// When corner 4 repeats corner 3, that corner counts twice: (0,0), (4,0), (4,4), (4,4) give (3,2).
vec3 meanOfCorners(const EntityValues &v) {
  return {(v.p[0].x + v.p[1].x + v.p[2].x + v.p[3].x) / 4,
          (v.p[0].y + v.p[1].y + v.p[2].y + v.p[3].y) / 4,
          (v.p[0].z + v.p[1].z + v.p[2].z + v.p[3].z) / 4};
}

vec3 plus(const vec3 &a, const vec3 &d, float k) {
  return {a.x + k * d.x, a.y + k * d.y, a.z + k * d.z};
}

vec3 minus(const vec3 &a, const vec3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Rim quads between low and high with radial normals, angles start + (i/n) sweep.
void buildBand(const mat4 &m, const vec3 &centre, float radius, double start, double sweep, int n,
               float low, float high, const char *layer, const char *colour, int blockMode) {
  // Radius 0 makes ktbCirclePoint return the centre, here at the low end and already transformed,
  // so that the normals below are differences of transformed points.
  vec3 centreLow;
  ktbCirclePoint(&centre, 0, 0, low, &m, &centreLow);
  vec3 prevLow, prevHigh, prevNormal;
  // There are n + 1 rim positions for n quads: the first pass only fills the prev values. With n =
  // 4 and a sweep of one turn the angles are 0, 1/4, 1/2, 3/4 and 1 turn from the start.
  for (int i = 0; i <= n; ++i) {
    float angle = static_cast<float>(start + (static_cast<double>(i) / n) * sweep);
    vec3 rimLow, rimHigh;
    ktbCirclePoint(&centre, radius, angle, low, &m, &rimLow);
    ktbCirclePoint(&centre, radius, angle, high, &m, &rimHigh);
    // The low rim's radial vector serves the high rim too, since both lie on the same line along
    // the extrusion. It is as long as the radius, not a unit vector.
    vec3 normal = minus(rimLow, centreLow);
    if (i > 0) {
      // The normals follow the corner order of the next call, and that call uses them up, so the
      // two must stay next to each other.
      ktbSetVertexNormals(&prevNormal, &normal, &normal, &prevNormal);
      ktbEmitPolygon(&prevLow, &rimLow, &rimHigh, &prevHigh, layer, colour, blockMode);
    }
    prevLow = rimLow;
    prevHigh = rimHigh;
    prevNormal = normal;
  }
}

// Corners in the entity's order: SOLID 1 2 3 4, TRACE 1 2 4 3.
void buildBox(const mat4 &m, float thickness, const vec3 *c, const char *layer,
              const char *colour, int blockMode) {
  // Without thickness the top and bottom would coincide, so a single quad is made in place of six.
  if (isZeroThickness(thickness)) {
    vec3 q[4];
    for (int i = 0; i < 4; ++i) geomPointTransformV(&q[i], &c[i], &m);
    ktbEmitPolygon(&q[0], &q[1], &q[2], &q[3], layer, colour, blockMode);
    return;
  }
  // Sorting the two levels keeps the winding the same for either sign: a thickness of -3 gives low
  // -3 and high 0.
  float low = std::fmin(thickness, 0.0f), high = std::fmax(thickness, 0.0f);
  vec3 L[4], H[4];
  for (int i = 0; i < 4; ++i) {
    ktbRaisePointTransform(&c[i], low, &m, &L[i]);
    ktbRaisePointTransform(&c[i], high, &m, &H[i]);
  }
  ktbEmitPolygon(&H[0], &H[1], &H[2], &H[3], layer, colour, blockMode);
  // The bottom runs backwards so that it faces away from the top.
  ktbEmitPolygon(&L[3], &L[2], &L[1], &L[0], layer, colour, blockMode);
  for (int i = 0; i < 4; ++i) {
    // The wrap makes the last side join corner 3 back to corner 0.
    int j = (i + 1) % 4;
    ktbEmitPolygon(&L[i], &L[j], &H[j], &H[i], layer, colour, blockMode);
  }
}

}  // namespace

// The corners are emitted as read, without an entity matrix, and the thickness is only reported. A
// colour mapped to a block puts that block at the mean of the corners and makes no face.
int ktbRead3DFace(FILE *f, int16_t code, int blockMode, int ordinal) {
  EntityValues v;
  if (!readValues(f, code, FACE, v)) return 0;
  if (isDropped(v)) return 1;
  ktbTellLayer(v.layer);
  tellCorners("3DFACE", v);
  tellRest(v, false);
  if (ktbColorIsMappedBlock(v.colour)) {
    vec3 mean = meanOfCorners(v);
    ktbInsertMappedBlock(v.colour, &mean);
    return 1;
  }
  // In mode 4 each drawing entity gets a block of its own, so the begin and end calls must stay
  // paired on every path between them.
  if (blockMode == 4) ktbBeginEntityBlock("3DFACE", ordinal);
  ktbEmitPolygon(&v.p[0], &v.p[1], &v.p[2], &v.p[3], v.layer, v.colour, blockMode);
  if (blockMode == 4) ktbEndEntityBlock();
  return 1;
}

int ktbReadLine(FILE *f, int16_t code, int blockMode, int ordinal) {
  EntityValues v;
  if (!readValues(f, code, LINE, v)) return 0;
  if (isDropped(v)) return 1;
  ktbTellLayer(v.layer);
  ktbVerbose("%s %g,%g,%g %g,%g,%g\n", "LINE", v.p[0].x, v.p[0].y, v.p[0].z, v.p[1].x, v.p[1].y,
             v.p[1].z);
  tellRest(v, true);
  // This comes before the thickness test, so a line without thickness can still place a mapped
  // block, at its first end point.
  if (ktbColorIsMappedBlock(v.colour)) {
    ktbInsertMappedBlock(v.colour, &v.p[0]);
    return 1;
  }
  // A line has no area of its own; only one with thickness becomes a polygon.
  if (isZeroThickness(v.thickness)) return 1;
  float low = std::fmin(static_cast<float>(v.thickness), 0.0f);
  float high = std::fmax(static_cast<float>(v.thickness), 0.0f);
  if (blockMode == 4) ktbBeginEntityBlock("LINE", ordinal);
  // The end points are used as read and moved along the extrusion. From (0,0,0) to (4,0,0) with
  // thickness 3 and the default extrusion, the quad is (0,0,0), (4,0,0), (4,0,3), (0,0,3).
  vec3 a = plus(v.p[0], v.extrusion, low), b = plus(v.p[1], v.extrusion, low);
  vec3 c = plus(v.p[1], v.extrusion, high), d = plus(v.p[0], v.extrusion, high);
  ktbEmitPolygon(&a, &b, &c, &d, v.layer, v.colour, blockMode);
  if (blockMode == 4) ktbEndEntityBlock();
  return 1;
}

// A point makes no geometry: it is read to get past it and to write the verbose lines. The
// elevation shown is the point's own z, so it also reflects a z code and not just code 38.
int ktbReadPoint(FILE *f, int16_t code, int, int) {
  EntityValues v;
  if (!readValues(f, code, POINT, v)) return 0;
  if (isDropped(v)) return 1;
  ktbTellLayer(v.layer);
  ktbVerbose("%s %g,%g\n", "POINT", v.p[0].x, v.p[0].y);
  ktbTellColor(v.colour);
  ktbTellElevation(v.p[0].z);
  ktbTellThickness(v.thickness);
  return 1;
}

int ktbReadCircle(FILE *f, int16_t code, int blockMode, int ordinal) {
  EntityValues v;
  if (!readValues(f, code, CIRCLE, v)) return 0;
  if (isDropped(v)) return 1;
  ktbTellLayer(v.layer);
  ktbVerbose("%s %g,%g %g\n", "CIRCLE", v.p[0].x, v.p[0].y, v.radius);
  tellRest(v, true);
  mat4 m;
  // The matrix is needed before the mapped block as well, because the centre is in entity
  // coordinates. A zero extrusion fails here and returns 0, the same answer as the end of the
  // file.
  if (!ktbEntityMatrix(&m, &v.extrusion)) return 0;
  if (ktbColorIsMappedBlock(v.colour)) {
    vec3 centre;
    geomPointTransformV(&centre, &v.p[0], &m);
    ktbInsertMappedBlock(v.colour, &centre);
    return 1;
  }
  int n = ktbState.arcSegments;
  float radius = static_cast<float>(v.radius);
  const vec3 &centre = v.p[0];
  const double turn = 2 * kPi;
  if (isZeroThickness(v.thickness)) {
    // A flat circle is nothing but its cap, so without capping it leaves no polygon.
    if (!ktbState.cap) return 1;
    if (blockMode == 4) ktbBeginEntityBlock("CIRCLE", ordinal);
    vec3 c, prev;
    ktbCirclePoint(&centre, 0, 0, 0, &m, &c);
    ktbCirclePoint(&centre, radius, 0, 0, &m, &prev);
    // prev already holds the rim at angle 0, so the fan starts at 1 and makes n triangles around
    // c.
    for (int i = 1; i <= n; ++i) {
      vec3 rim;
      ktbCirclePoint(&centre, radius, static_cast<float>((static_cast<double>(i) / n) * turn), 0,
                     &m, &rim);
      ktbEmitPolygon(&c, &prev, &rim, nullptr, v.layer, v.colour, blockMode);
      prev = rim;
    }
    if (blockMode == 4) ktbEndEntityBlock();
    return 1;
  }
  float thickness = static_cast<float>(v.thickness);
  float low = std::fmin(thickness, 0.0f), high = std::fmax(thickness, 0.0f);
  if (blockMode == 4) ktbBeginEntityBlock("CIRCLE", ordinal);
  vec3 centreLow, centreHigh;
  ktbCirclePoint(&centre, 0, 0, low, &m, &centreLow);
  ktbCirclePoint(&centre, 0, 0, high, &m, &centreHigh);
  vec3 prevLow, prevHigh, prevNormal;
  for (int i = 0; i <= n; ++i) {
    float angle = static_cast<float>((static_cast<double>(i) / n) * turn);
    vec3 rimLow, rimHigh;
    ktbCirclePoint(&centre, radius, angle, low, &m, &rimLow);
    ktbCirclePoint(&centre, radius, angle, high, &m, &rimHigh);
    vec3 normal = minus(rimLow, centreLow);
    // Pass 0 only sets the prev values, as in buildBand; the loop is repeated here because the
    // caps share its rim points.
    if (i > 0) {
      ktbSetVertexNormals(&prevNormal, &normal, &normal, &prevNormal);
      ktbEmitPolygon(&prevLow, &rimLow, &rimHigh, &prevHigh, v.layer, v.colour, blockMode);
      // The band quad above has used up the pending normals, so the caps are emitted without any.
      // The low triangle swaps its rim points to face the other way from the high one.
      if (ktbState.cap) {
        ktbEmitPolygon(&centreHigh, &prevHigh, &rimHigh, nullptr, v.layer, v.colour, blockMode);
        ktbEmitPolygon(&centreLow, &rimLow, &prevLow, nullptr, v.layer, v.colour, blockMode);
      }
    }
    prevLow = rimLow;
    prevHigh = rimHigh;
    prevNormal = normal;
  }
  if (blockMode == 4) ktbEndEntityBlock();
  return 1;
}

int ktbReadArc(FILE *f, int16_t code, int blockMode, int ordinal) {
  EntityValues v;
  if (!readValues(f, code, ARC, v)) return 0;
  if (isDropped(v)) return 1;
  // The end points are worked out for the verbose line alone, in entity coordinates, so the
  // trigonometry is skipped when nothing is printed.
  if (ktbState.verbose) {
    double sx = v.p[0].x + v.radius * std::cos(v.startAngle * kDegrees);
    double sy = v.p[0].y + v.radius * std::sin(v.startAngle * kDegrees);
    double ex = v.p[0].x + v.radius * std::cos(v.endAngle * kDegrees);
    double ey = v.p[0].y + v.radius * std::sin(v.endAngle * kDegrees);
    // Rounding leaves tiny remainders, such as the cosine of 90 degrees, and these are printed as
    // 0.
    auto small = [](double x) { return std::fabs(x) < 1e-5 ? 0.0 : x; };
    ktbTellLayer(v.layer);
    ktbVerbose("%s %g,%g %s %g,%g %g,%g\n", "ARC", small(sx), small(sy), "C", v.p[0].x, v.p[0].y,
               small(ex), small(ey));
    tellRest(v, true);
  }
  float start = static_cast<float>(v.startAngle * kDegrees);
  float end = static_cast<float>(v.endAngle * kDegrees);
  mat4 m;
  if (!ktbEntityMatrix(&m, &v.extrusion)) return 0;
  float sweep = end - start;
  // Equal angles give no band, while 0 to 360 gives a whole turn. A sweep that is not finite could
  // not be turned into a segment count.
  if (sweep == 0 || isZeroThickness(v.thickness) || !std::isfinite(sweep)) return 1;
  const float turn = static_cast<float>(2 * kPi);
  // Far-off angles would never come back by whole turns one at a time, and
  // more than two turns only repeat the band.
  if (sweep < -2 * turn) sweep = std::fmod(sweep, turn);
  while (sweep < 0) sweep += turn;
  // What remains lies between one and two turns: 900 degrees, or 2.5 turns, becomes 0.5 + 1 = 1.5
  // turns.
  if (sweep > 2 * turn) sweep = std::fmod(sweep, turn) + turn;
  if (blockMode == 4) ktbBeginEntityBlock("ARC", ordinal);
  // arcSegments counts the segments of a full turn, so the arc takes its share, rounded up. With
  // 16 per turn, 100 degrees gives 4.44 and so 5 segments; the call below raises the count to at
  // least 1.
  int n = static_cast<int>(std::ceil(ktbState.arcSegments * static_cast<double>(sweep) *
                                     0.15915494309189535));
  float thickness = static_cast<float>(v.thickness);
  buildBand(m, v.p[0], static_cast<float>(v.radius), start, sweep, n < 1 ? 1 : n,
            std::fmin(thickness, 0.0f), std::fmax(thickness, 0.0f), v.layer, v.colour, blockMode);
  if (blockMode == 4) ktbEndEntityBlock();
  return 1;
}

// SOLID and TRACE differ only in their row of kCodes, the word printed and the corner order.
static int readBox(FILE *f, int16_t code, int blockMode, int ordinal, EntityKind kind) {
  EntityValues v;
  if (!readValues(f, code, kind, v)) return 0;
  if (isDropped(v)) return 1;
  const char *word = kind == SOLID ? "SOLID" : "TRACE";
  ktbTellLayer(v.layer);
  tellCorners(word, v);
  tellRest(v, false);
  if (ktbColorIsMappedBlock(v.colour)) {
    vec3 mean = meanOfCorners(v);
    ktbInsertMappedBlock(v.colour, &mean);
    return 1;
  }
  mat4 m;
  if (!ktbEntityMatrix(&m, &v.extrusion)) return 0;
  if (blockMode == 4) ktbBeginEntityBlock(word, ordinal);
  // The swap works on a copy made after the verbose line, which therefore shows the corners in the
  // order they were read.
  vec3 corners[4] = {v.p[0], v.p[1], v.p[2], v.p[3]};
  if (kind == TRACE) std::swap(corners[2], corners[3]);
  buildBox(m, static_cast<float>(v.thickness), corners, v.layer, v.colour, blockMode);
  if (blockMode == 4) ktbEndEntityBlock();
  return 1;
}

int ktbReadSolid(FILE *f, int16_t code, int blockMode, int ordinal) {
  return readBox(f, code, blockMode, ordinal, SOLID);
}

int ktbReadTrace(FILE *f, int16_t code, int blockMode, int ordinal) {
  return readBox(f, code, blockMode, ordinal, TRACE);
}
