// Lamp sockets (the emitting geometry a block carries) and lamp instances
// (the binding of a lamp to a block or to an instance of a block).
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "qvapi.h"
#include "qvcolor.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Socket kinds (also the lamp kinds).
enum {
  SOCKET_POINT = 1,
  SOCKET_SPOT = 2,  // old files only
  SOCKET_LINE = 3,
  SOCKET_POLYGON = 4,
  SOCKET_DIRECTIONAL = 5,
};

struct lampSocket {
  uint16_t kind;
  mat3 frame;          // orients the distribution; row by row, its columns are the axes
  vec3 location;       // point and directional sockets
  vec3 endPoint1;      // line sockets
  vec3 endPoint2;
  int16_t pointCount;  // polygon sockets: 3 or 4
  vec3 points[4];      // the fourth zero for a triangle
};

struct lampInstance {
  uint16_t flags;
  struct lamp *lamp;          // counted reference
  block *owner;        // the block whose socket the lamp lights
  char *blockName;     // owner block named by a text read, until it is resolved
  lampInstance *next;
};

// ---- Sockets (from the model's socket pool) ----

QV_API lampSocket *lampSocketAlloc(model *m);
QV_API void lampSocketFree(model *m, lampSocket *s);
// A point socket aimed along the direction ((0, 0, -1) when null).
QV_API lampSocket *lampSocketPoint(model *m, const vec3 *location, const vec3 *direction);
// A line socket from p1 to p2, its frame turned by `up`.
QV_API lampSocket *lampSocketLine(model *m, const vec3 *p1, const vec3 *p2, const vec3 *up);
// A polygon socket of three points, or four when p4 is given and differs from p3.
QV_API lampSocket *lampSocketPolygon(model *m, const vec3 *p1, const vec3 *p2, const vec3 *p3,
                                     const vec3 *p4);
// A directional socket.
QV_API lampSocket *lampSocketOther(model *m, const vec3 *location, const vec3 *direction);
QV_API lampSocket *lampSocketCopy(model *m, const lampSocket *s);
// The points that place the socket (location, end points or corners); their count.
QV_API int lampSocketPoints(const lampSocket *s, vec3 *points);
QV_API void lampSocketWriteAscii(FILE *f, const lampSocket *s, const char *prefix);
// Reads a socket when the next word is "Socket:" (else *s stays null and 1).
QV_API int lampSocketReadAscii(FILE *f, model *m, lampSocket **s);

// ---- Lamp instances ----

// A lamp instance (the lamp counted); null when memory runs out.
QV_API lampInstance *lampInstanceCreate(model *m, lamp *l, block *owner);
QV_API void lampInstanceFree(model *m, lampInstance *li);
// In a list of lamp instances: gives the entry of `owner` the lamp (moving
// the lamps' reference counts), adds one at the head, or with a null lamp
// removes it. The entry, or null when removed or memory runs out.
QV_API lampInstance *lampInstanceListSet(model *m, lampInstance **list, lamp *l, block *owner);
// Frees a whole list.
QV_API void lampInstancesFree(model *m, lampInstance *list);
// Copies a list by lamp and block names into the model's tables, prepending
// (the copies come out reversed); 0 when a name is missing or memory runs out.
QV_API int lampInstancesCopy(model *m, lampInstance **list, const lampInstance *source);
QV_API void lampInstanceWriteAscii(FILE *f, const lampInstance *first, const char *prefix);
// Reads the lamp instances that follow, each put at the front of *list.
QV_API int lampInstanceReadAscii(FILE *f, model *m, lampInstance **list);
// The luminous output colour of a lamp instance by the kind of its owner's socket.
QV_API void lampInstanceOutput(const lampInstance *li, color *out);

QV_EXTERN_C_END
