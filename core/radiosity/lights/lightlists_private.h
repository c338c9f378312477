// The two light lists as the files of the light-list module share them.
#pragma once

#include "layertable.h"
#include "light.h"
#include "pool.h"

namespace lightlists {

struct Node {
  light *l;
  Node *next;
};

// A FIFO of pooled nodes with a cursor of its own.
struct List {
  Node *head;
  Node *tail;
  Node *cursor;
  pool nodes;
  bool begun;
};

extern List pending;
extern List shot;

// Both cached power sums must be recomputed.
void markStale();

// Calls f on each light of a list, head first; f may not change the list.
template <typename F>
void forEach(const List &list, F f) {
  for (Node *n = list.head; n; n = n->next) f(n->l);
}

// Whether the light's layer, when it has one, has the flag.
inline bool layerHas(const light *l, uint16_t flag) { return !l->layer || (l->layer->flags & flag); }

}  // namespace lightlists
