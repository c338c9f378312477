// The surface and face iterators of the mesh extraction, and the colour
// state a surface iterator takes from the solution.
#include <cstdlib>

#include "attrtable.h"
#include "facemesh_private.h"
#include "layertable.h"
#include "procparams.h"
#include "qvmessage.h"
#include "solcurrent.h"
#include "soltonemap.h"
#include "surflist.h"
#include "texsurface.h"

struct surfaceIterator {
  solSurface *current;  // null before the first step
  int visibleOnly;
};

struct faceIterator {
  solSurface *surface;
  solPatch *nextPatch;
  textureOrientation *orientation;  // with the attr's texture on, else null
};

namespace {

FaceColourState colours;

template <typename T>
T *allocRecord() {
  auto *record = static_cast<T *>(std::calloc(1, sizeof(T)));
  if (!record) messageSetLastError("qvmsg", 4912, static_cast<int>(sizeof(T)));
  return record;
}

// The tone map is fetched anew for every iteration: the display settings
// may have changed since the last, and a solution freed since then has
// taken its record with it.
void takeColourState() {
  const toneMap *map = solGetToneMap();
  colours.hasMap = map != nullptr;
  if (map) colours.map = *map;
  colorSetGray(&colours.ambient, 0.0f);
  float strength = 0.0f;
  color term;
  if (solGetDisplayAmbient(&strength) && strength > 0.0f && solGetAmbientTerm(&term))
    colorScale(&colours.ambient, &term, strength * 0.01f);
}

bool layerOff(const solSurface *s) { return s->layer && !(s->layer->flags & LAYER_ON); }

bool environmentKind(const textureOrientation *o) {
  return o && (o->flags & TEXORIENT_KIND_MASK) == TEXORIENT_ENVIRONMENT;
}

}  // namespace

const FaceColourState &faceColourState() { return colours; }

// ---- Surfaces ----

surfaceIterator *surfaceIterNew(void) {
  takeColourState();
  return allocRecord<surfaceIterator>();
}

surfaceIterator *surfaceIterSetVisibleOnly(surfaceIterator *it, int on) {
  if (it) it->visibleOnly = on;
  return it;
}

faceIterator *surfaceIterNext(surfaceIterator *it) {
  if (!it) return nullptr;
  solSurface *s = surfListNext(it->current);
  while (s && it->visibleOnly && layerOff(s)) s = surfListNext(s);
  it->current = s;
  if (!s) return nullptr;
  auto *faces = allocRecord<faceIterator>();
  if (!faces) return nullptr;
  faces->surface = s;
  faces->nextPatch = s->patches;
  if (s->attr && (s->attr->flags & ATTR_TEXTURE_ON)) faces->orientation = texOrientOfSurface(s);
  return faces;
}

// ---- Faces of a surface ----

attr *faceIterAttr(const faceIterator *it) { return it ? it->surface->attr : nullptr; }

int faceIterHasNormals(const faceIterator *it) {
  return it && (it->surface->flags & SURF_NORMALS) ? 1 : 0;
}

int faceIterNoMapping(const faceIterator *it) {
  return it && environmentKind(it->orientation) ? 1 : 0;
}

int faceIterMaxLevel(const faceIterator *it) {
  if (!it) return 0;
  int deepest = 0;
  for (const solPatch *p = it->surface->patches; p; p = p->next) {
    int depth = elementTreeDepth(p->root);
    if (depth > deepest) deepest = depth;
  }
  return deepest;
}

faceIterator *faceIterRewind(faceIterator *it) {
  if (it) it->nextPatch = it->surface->patches;
  return it;
}

faceMesh *faceIterNext(faceIterator *it) {
  if (!it || !it->nextPatch) return nullptr;
  solPatch *patch = it->nextPatch;
  faceMesh *mesh = faceMeshCreate(it->surface, patch, it->orientation);
  if (mesh) it->nextPatch = patch->next;
  return mesh;
}
