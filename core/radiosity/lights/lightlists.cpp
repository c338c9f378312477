// The pending and shot light lists: primitives, the choice of the next
// light, the edits that keep a solution consistent, the cached power sums,
// counts and finds.
#include "lightlists.h"
#include "surflist.h"

#include <cstring>

#include "layertable.h"
#include "lightlists_private.h"
#include "natlight.h"
#include "qvmessage.h"

namespace lightlists {

// Holds lights still to be shot, and deletions: lights whose energy has to be taken back out by a
// negative shot.
List pending;
List shot;

namespace {

// A power sum with the natural-light change count it was made at.
struct PowerSum {
  // For a new light of power 5 and a deletion of power 3, net is 2 and gross is 8.
  color net;
  color gross;
  bool stale = true;
  // Compared with natLightChangeCount() on each request, so a changed count forces a new sum even
  // when no list was edited.
  uint32_t naturalCount = 0;
};

PowerSum pendingSum;
PowerSum totalSum;
bool listsInitialised = false;
// The iterator over both lists: 0 start, 1 pending, 2 shot, 3 finished.
int iterState = 3;

void begin(List &list) {
  poolInit(&list.nodes, sizeof(Node), 16);
  list.begun = true;
}

// The nodes go either way. With freeLights false the light records survive, and whoever cleared
// the list must still hold or release them.
void clear(List &list, bool freeLights) {
  if (freeLights)
    for (Node *n = list.head; n; n = n->next) lightFree(n->l);
  poolReset(&list.nodes);
  list.head = list.tail = list.cursor = nullptr;
}

void end(List &list) {
  clear(list, true);
  poolFreeAll(&list.nodes);
}

// Sets the node pool up on first use. The node is the one thing that can fail, and it is taken
// before any pointer changes, so a failed call leaves the list as it was and the light with the
// caller.
int append(List &list, light *l) {
  if (!list.begun) begin(list);
  auto *n = static_cast<Node *>(poolAlloc(&list.nodes));
  if (!n) {
    messageSetLastError("qvmsg", 12847);
    return 0;
  }
  n->l = l;
  n->next = nullptr;
  if (list.tail)
    list.tail->next = n;
  else
    list.head = n;
  list.tail = n;
  return 1;
}

// prev must be the node just before n, or null when n is the head. The light itself is left alone.
// For a list of one node, head and tail both become null.
void unlink(List &list, Node *prev, Node *n) {
  if (prev)
    prev->next = n->next;
  else
    list.head = n->next;
  if (list.tail == n) list.tail = prev;
  // A walk under way goes on with the following node instead of reading a freed one.
  if (list.cursor == n) list.cursor = n->next;
  poolFree(&list.nodes, n);
}

// Matches by address, not by content, and gives 0 when the light is not in this list. A removed
// light belongs to the caller again.
int remove(List &list, const light *l) {
  for (Node *prev = nullptr, *n = list.head; n; prev = n, n = n->next)
    if (n->l == l) {
      unlink(list, prev, n);
      return 1;
    }
  return 0;
}

light *pop(List &list) {
  Node *n = list.head;
  if (!n) return nullptr;
  light *l = n->l;
  unlink(list, nullptr, n);
  return l;
}

light *next(List &list) {
  if (!list.cursor) return nullptr;
  light *l = list.cursor->l;
  // The cursor moves on before the light is handed out, so the caller may remove or free that
  // light and still continue the walk.
  list.cursor = list.cursor->next;
  return l;
}

bool isKind(const light *l, const char *name) { return std::strcmp(lightTypeName(l), name) == 0; }

bool fresh(const PowerSum &sum) { return !sum.stale && sum.naturalCount == natLightChangeCount(); }

void settle(PowerSum &sum) {
  sum.stale = false;
  sum.naturalCount = natLightChangeCount();
}

// Adds a light's power to gross and, negated for a deletion, to net.
void addPower(PowerSum &sum, const light *l, bool negate) {
  color power;
  lightGetColor(l, &power);
  if (negate)
    colorSubtract(&sum.net, &sum.net, &power);
  else
    colorAdd(&sum.net, &sum.net, &power);
  colorAdd(&sum.gross, &sum.gross, &power);
}

void restart(PowerSum &sum) {
  colorSetGray(&sum.net, 0.0f);
  colorSetGray(&sum.gross, 0.0f);
}

void handOut(const PowerSum &sum, color *net, color *gross) {
  if (net) *net = sum.net;
  if (gross) *gross = sum.gross;
}

// A deletion waiting in the pending list is no longer a light of the scene, so it is left out. The
// layer matters only when visibleOnly is set.
bool counted(const light *l, bool pendingList, int visibleOnly) {
  if (pendingList && (l->flags & LIGHT_DELETED)) return false;
  if (!lightIsOn(l)) return false;
  return !visibleOnly || layerHas(l, LAYER_ON);
}

// Pending lights are looked at before shot ones. Deletions are skipped, so a sun or sky on its way
// out does not stand in the way of its replacement.
template <typename Match>
light *findFirst(Match match) {
  for (Node *n = pending.head; n; n = n->next)
    if (!(n->l->flags & LIGHT_DELETED) && match(n->l)) return n->l;
  for (Node *n = shot.head; n; n = n->next)
    if (match(n->l)) return n->l;
  return nullptr;
}

// lightListsAdd for a replacement record: a copy that is not listed
// (no node, or a sun or sky already listed) is freed. The listed light, or null.
light *addOrDrop(light *copy) {
  light *listed = lightListsAdd(copy);
  if (listed != copy) lightFree(copy);
  return listed;
}

}  // namespace

void markStale() {
  pendingSum.stale = true;
  totalSum.stale = true;
}

}  // namespace lightlists

