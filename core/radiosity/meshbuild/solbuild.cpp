// The solution API's entries that build the mesh: forwarders to the mesh
// modules and the window lights.
#include "solbuild.h"

#include "lightlists.h"
#include "mesh.h"
#include "occltree.h"
#include "surflistedit.h"
#include "texsurface.h"
#include "vertex.h"
#include "windowlight.h"

// Forwards mesh building to the vertex, surface, patch, texture-orientation and light-list modules
// and keeps no state of its own. Vertices and a surface come first because a patch is made from
// both, and neighbours can be stored only once the patches exist. Texture orientations and window
// lights are set on an existing surface.
elementVertex *solNewVertex(const vec3 *position, const vec3 *normal, const vec3 *texCoords) {
  return vertexNew(position, normal, texCoords);
}

solSurface *solAddSurface(uint16_t flags, const vec3 *normal, float offset, attr *a, layer *l) {
  solSurface *surface = surfCreate(normal, offset, a, l);
  if (!surface) return nullptr;
  // ORed rather than assigned, so bits that surfCreate set survive; the surface joins the list
  // only once its flags are complete.
  surface->flags |= flags;
  surfListAdd(surface);
  return surface;
}

solPatch *solAddPatch(solSurface *surface, elementVertex *c1, elementVertex *c2,
                      elementVertex *c3, elementVertex *c4, float resolution) {
  return patchCreate(surface, c1, c2, c3, c4, resolution);
}

void solSetPatchNeighbours(solPatch *patch, solPatch *n0, solPatch *n1, solPatch *n2,
                           solPatch *n3) {
  patchSetNeighbours(patch, n0, n1, n2, n3);
}

int solSurfaceSetTextureOrientation(solSurface *surface, const vec3 *v0, const vec3 *v1,
                                    const vec3 *v2, uint16_t flags) {
  if (!surface || !v0 || !v1 || !v2) return 0;
  textureOrientation record;
  texOrientSet(&record, surface, static_cast<uint16_t>(flags | 1), v0, v1, v2);
  return texOrientAttach(surface, &record) ? 1 : 0;
}

int solSurfaceSetWindow(solSurface *surface, int on, int value) {
  if (!surface) return 0;
  int result = 1;
  if (!on) {
    result = lightListsRemoveWindows(surface);
  } else if (light *window = lightListsFindWindow(surface)) {
    // An existing window light is changed in place, so switching on twice does not add a second
    // one.
    windowLightSetOpening(static_cast<windowLight *>(window->record), value);
  } else if (!lightListsAddWindow(surface, value, 0)) {
    result = 0;
  }
  // Reached on every path past the null check, even when no window light could be added.
  occlMarkDirty(1, 0);
  return result;
}
