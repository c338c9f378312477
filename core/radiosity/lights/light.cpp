// Light records: the registry of kinds, creation, copies, flags and the
// dispatchers over each kind's operation table.
#include "light.h"

#include <cstdlib>
#include <cstring>

#include "qvmessage.h"

namespace {

// Creates, copies and frees light records, and forwards each operation on a light to the function
// table of its kind. lightsInit has to run before lightNew, since it registers the kinds and sets
// up the pool the records come from. Live lights are chained in one list from creation to release,
// which is how lightsFree finds what they own.
pool lightPool;
bool kindsRegistered = false;
// Every live light, so that lightsFree can release the names and kind
// records they own before their pools go.
light *liveHead = nullptr;

void linkLive(light *l) {
  l->livePrev = nullptr;
  l->liveNext = liveHead;
  if (liveHead) liveHead->livePrev = l;
  liveHead = l;
}

void unlinkLive(light *l) {
  // A null livePrev marks the head of the list, so the head itself has to move on.
  if (l->livePrev)
    l->livePrev->liveNext = l->liveNext;
  else
    liveHead = l->liveNext;
  if (l->liveNext) l->liveNext->livePrev = l->livePrev;
}

// The copy is made before the old string is freed, so a failed allocation keeps the old name and a
// caller may pass the slot's own string. A null name clears the slot.
int storeName(char **slot, const char *name) {
  char *copy = nullptr;
  if (name && !(copy = strdup(name))) {
    messageSetLastError("qvmsg", 12840);
    return 0;
  }
  std::free(*slot);
  *slot = copy;
  return 1;
}

// These bits mean "no", so a nonzero value clears them. A new light, whose flags start at zero,
// therefore has shadows, direct light and unshot energy switched on.
void storeInverted(light *l, uint16_t bit, int value) {
  if (value)
    l->flags &= static_cast<uint16_t>(~bit);
  else
    l->flags |= bit;
}

}  // namespace

// ---- Registry ----

void lightsInit(void) {
  if (!kindsRegistered) {
    // Kinds are registered once per process; later calls only empty the pools.
    kindsRegistered = true;
    for (int k = 0; k < LIGHT_KIND_COUNT; ++k)
      if (const lightKind *row = lightKindGet(k); row->registerKind) row->registerKind();
  } else {
    // The old lights must be released before poolInit sets up again the pool they live in.
    lightsFree();
  }
  poolInit(&lightPool, sizeof(light), 16);
}

// Each lightFree unlinks the current head, so the loop ends with an empty list.
void lightsFree(void) {
  while (liveHead) lightFree(liveHead);
  for (int k = 0; k < LIGHT_KIND_COUNT; ++k)
    if (const lightKind *row = lightKindGet(k); row->records) poolFreeAll(row->records);
  poolFreeAll(&lightPool);
}

unsigned lightsMemSize(void) {
  unsigned bytes = poolMemSize(&lightPool);
  for (int k = 0; k < LIGHT_KIND_COUNT; ++k)
    if (const lightKind *row = lightKindGet(k); row->records) bytes += poolMemSize(row->records);
  return bytes;
}

// ---- Records ----

light *lightNew(void *record, const lightClass *kind) {
  if (!record || !kind) return nullptr;
  // A pool that lightsInit has not set up has no element size yet.
  light *l = lightPool.elementSize ? static_cast<light *>(poolAlloc(&lightPool)) : nullptr;
  if (!l) {
    // On failure the record still belongs to the caller, which is why lightCopy frees its copied
    // record itself.
    messageSetLastError("qvmsg", 12840);
    return nullptr;
  }
  // The name slots must start null, because storeName frees whatever the slot holds.
  std::memset(l, 0, sizeof *l);
  static uint32_t lastSerial = 0;
  // Zero is skipped when the counter wraps: after 4294967295 comes 1.
  if (++lastSerial == 0) lastSerial = 1;
  l->serial = lastSerial;
  l->record = record;
  l->kind = kind;
  // Asked only once the record and kind are stored, since the function receives the light itself.
  if (kind->saved(l)) l->flags |= LIGHT_SAVED;
  if (std::strcmp(kind->typeName(), "SunLight") == 0) l->flags |= LIGHT_SUN;
  linkLive(l);
  return l;
}