using namespace lightlists;

// ---- Primitives ----

void pendingListBegin(void) {
  // A repeated begin frees the lights still listed as well as the nodes.
  if (pending.begun) end(pending);
  begin(pending);
  pending.head = pending.tail = pending.cursor = nullptr;
}
void shotListBegin(void) {
  if (shot.begun) end(shot);
  begin(shot);
  shot.head = shot.tail = shot.cursor = nullptr;
}
void pendingListClear(int freeLights) { clear(pending, freeLights != 0); }
void shotListClear(int freeLights) { clear(shot, freeLights != 0); }
void pendingListEnd(void) { end(pending); }
void shotListEnd(void) { end(shot); }
// This cursor is also the one lightIterNext walks with, so the two kinds of walk over a list
// cannot be interleaved.
void pendingListRewind(void) { pending.cursor = pending.head; }
light *pendingListNext(void) { return next(pending); }
void shotListRewind(void) { shot.cursor = shot.head; }
light *shotListNext(void) { return next(shot); }
light *pendingListPop(void) { return pop(pending); }
light *shotListPop(void) { return pop(shot); }

// The flag changes only once the light is listed. The cached sums are not touched here: a caller
// that changes what they cover calls markStale itself.
int pendingListAdd(light *l) {
  if (!append(pending, l)) return 0;
  l->flags &= static_cast<uint16_t>(~LIGHT_SHOT);
  return 1;
}

int shotListAdd(light *l) {
  if (!append(shot, l)) return 0;
  l->flags |= LIGHT_SHOT;
  l->flags &= static_cast<uint16_t>(~LIGHT_NO_UNSHOT);
  return 1;
}

int pendingListRemove(light *l) { return remove(pending, l); }
int shotListRemove(light *l) { return remove(shot, l); }
int pendingListHas(const light *l) {
  for (Node *n = pending.head; n; n = n->next)
    if (n->l == l) return 1;
  return 0;
}
unsigned pendingListMemSize(void) { return poolMemSize(&pending.nodes); }
unsigned shotListMemSize(void) { return poolMemSize(&shot.nodes); }
unsigned lightListsMemSize(void) {
  return pendingListMemSize() + shotListMemSize() + lightsMemSize();
}

// A deletion is returned as soon as it is met, even when its layer is off, since that test comes
// after it. Among new lights the first of equal magnitude wins: of 2, 5 and 5 the earlier 5 is
// chosen.
light *pendingListBrightest(void) {
  float best = -1.0f;
  light *chosen = nullptr;
  for (Node *n = pending.head; n; n = n->next) {
    light *l = n->l;
    if (!lightIsOn(l)) continue;
    color power;
    lightGetColor(l, &power);
    float magnitude = colorMagnitude(&power);
    // Taking a deletion back out comes before any new light.
    if ((l->flags & LIGHT_DELETED) && magnitude > 0.0f) return l;
    if (!layerHas(l, LAYER_ON)) continue;
    if (magnitude > best) {
      best = magnitude;
      chosen = l;
    }
  }
  // A black light of magnitude 0 beats the starting -1 and becomes chosen, but there is nothing to
  // shoot in it, so the answer is still null.
  return best > 0.0f ? chosen : nullptr;
}

light *pendingListTakeBrightest(void) {
  light *l = pendingListBrightest();
  if (l) remove(pending, l);
  return l;
}

// ---- Both lists ----

void lightListsInit(void) {
  if (!listsInitialised) {
    listsInitialised = true;
  } else {
    // The listed records go with the registry's pools: forget them unfreed.
    clear(pending, false);
    clear(shot, false);
    lightsFree();
  }
  markStale();
  pendingListBegin();
  shotListBegin();
}

