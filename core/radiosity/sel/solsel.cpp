// The selection ring with its undo record, and the operations that add
// many surfaces at once: all of them, by attr, and the rectangle pick.
#include "solsel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geommat.h"
#include "layertable.h"
#include "mesh.h"
#include "pool.h"
#include "qvmessage.h"
#include "solsel_private.h"
#include "surflist.h"
#include "surftree.h"

namespace {

enum UndoKind { kUndoNothing = 0, kUndoRemoved = 1, kUndoAdded = 2 };

struct Selection {
  pool links{};
  bool poolMade = false;
  solSelLink *head = nullptr;
  int count = 0;
  int undoKind = kUndoNothing;
  solSurface *undoItem = nullptr;
  solSelLink *undoLink = nullptr;  // the link an addition made
  int removeMode = 0;
};

Selection sel;

void clearUndo() {
  sel.undoKind = kUndoNothing;
  sel.undoItem = nullptr;
  sel.undoLink = nullptr;
}

void forgetRing() {
  sel.head = nullptr;
  sel.count = 0;
  clearUndo();
}

// Takes the link out of the ring and returns it to the pool.
void unlinkLink(solSelLink *link) {
  if (link->next == link) {
    sel.head = nullptr;
  } else {
    link->previous->next = link->next;
    link->next->previous = link->previous;
    if (sel.head == link) sel.head = link->next;
  }
  --sel.count;
  poolFree(&sel.links, link);
}

// The surfaces the ring held before a call that adds many: what it adds is
// searched for among these only, sorted for a binary search.
std::vector<const solSurface *> itemsBefore() {
  std::vector<const solSurface *> items;
  items.reserve(static_cast<size_t>(sel.count));
  if (solSelLink *link = sel.head) do {
      items.push_back(link->item);
      link = link->next;
    } while (link != sel.head);
  std::sort(items.begin(), items.end());
  return items;
}

bool heldBefore(const std::vector<const solSurface *> &items, const solSurface *s) {
  return std::binary_search(items.begin(), items.end(), s);
}

bool hasAttr(const solSurface *s, attr *const *attrs, int count) {
  for (int i = 0; i < count; ++i)
    if (s->attr == attrs[i]) return true;
  return false;
}

// Adds every surface on a layer that is on, not held before, and accepted
// by `wanted`; 0 when the pool ran out.
template <typename Wanted>
int addEvery(Wanted wanted) {
  std::vector<const solSurface *> before = itemsBefore();
  int result = 1;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    if (!selLayerIsOn(s) || !wanted(s) || heldBefore(before, s)) continue;
    if (!solSelAdd(s)) {
      result = 0;
      break;
    }
  }
  clearUndo();
  return result;
}

// ---- Rectangle pick ----

bool cornerInside(const vec3 &p, const mat4 *m, float xMin, float yMin, float xMax, float yMax) {
  vec3 q;
  geomPointTransformV(&q, &p, m);
  return q.x >= xMin && q.x <= xMax && q.y >= yMin && q.y <= yMax && q.z >= -1.0f && q.z <= 1.0f;
}

// Any corner inside (allCorners 1) or none outside (0); a surface without
// patches is never inside.
bool inRect(const solSurface *s, const mat4 *m, float xMin, float yMin, float xMax, float yMax,
            int allCorners) {
  if (!s->patches) return false;
  for (const solPatch *p = s->patches; p; p = p->next)
    for (const elementVertex *corner : p->root->corners) {
      if (!corner) continue;
      bool inside = cornerInside(corner->position, m, xMin, yMin, xMax, yMax);
      if (allCorners && inside) return true;
      if (!allCorners && !inside) return false;
    }
  return !allCorners;
}

constexpr float kResolutionTolerance = 0.005f;

// Which of the three outcomes of comparing the mean resolution r with the
// value v each comparison kind accepts.
struct Comparison {
  bool equal;  // |r - v| within the tolerance
  bool below;  // r below v beyond it
  bool above;  // r above v beyond it
};
constexpr Comparison kComparisons[] = {
    {true, false, false},  // SEL_COMPARE_EQUAL
    {false, true, true},   // SEL_COMPARE_NOT_EQUAL
    {false, true, false},  // SEL_COMPARE_LESS
    {false, false, true},  // SEL_COMPARE_GREATER
    {true, true, false},   // SEL_COMPARE_LESS_EQUAL
    {true, false, true},   // SEL_COMPARE_GREATER_EQUAL
};

bool compares(float r, float v, int kind) {
  if (r == 0.0f && v != 0.0f) return false;
  const Comparison &c = kComparisons[kind];
  if (r - v > kResolutionTolerance) return c.above;
  if (v - r > kResolutionTolerance) return c.below;
  return c.equal;
}

