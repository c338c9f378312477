// Copying a list of lamp instances, the lamp and the owner of each copy
// found by the caller: within one model or into another.
#pragma once

#include "lampsocket.h"

// Prepends a copy of each source instance, taking lamp and owner from the
// functions given; the list comes out reversed. 0 when a lamp or an owner
// is missing or memory runs out.
template <typename LampOf, typename OwnerOf>
int lampInstancesCopyWith(model *m, lampInstance **list, const lampInstance *source, LampOf lampOf,
                          OwnerOf ownerOf) {
  for (const lampInstance *s = source; s; s = s->next) {
    lamp *l = lampOf(s);
    block *owner = ownerOf(s);
    if (!l || !owner) return 0;
    lampInstance *copy = lampInstanceCreate(m, l, owner);
    if (!copy) return 0;
    copy->flags = s->flags;
    copy->next = *list;
    *list = copy;
  }
  return 1;
}