void lightListsFree(void) {
  end(pending);
  end(shot);
}

void lightListsReset(void) {
  markStale();
  clear(pending, true);
  clear(shot, true);
}

// The result has three cases: l itself when it was listed, the sun or sky already there when l
// would be a second one, or null when no node could be had. In the last two l stays with the
// caller, so compare the result with the argument. Deletions skip the test for a second one.
light *lightListsAdd(light *l) {
  if (!l) return nullptr;
  if (!(l->flags & LIGHT_DELETED)) {
    light *listed = nullptr;
    if (l->flags & LIGHT_SUN)
      listed = lightListsFindSun();
    else if (isKind(l, "SkyLight"))
      listed = lightListsFindSky();
    if (listed) return listed;
  }
  markStale();
  return pendingListAdd(l) ? l : nullptr;
}

// Everything goes through the shot list so that lights shot earlier come first again. With A and B
// shot, and C and a deletion D pending, the first loop frees D and leaves A, B, C shot; the second
// makes them pending in that order.
void lightListsRestart(void) {
  markStale();
  while (light *l = pop(pending)) {
    if (l->flags & LIGHT_DELETED)
      lightFree(l);
    else
      shotListAdd(l);  // the node just popped is reused: cannot fail
  }
  while (light *l = pop(shot)) {
    // A shot light may have been given 0x800 after its shot.
    l->flags &= static_cast<uint16_t>(~LIGHT_NO_UNSHOT);
    pendingListAdd(l);
  }
}

// Gives 0 when the light is not pending or cannot be moved. After a successful call on a deletion
// the pointer is dead.
int lightListsMarkShot(light *l) {
  // A deletion that goes also leaves the total.
  markStale();
  if (!l || !remove(pending, l)) return 0;
  if (l->flags & LIGHT_DELETED) {
    lightFree(l);
  } else if (!shotListAdd(l)) {
    pendingListAdd(l);  // the node just freed is reused
    return 0;
  }
  return 1;
}

// A pending light has put nothing into the solution and is freed at once. A shot one lives on as a
// deletion in the pending list until its energy is taken out, so l stays valid in that case only.
int lightListsDelete(light *l) {
  markStale();
  if (!l) return 0;
  if (remove(pending, l)) {
    lightFree(l);
    return 1;
  }
  if (!remove(shot, l)) return 0;
  l->flags |= LIGHT_DELETED;
  pendingListAdd(l);  // reuses the node just freed
  return 1;
}

// The energy of a shot light was shot under the old setting, so a changed copy replaces it and the
// old record becomes a deletion. Callers must go on with the returned pointer, not with l.
light *lightSetFlag200(light *l, int value) {
  if (!l || (value != 0) == (lightGetFlag200(l) != 0)) return l;
  light *copy = (l->flags & LIGHT_SHOT) ? lightCopy(l) : nullptr;
  if (!copy) {
    lightStoreFlag200(l, value);
    return l;
  }
  // The old light has to become a deletion before the copy is added, or a sun or sky would be
  // found still listed and its copy dropped.
  lightListsDelete(l);
  lightStoreFlag200(copy, value);
  return addOrDrop(copy);
}

light *lightSetFlag400(light *l, int value) {
  if (!l || (value != 0) == (lightGetFlag400(l) != 0)) return l;
  light *copy = (l->flags & LIGHT_SHOT) ? lightCopy(l) : nullptr;
  if (!copy) {
    lightStoreFlag400(l, value);
    return l;
  }
  if (value) {
    // The copy shoots the direct light only; the old record's indirect
    // energy stays in the solution and the record itself is done with.
    lightStoreFlag400(copy, 1);
    lightStoreFlag800(copy, 0);
    // The old record leaves the list first, so that a sun or sky does not block its own copy.
    remove(shot, l);
    lightFree(l);
    return addOrDrop(copy);
  }
  // A negative shot of the copy takes the direct light back out.
  copy->flags |= LIGHT_DELETED | LIGHT_NO_UNSHOT;
  // The original's flag is cleared only when the negative shot is listed; otherwise the light
  // keeps its old setting, in step with the solution.
  if (addOrDrop(copy)) lightStoreFlag400(l, 0);
  return l;
}

// Either pointer may be null when that sum is not wanted. Unlike the total, this sum leaves out
// lights marked LIGHT_NO_UNSHOT.
void lightListsPendingPower(color *net, color *gross) {
  if (!fresh(pendingSum)) {
    restart(pendingSum);
    for (Node *n = pending.head; n; n = n->next)
      if (lightIsOn(n->l) && !(n->l->flags & LIGHT_NO_UNSHOT))
        addPower(pendingSum, n->l, n->l->flags & LIGHT_DELETED);
    settle(pendingSum);
  }
  handOut(pendingSum, net, gross);
}

