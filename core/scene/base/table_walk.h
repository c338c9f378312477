// Walks over the records of a named table in ring order (newest first) that
// stay safe when the visitor deletes records: the ring is copied first.
#pragma once

#include <vector>

#include "named_table.h"

template <typename Record, typename Visit>
void tableForEach(const namedTable &table, Visit visit) {
  std::vector<Record *> records;
  if (namedRecord *head = table.head) {
    namedRecord *r = head;
    do {
      records.push_back(reinterpret_cast<Record *>(r));
      r = r->next;
    } while (r != head);
  }
  for (Record *r : records) visit(r);
}
