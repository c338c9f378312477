// The receiver being shot: the surface, its attr and the normal the light
// kinds' irradiance operations read (the surface's plane normal, or a
// vertex's own normal), and for area emitters the receiver point. Set by
// shooting before each surface and vertex; one per thread.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"
#include "solmesh.h"

QV_EXTERN_C_BEGIN

typedef struct shootReceiver {
  solSurface *surface;
  struct attr *attr;
  const vec3 *normal;  // never null while a surface is current
  vec3 point;          // the receiver point, for area emitters
} shootReceiver;

// The calling thread's current receiver.
QV_API shootReceiver *shootCurrentReceiver(void);
// Makes the surface current with its attr and its plane normal; null clears it.
QV_API void shootSetReceiver(solSurface *surface);
// Makes a normal current (a vertex's own); null goes back to the surface's plane normal.
QV_API void shootSetReceiverNormal(const vec3 *normal);

QV_EXTERN_C_END
