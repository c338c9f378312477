// The surface list itself: its state, the walk in list order and what the
// surfaces use. Its edits stand above the modules they notify (surflistedit.h).
#include "surflist.h"
#include "surflist_private.h"

namespace surflist {
State state;
}
using surflist::state;

solSurface *surfListNext(const solSurface *surface) {
  return surface ? surface->next : state.head;
}

int surfAttrInUse(const attr *a) {
  for (solSurface *s = state.head; s; s = s->next)
    if (s->attr == a) return 1;
  return 0;
}

int surfLayerInUse(const layer *l) {
  for (solSurface *s = state.head; s; s = s->next)
    if (s->layer == l) return 1;
  return 0;
}