void lightListsTotalPower(color *net, color *gross) {
  if (!fresh(totalSum)) {
    restart(totalSum);
    for (Node *n = pending.head; n; n = n->next)
      if (lightIsOn(n->l)) addPower(totalSum, n->l, n->l->flags & LIGHT_DELETED);
    for (Node *n = shot.head; n; n = n->next)
      if (lightIsOn(n->l)) addPower(totalSum, n->l, false);
    settle(totalSum);
  }
  handOut(totalSum, net, gross);
}

int lightListsCountOn(int visibleOnly) {
  int count = 0;
  forEach(pending, [&](const light *l) { count += counted(l, true, visibleOnly); });
  forEach(shot, [&](const light *l) { count += counted(l, false, visibleOnly); });
  return count;
}

// Deletions count too, since they still point to their layer. A null layer asks whether some light
// has none.
int lightListsUseLayer(const layer *lay) {
  bool used = false;
  forEach(pending, [&](const light *l) { used |= l->layer == lay; });
  forEach(shot, [&](const light *l) { used |= l->layer == lay; });
  return used;
}

void lightIterReset(void) { iterState = 0; }

// Each call resumes in the list where the last one stopped and falls through to the next stage
// when that list runs out. Once finished, it gives null until lightIterReset.
light *lightIterNext(int visibleOnly) {
  switch (iterState) {
    case 0:
      pending.cursor = pending.head;
      iterState = 1;
      [[fallthrough]];
    case 1:
      while (light *l = next(pending))
        if (counted(l, true, visibleOnly)) return l;
      shot.cursor = shot.head;
      iterState = 2;
      [[fallthrough]];
    case 2:
      while (light *l = next(shot))
        if (counted(l, false, visibleOnly)) return l;
      iterState = 3;
      [[fallthrough]];
    default:
      return nullptr;
  }
}

light *lightListsFindSun(void) {
  return findFirst([](const light *l) { return (l->flags & LIGHT_SUN) != 0; });
}

light *lightListsFindSky(void) {
  return findFirst([](const light *l) { return isKind(l, "SkyLight"); });
}

light *lightListsBrightest(void) { return pendingListBrightest(); }

int lightListsNoNaturalShot(void) {
  for (Node *n = shot.head; n; n = n->next)
    if (lightIsNatural(n->l)) return 0;
  return 1;
}

// ---- Window lights ----

int lightListsCountWindows(int visibleOnly) {
  int count = 0;
  // Neither LIGHT_DELETED nor the on state is tested, so this can count window lights that
  // lightListsCountOn leaves out.
  auto window = [&](const light *l) {
    count += isKind(l, "WindowLight") && (!visibleOnly || layerHas(l, LAYER_ON));
  };
  forEach(pending, window);
  forEach(shot, window);
  return count;
}

light *lightListsFindWindow(const solSurface *surface) {
  const lightKind *row = lightKindGet(LIGHT_KIND_WINDOW);
  if (!surface || !row->belongsTo) return nullptr;
  for (const List *list : {&pending, &shot})
    for (Node *n = list->head; n; n = n->next)
      if (isKind(n->l, "WindowLight") && row->belongsTo(n->l->record, surface)) return n->l;
  return nullptr;
}

// Matching lights are freed outright from both lists, shot ones included, with no deletion left
// behind to shoot.
int lightListsRemoveWindows(solSurface *surface) {
  const lightKind *row = lightKindGet(LIGHT_KIND_WINDOW);
  if (!surface) return 0;
  int removed = 0;
  for (List *list : {&pending, &shot}) {
    Node *prev = nullptr;
    for (Node *n = list->head; n;) {
      // Read before unlink gives the node back to the pool. prev stays where it is after a
      // removal, as it is then the node before the following one.
      Node *following = n->next;
      light *l = n->l;
      if (row->belongsTo && isKind(l, "WindowLight") && row->belongsTo(l->record, surface)) {
        unlink(*list, prev, n);
        lightFree(l);
        removed = 1;
      } else {
        prev = n;
      }
      n = following;
    }
  }
  // The surface flags are updated even when no light was found. The other three flags go only
  // together with SURF_WINDOW2; a surface without it keeps them.
  unsigned flags = surface->flags & ~SURF_WINDOW;
  if (surface->flags & SURF_WINDOW2)
    flags &= ~(SURF_WINDOW2 | SURF_NO_SHOOT | SURF_EXCLUDED | SURF_NO_SHADOW);
  surfSetFlags(surface, static_cast<uint16_t>(flags));
  if (removed) markStale();
  return removed;
}
