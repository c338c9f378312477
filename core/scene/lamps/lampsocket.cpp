/*
 * Builds lamp sockets in a model's pool and moves them to and from the text scene format. The
 * builders take a zeroed record, store the points that place the socket and derive the frame that
 * orients the light from a direction, a target or the corners. The writer puts out that frame and
 * the points; the reader takes them back, or for read versions below 5 rebuilds the frame from the
 * older fields. The read version kept by the lamp code picks the layout, so it has to be set
 * before a socket is read.
 */
#include "lampsocket.h"

#include <cstring>

#include "geomvec.h"
#include "lamptable.h"
#include "lidframe.h"
#include "modelrecord.h"
#include "parse_error.h"
#include "prepstate.h"
#include "scenefile.h"

namespace {

// The record is cleared so that fields the kind does not use read as zero, such as the fourth
// point of a triangle, whatever the pool hands back.
lampSocket *allocSocket(model *m, uint16_t kind) {
  lampSocket *s = lampSocketAlloc(m);
  if (s) {
    std::memset(s, 0, sizeof *s);
    s->kind = kind;
  }
  return s;
}

// Socket kinds share their numbers with the lamp kinds, so the lamp kind names serve as socket
// type words. A word that matches none gives -1.
int kindOf(const char *word) {
  for (int kind = LAMP_NONE; kind <= LAMP_DIRECTIONAL; ++kind)
    if (std::strncmp(word, lampKindName(kind), 30) == 0) return kind;
  return -1;
}

// The blank that opens each format skips line breaks and indentation, so the label may stand on
// the next line. Fewer than three numbers is a failure.
int readPoint(FILE *f, const char *format, vec3 *p) {
  return std::fscanf(f, format, &p->x, &p->y, &p->z) == 3;
}

void writePoint(FILE *f, const char *prefix, const char *label, const vec3 *p) {
  std::fprintf(f, "%s\t%s", prefix, label);
  geomVec3Print(f, p);
  std::fprintf(f, "\n");
}

}  // namespace

lampSocket *lampSocketAlloc(model *m) { return static_cast<lampSocket *>(poolAlloc(&m->lampSocketPool)); }

void lampSocketFree(model *m, lampSocket *s) { poolFree(&m->lampSocketPool, s); }

lampSocket *lampSocketPoint(model *m, const vec3 *location, const vec3 *direction) {
  lampSocket *s = allocSocket(m, SOCKET_POINT);
  if (!s) return nullptr;
  lidFrameFromDirection(&s->frame, direction);
  s->location = *location;
  return s;
}

lampSocket *lampSocketLine(model *m, const vec3 *p1, const vec3 *p2, const vec3 *up) {
  lampSocket *s = allocSocket(m, SOCKET_LINE);
  if (!s) return nullptr;
  lidFrameFromTarget(&s->frame, p1, p2, up, 1);
  s->endPoint1 = *p1;
  s->endPoint2 = *p2;
  return s;
}

lampSocket *lampSocketPolygon(model *m, const vec3 *p1, const vec3 *p2, const vec3 *p3,
                              const vec3 *p4) {
  lampSocket *s = allocSocket(m, SOCKET_POLYGON);
  if (!s) return nullptr;
  s->points[0] = *p1;
  s->points[1] = *p2;
  s->points[2] = *p3;
  // A triangle may arrive as four points with the last repeated: (1, 1, 0) after (1, 1, 0) counts
  // as three. The comparison is exact, so the slightest difference makes it four.
  bool four = p4 && (p4->x != p3->x || p4->y != p3->y || p4->z != p3->z);
  s->pointCount = four ? 4 : 3;
  if (four) s->points[3] = *p4;
  // The frame is worked out from the stored count and points, so both must be set by now.
  lidFrameFromPolygon(&s->frame, s->pointCount, s->points);
  return s;
}

