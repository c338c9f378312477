// Stacks of edges still to be looked at by the triangulation's steps.
#include "geomtriangulate.h"
#include "qvmessage.h"
#include "tripools.h"

using namespace qvgeom;

void geomWorkStackInit(geomWorkStack *s) { s->top = nullptr; }

void geomWorkStackFree(geomWorkStack *s) {
  while (geomWorkStackPop(s)) {
  }
}

// Null means the stack is empty, so a null edge must not be pushed: geomWorkStackFree would stop
// there and keep the nodes below.
qeEdge *geomWorkStackPop(geomWorkStack *s) {
  triWorkNode *node = s->top;
  if (!node) return nullptr;
  qeEdge *e = node->edge;
  s->top = node->next;
  triWorkNodeFree(node);
  return e;
}

int geomWorkStackPush(geomWorkStack *s, qeEdge *e) {
  triWorkNode *node = triWorkNodeAlloc();
  // The stack is still unchanged here, so the caller can free it as usual.
  if (!node) {
    messageTell("qvmsg", 5, 4896);
    return 0;
  }
  *node = {e, s->top};
  s->top = node;
  return 1;
}