// Each part that the filter sets must hold, or with sense 0 must fail;
// the parts it leaves out (no attrs, comparison none) always pass.
bool passes(const solSurface *s, const solSelFilter *f, int sense) {
  bool want = sense != 0;
  if (f->attrCount > 0 && hasAttr(s, f->attrs, f->attrCount) != want) return false;
  for (int i = 0; i < f->flagTestCount; ++i) {
    const solSelFlagTest &test = f->flagTests[i];
    bool allSet = (s->flags & test.mask) == test.mask;
    if ((allSet == (test.wantSet != 0)) != want) return false;
  }
  if (f->comparison < SEL_COMPARE_EQUAL || f->comparison >= SEL_COMPARE_NONE) return true;
  return compares(surfAveragePatchArea(s), f->value, f->comparison) == want;
}

}  // namespace

bool selLayerIsOn(const solSurface *s) { return !s->layer || (s->layer->flags & LAYER_ON); }

void selDropSurface(const solSurface *item) {
  if (!item) return;
  if (sel.undoItem == item) clearUndo();
  while (solSelLink *link = solSelFind(item)) unlinkLink(link);
}

solSelLink *selNextLink(const solSelLink *link) {
  return link->next == sel.head ? nullptr : link->next;
}

void selKeepItems() {
  if (!sel.head) return;
  // Walk once round the ring as it was; unlinking moves the head on.
  solSelLink *link = sel.head;
  for (int n = sel.count; n > 0; --n) {
    solSelLink *next = link->next;
    if (!link->item) unlinkLink(link);
    link = next;
  }
  clearUndo();
}

// ---- Ring and undo ----

void solSelInit(void) {
  if (sel.poolMade) poolFreeAll(&sel.links);
  poolInit(&sel.links, sizeof(solSelLink), 16);
  sel.poolMade = true;
  forgetRing();
}

void solSelFree(void) {
  if (sel.poolMade) poolFreeAll(&sel.links);
  forgetRing();
}

unsigned solSelMemSize(void) { return sel.poolMade ? poolMemSize(&sel.links) : 0; }

solSelLink *solSelGet(void) { return sel.head; }

solSelLink *solSelFind(const solSurface *item) {
  solSelLink *link = sel.head;
  if (!link) return nullptr;
  do {
    if (link->item == item) return link;
    link = link->next;
  } while (link != sel.head);
  return nullptr;
}

int solSelAdd(solSurface *item) {
  if (!item) return 0;
  auto *link = static_cast<solSelLink *>(poolAlloc(&sel.links));
  if (!link) {
    messageSetLastError("qvmsg", 4912, static_cast<int>(sizeof(solSelLink)));
    return 0;
  }
  link->item = item;
  if (sel.head) {
    link->next = sel.head;
    link->previous = sel.head->previous;
    sel.head->previous->next = link;
    sel.head->previous = link;
  } else {
    link->next = link->previous = link;
  }
  sel.head = link;
  ++sel.count;
  sel.undoKind = kUndoAdded;
  sel.undoItem = item;
  sel.undoLink = link;
  return 1;
}

int solSelRemove(solSelLink *link) {
  if (!link) return 0;
  solSurface *item = link->item;
  unlinkLink(link);
  sel.undoKind = kUndoRemoved;
  sel.undoItem = item;
  sel.undoLink = nullptr;
  return 1;
}

int solSelToggle(solSurface *item) {
  if (solSelLink *link = solSelFind(item)) return solSelRemove(link);
  return solSelAdd(item);
}

int solSelUndo(void) {
  if (sel.undoKind == kUndoAdded) solSelRemove(sel.undoLink);
  return 1;
}

int solSelClear(void) {
  if (sel.poolMade) poolReset(&sel.links);
  forgetRing();
  return 1;
}

int solSelSetRemoveMode(int on) {
  int previous = sel.removeMode;
  sel.removeMode = on;
  return previous;
}

// ---- Adding many ----

int solSelAddAll(void) {
  return addEvery([](const solSurface *) { return true; });
}

int solSelAddByAttr(attr *const *attrs, int count) {
  if (!attrs || count <= 0) {
    clearUndo();
    return 1;
  }
  return addEvery([&](const solSurface *s) { return hasAttr(s, attrs, count); });
}

int solSelInRect(const mat4 *matrix, float xMin, float yMin, float xMax, float yMax, int allCorners,
                 const solSelFilter *filter, int sense) {
  if (!filter || !matrix) return 1;
  surfTreeNode *top = surfTreeTop();
  std::vector<const solSurface *> before = itemsBefore();
  int result = 1;
  for (surfTreeNode *node = top, *end = top ? top->skip : nullptr; node && node < end; ++node) {
    solSurface *s = node->surface;
    if (!s || !selLayerIsOn(s) || !passes(s, filter, sense) ||
        !inRect(s, matrix, xMin, yMin, xMax, yMax, allCorners))
      continue;
    if (sel.removeMode) {
      if (solSelLink *link = solSelFind(s)) solSelRemove(link);
    } else if (!heldBefore(before, s) && !solSelAdd(s)) {
      result = 0;
      break;
    }
  }
  clearUndo();
  return result;
}
