// The surface list: order and edits.
#include "surflist.h"

namespace {
solSurface *listHead;
solSurface *listTail;
}  // namespace

void surfListAdd(solSurface *surface) {
  if (!surface) return;
  surface->next = nullptr;
  // A null tail means the list is empty, so the first surface added becomes both head and tail.
  if (listTail)
    listTail->next = surface;
  else
    listHead = surface;
  listTail = surface;
}

solSurface *surfListNext(const solSurface *surface) {
  return surface ? surface->next : listHead;
}