lampSocket *lampSocketOther(model *m, const vec3 *location, const vec3 *direction) {
  lampSocket *s = allocSocket(m, SOCKET_DIRECTIONAL);
  if (!s) return nullptr;
  lidFrameFromDirectionAlias(&s->frame, direction);
  s->location = *location;
  return s;
}

// The socket holds no pointers, so assigning the struct copies it whole. The copy belongs to the
// pool of m, which may be another model than the source's.
lampSocket *lampSocketCopy(model *m, const lampSocket *s) {
  if (!s) return nullptr;
  lampSocket *copy = lampSocketAlloc(m);
  if (copy) *copy = *s;
  return copy;
}

// The caller's array needs room for four points, the most a polygon gives.
int lampSocketPoints(const lampSocket *s, vec3 *points) {
  switch (s->kind) {
    case SOCKET_POINT:
    case SOCKET_DIRECTIONAL:
      points[0] = s->location;
      return 1;
    case SOCKET_LINE:
      points[0] = s->endPoint1;
      points[1] = s->endPoint2;
      return 2;
    case SOCKET_POLYGON: {
      // A stored count other than 4 is taken as 3, which keeps the loop inside both arrays.
      int n = s->pointCount == 4 ? 4 : 3;
      for (int i = 0; i < n; ++i) points[i] = s->points[i];
      return n;
    }
    default:
      return 0;
  }
}

void lampSocketWriteAscii(FILE *f, const lampSocket *s, const char *prefix) {
  std::fprintf(f, "%sSocket:\n", prefix);
  std::fprintf(f, "%s\tType: %s\n", prefix, lampKindName(s->kind));
  const float *v = s->frame.m;
  // The frame goes out column by column, elements 0 3 6, then 1 4 7, then 2 5 8, so each group of
  // three is one axis; the reader has to use the same order. Sixteen digits exceed the nine a
  // float needs to come back exactly.
  std::fprintf(f, "%s\tFrame: %.16lg %.16lg %.16lg %.16lg %.16lg %.16lg %.16lg %.16lg %.16lg\n",
               prefix, double(v[0]), double(v[3]), double(v[6]), double(v[1]), double(v[4]),
               double(v[7]), double(v[2]), double(v[5]), double(v[8]));
  switch (s->kind) {
    case SOCKET_POINT:
    case SOCKET_DIRECTIONAL:
      writePoint(f, prefix, "Location: ", &s->location);
      break;
    case SOCKET_LINE:
      writePoint(f, prefix, "End Point 1: ", &s->endPoint1);
      writePoint(f, prefix, "End Point 2: ", &s->endPoint2);
      break;
    case SOCKET_POLYGON: {
      std::fprintf(f, "%s\tNpts: %d\n", prefix, s->pointCount);
      const char *labels[] = {"Pt1: ", "Pt2: ", "Pt3: ", "Pt4: "};
      for (int i = 0; i < s->pointCount && i < 4; ++i) writePoint(f, prefix, labels[i], &s->points[i]);
      break;
    }
    default:
      break;
  }
}

