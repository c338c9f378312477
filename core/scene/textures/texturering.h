// Private to the texture table's files: a walk of the ring, newest first.
// The visit may delete the texture it is given.
#pragma once

#include "texturetable.h"

template <typename Visit>
void textureTableForEach(textureTable *table, Visit visit) {
  namedRecord *head = table->named.head;
  if (!head) return;
  namedRecord *r = head;
  do {
    namedRecord *next = r->next;
    visit(reinterpret_cast<texture *>(r));
    r = next;
  } while (r != head);
}