light *lightCopy(const light *l) {
  if (!l) return nullptr;
  void *record = l->kind->copy(l->record);
  if (!record) {
    messageSetLastError("qvmsg", 12840);
    return nullptr;
  }
  light *copy = lightNew(record, l->kind);
  if (!copy) {
    l->kind->freeRecord(record);
    return nullptr;
  }
  // By now the copy owns its record and perhaps one name, so on failure lightFree releases all of
  // it.
  if (!storeName(&copy->name, l->name) || !storeName(&copy->name2, l->name2)) {
    lightFree(copy);
    return nullptr;
  }
  // Only the bits in 0x0F00 carry over, added to those lightNew derived: a saved light with 0x0309
  // gives a copy with 0x0301, no longer marked as shot.
  copy->flags |= l->flags & LIGHT_USER_BITS;
  // The layer is shared, not copied; lightFree leaves it alone.
  copy->layer = l->layer;
  copy->work = l->work;
  return copy;
}

void lightFree(light *l) {
  if (!l) return;
  std::free(l->name);
  std::free(l->name2);
  // Needs the kind and record pointers, so it comes before the light goes back to its pool.
  l->kind->freeRecord(l->record);
  unlinkLive(l);
  poolFree(&lightPool, l);
}

int lightSetName(light *l, const char *name) { return storeName(&l->name, name); }
int lightSetName2(light *l, const char *name) { return storeName(&l->name2, name); }

// ---- Flags ----

void lightSetFlags(light *l, uint16_t flags) { l->flags = flags; }
void lightGetFlags(const light *l, uint16_t *flags) { *flags = l->flags; }

void lightSetFlag100(light *l, int value) {
  if (value)
    l->flags |= LIGHT_RAYTRACED;
  else
    l->flags &= static_cast<uint16_t>(~LIGHT_RAYTRACED);
}
// Returns 0 or 256, not 0 or 1, so test it for nonzero.
int lightGetFlag100(const light *l) { return l->flags & LIGHT_RAYTRACED; }

void lightStoreFlag200(light *l, int value) { storeInverted(l, LIGHT_NO_SHADOWS, value); }
void lightStoreFlag400(light *l, int value) { storeInverted(l, LIGHT_NO_DIRECT, value); }
void lightStoreFlag800(light *l, int value) { storeInverted(l, LIGHT_NO_UNSHOT, value); }
int lightGetFlag200(const light *l) { return (l->flags & LIGHT_NO_SHADOWS) ? 0 : 1; }
int lightGetFlag400(const light *l) { return (l->flags & LIGHT_NO_DIRECT) ? 0 : 1; }

// ---- Dispatchers ----

const char *lightTypeName(const light *l) { return l->kind->typeName(); }

int lightPrepare(light *l) {
  // Cleared even when the kind's prepare then fails.
  l->work = 0;
  return l->kind->prepare(l->record);
}

void lightFinish(light *l) { l->kind->finish(l->record); }
void lightGetColor(const light *l, color *power) { l->kind->power(l->record, power); }
void lightGetExitance(const light *l, color *exitance) { l->kind->exitance(l->record, exitance); }
void lightGetPosition(const light *l, vec3 *position) { l->kind->position(l->record, position); }
void lightDirectionFrom(const light *l, const vec3 *point, vec3 *dir) {
  l->kind->directionFrom(l->record, point, dir);
}
int lightIsSaved(const light *l) { return l->kind->saved(l); }
int lightIsNatural(const light *l) { return l->kind->natural(l); }
int lightIsOn(const light *l) { return l->kind->isOn(l->record); }

int lightCannotReach(const light *l, solSurface *receiver) {
  // A surface with vertex normals is not bounded by its plane.
  if (receiver->flags & SURF_NORMALS) return 0;
  return l->kind->cannotReach(l->record, receiver);
}

int lightCullsBox(const light *l, const box3 *box) { return l->kind->cullsBox(l->record, box); }
void lightGrowBox(const light *l, const box3 *box, box3 *out) {
  l->kind->growBox(l->record, box, out);
}
int lightGetOutline(const light *l, vec3 *points) { return l->kind->outline(l->record, points); }

void colorScaleToLuminance(color *out, const color *a, const color *c, float value) {
  float luminance = colorMagnitude(c);
  // Guards the division below; a black c has no colour to scale.
  if (luminance == 0.0f) {
    colorSetGray(out, 0.0f);
    return;
  }
  // With c of luminance 0.5 and value 2 the factor is 4, so a white a gives a result of luminance
  // 2.
  colorMultiplyScale(out, a, c, value / luminance);
}

// ---- Shared slot bodies ----

int alwaysTrue(void *) { return 1; }
// The overloads share a name, and the type of the slot being filled selects the one that fits.
int alwaysTrue(const light *) { return 1; }
int alwaysFalse(void *) { return 0; }
int alwaysFalse(const light *) { return 0; }
int alwaysFalse(void *, solSurface *) { return 0; }
int alwaysFalse(void *, const box3 *) { return 0; }
int alwaysFalse(void *, vec3 *) { return 0; }
void noOp(void *) {}
void noOp(void *, solSurface *, int) {}