int lampSocketReadAscii(FILE *f, model *m, lampSocket **out) {
  *out = nullptr;
  // A socket is optional: when another word follows, the stream goes back here and the result is 1
  // with *out null, so the caller can read that word itself.
  long start = std::ftell(f);
  char word[32];
  if (!sceneReadWord(f, word, sizeof word)) return parseError(f, 0, 6494);
  if (std::strcmp(word, "Socket:") != 0) {
    std::fseek(f, start, SEEK_SET);
    return 1;
  }
  if (std::fscanf(f, " Type: %31s", word) != 1) return parseError(f, 0, 6495);
  int kind = kindOf(word);
  if (kind < 0) return parseError(f, 0, 6496, word);
  // The text is parsed into a local socket and a pool record is taken only at the end, so the
  // error returns on the way have nothing to free.
  lampSocket s{};
  s.kind = static_cast<uint16_t>(kind);
  if (lampGetReadVersion() >= 5) {
    float *v = s.frame.m;
    if (std::fscanf(f, " Frame: %g %g %g %g %g %g %g %g %g", &v[0], &v[3], &v[6], &v[1], &v[4],
                    &v[7], &v[2], &v[5], &v[8]) != 9)
      return parseError(f, 0, 6506);
    switch (kind) {
      case SOCKET_POINT:
        if (!readPoint(f, " Location: %g %g %g", &s.location)) return parseError(f, 0, 6507);
        break;
      case SOCKET_LINE:
        if (!readPoint(f, " End Point 1: %g %g %g", &s.endPoint1)) return parseError(f, 0, 6508);
        if (!readPoint(f, " End Point 2: %g %g %g", &s.endPoint2)) return parseError(f, 0, 6509);
        break;
      case SOCKET_POLYGON:
        if (std::fscanf(f, " Npts: %hd", &s.pointCount) != 1 || s.pointCount < 3 ||
            s.pointCount > 4)
          return parseError(f, 0, 6510);
        for (int i = 0; i < s.pointCount; ++i) {
          char format[32];
          // For i = 0 this makes " Pt1: %g %g %g"; the doubled percent signs come out of snprintf
          // as single ones.
          std::snprintf(format, sizeof format, " Pt%d: %%g %%g %%g", i + 1);
          if (!readPoint(f, format, &s.points[i])) return parseError(f, 0, 6511);
        }
        break;
      case SOCKET_DIRECTIONAL:
        if (!readPoint(f, " Location: %g %g %g", &s.location)) return parseError(f, 0, 6512);
        break;
      default:
        break;
    }
  } else {
    vec3 direction;
    switch (kind) {
      case SOCKET_POINT:
        if (!readPoint(f, " Location: %g %g %g", &s.location)) return parseError(f, 0, 6497);
        // The old point layout carries no direction; null selects the default (0, 0, -1).
        lidFrameFromDirection(&s.frame, nullptr);
        break;
      case SOCKET_SPOT:
        if (!readPoint(f, " Location: %g %g %g", &s.location)) return parseError(f, 0, 6498);
        if (!readPoint(f, " Direction: %g %g %g", &direction)) return parseError(f, 0, 6499);
        // An old spot becomes a point socket, its aim kept in the frame.
        s.kind = SOCKET_POINT;
        lidFrameFromDirection(&s.frame, &direction);
        break;
      case SOCKET_LINE:
        if (!readPoint(f, " End Point 1: %g %g %g", &s.endPoint1)) return parseError(f, 0, 6500);
        if (!readPoint(f, " End Point 2: %g %g %g", &s.endPoint2)) return parseError(f, 0, 6501);
        lidFrameFromTarget(&s.frame, &s.endPoint1, &s.endPoint2, nullptr, 1);
        break;
      case SOCKET_POLYGON:
        if (std::fscanf(f, " Npts: %hd", &s.pointCount) != 1) return parseError(f, 0, 6502);
        if (s.pointCount < 3 || s.pointCount > 4) return parseError(f, 0, 6510);
        for (int i = 0; i < s.pointCount; ++i) {
          char format[32];
          std::snprintf(format, sizeof format, " Pt%d: %%g %%g %%g", i + 1);
          if (!readPoint(f, format, &s.points[i])) return parseError(f, 0, 6503);
        }
        lidFrameFromPolygon(&s.frame, s.pointCount, s.points);
        break;
      case SOCKET_DIRECTIONAL:
        // Below file version 2 there is no location line, and the location stays zero from the
        // initialiser. This tests the model's file version, not the lamp read version used above.
        if (modelGetFileVersion() >= 2 && !readPoint(f, " Location: %g %g %g", &s.location))
          return parseError(f, 0, 6504);
        if (!readPoint(f, " Direction: %g %g %g", &direction)) return parseError(f, 0, 6505);
        lidFrameFromDirectionAlias(&s.frame, &direction);
        break;
      default:
        break;
    }
  }
  *out = lampSocketCopy(m, &s);
  if (!*out) return parseError(f, 0, 6513);
  return 1;
}
