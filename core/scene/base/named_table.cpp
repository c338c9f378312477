/*
 * Keeps named records in a pool, linked in a ring, and finds them by name or by sorted position.
 * An add or rename first turns the given name into its stored form and looks that up, so that no
 * two records share a name. The hash, when memory allows one, follows each change at once, while
 * the sorted array is only marked stale and is rebuilt by the calls that need positions. A find
 * uses the hash, else a current sorted array, else a walk of the ring.
 */
#include "named_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// Generated names use a per-process serial, not the record's address.
unsigned nextSerial = 1;

int compareNames(const void *a, const void *b) {
  const namedRecord *ra = *static_cast<namedRecord *const *>(a);
  const namedRecord *rb = *static_cast<namedRecord *const *>(b);
  return std::strcmp(ra->name, rb->name);
}

char *duplicate(const char *text) {
  std::size_t n = std::strlen(text) + 1;
  char *copy = static_cast<char *>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// ---- The hash of names: open addressing with linear probing, at most half
// full, a removal shifting its run back so that no tombstones build up.

uint32_t hashName(const char *name) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(name); *c; ++c)
    h = (h ^ *c) * 16777619u;
  return h;
}

void hashDrop(namedTable *t) {
  std::free(t->slots);
  t->slots = nullptr;
  t->slotCount = 0;
}

// Does not look for an equal name, so the caller must know the name is new; a slot must be free or
// the probe would not end.
void hashPlace(namedRecord **slots, unsigned slotCount, namedRecord *r) {
  unsigned i = hashName(r->name) & (slotCount - 1);
  while (slots[i]) i = (i + 1) & (slotCount - 1);
  slots[i] = r;
}

// Rebuilds the hash from the ring with room for `records`; without memory
// the table goes on without a hash.
void hashRebuild(namedTable *t, int records) {
  // The size stays a power of two, so that slotCount - 1 works as a mask for the probe.
  unsigned slotCount = 16;
  while (slotCount < 2u * static_cast<unsigned>(records)) slotCount *= 2;
  auto **slots = static_cast<namedRecord **>(std::calloc(slotCount, sizeof(namedRecord *)));
  // The old slots go even when the new ones could not be had: they would lack the record about to
  // be added, and finds would miss it.
  hashDrop(t);
  if (!slots) return;
  if (t->head) {
    namedRecord *r = t->head;
    do {
      hashPlace(slots, slotCount, r);
      r = r->next;
    } while (r != t->head);
  }
  t->slots = slots;
  t->slotCount = slotCount;
}

// Makes room for one more record; false when the table has no hash.
bool hashReserve(namedTable *t) {
  // With 16 slots the ninth record triggers growth, as 18 > 16, and the rebuild doubles to 32. A
  // table without a hash tries again for one at each add.
  if (!t->slots || 2u * static_cast<unsigned>(t->count + 1) > t->slotCount) hashRebuild(t, t->count + 1);
  return t->slots != nullptr;
}

namedRecord *hashFind(const namedTable *t, const char *key) {
  unsigned i = hashName(key) & (t->slotCount - 1);
  // An empty slot ends the run and proves the name absent; the half-full limit guarantees there is
  // one.
  for (namedRecord *r; (r = t->slots[i]); i = (i + 1) & (t->slotCount - 1))
    if (std::strcmp(r->name, key) == 0) return r;
  return nullptr;
}

// The search starts from the hash of the record's name, so this must run before that name is freed
// or replaced.
void hashErase(namedTable *t, const namedRecord *gone) {
  if (!t->slots) return;
  const unsigned mask = t->slotCount - 1;
  unsigned i = hashName(gone->name) & mask;
  while (t->slots[i] != gone) {
    if (!t->slots[i]) return;
    i = (i + 1) & mask;
  }
  t->slots[i] = nullptr;
  // Pull back every later record of the run that its home slot lets move.
  for (unsigned j = (i + 1) & mask; t->slots[j]; j = (j + 1) & mask) {
    const unsigned home = hashName(t->slots[j]->name) & mask;
    // A record stays when its home lies after the hole i and up to j, counted round the end of the
    // table. With 16 slots, i = 15 and j = 1, a home of 0 stays, but a home of 14 moves into slot
    // 15, since a probe from 14 would stop at the hole.
    const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (stays) continue;
    t->slots[i] = t->slots[j];
    t->slots[j] = nullptr;
    i = j;
  }
}

// The stored form of a name: cut, or generated when empty.
const char *storedName(namedTable *t, const char *name, char *buffer) {
  if (!name || !*name) return namedGenerateName(t, t->nameFormat, buffer);
  return namedCutName(name, buffer);
}

}  // namespace

char *namedCutName(const char *name, char *buffer) {
  std::size_t length = std::strlen(name);
  if (length <= NAMED_MAX_NAME) {
    std::memcpy(buffer, name, length + 1);
    return buffer;
  }
  std::mbstate_t state{};
  std::size_t end = 0;
  while (end < length) {
    std::size_t n = std::mbrtowc(nullptr, name + end, length - end, &state);
    // Invalid or incomplete sequences come back as huge values of n; such a byte counts as one
    // character and decoding starts afresh.
    if (n == 0 || n > length - end) {
      n = 1;
      state = std::mbstate_t{};
    }
    // After 126 single bytes a two-byte character would make 128, so the name ends at 126 bytes.
    if (end + n > NAMED_MAX_NAME) break;
    end += n;
  }
  std::memcpy(buffer, name, end);
  buffer[end] = '\0';
  return buffer;
}

// The format must take one unsigned value and give text that changes with it, since the loop ends
// only at a name the table lacks. Without a table the first name is taken.
char *namedGenerateName(namedTable *t, const char *format, char *buffer) {
  do {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buffer, NAMED_MAX_NAME + 1, format, nextSerial++);
#pragma GCC diagnostic pop
  } while (t && namedTableFind(t, buffer));
  return buffer;
}

void namedTableInit(namedTable *t, unsigned recordSize, int perBlock, const char *nameFormat) {
  t->count = 0;
  t->head = nullptr;
  t->sorted = nullptr;
  t->sortedCapacity = 0;
  t->sortedValid = 0;
  t->nameFormat = nameFormat;
  t->slots = nullptr;
  t->slotCount = 0;
  poolInit(&t->records, recordSize, perBlock);
}

void namedTableFree(namedTable *t) {
  if (t->head) {
    namedRecord *r = t->head;
    do {
      namedRecord *next = r->next;
      // Only the name is freed here; the record must stay readable for the loop and goes with the
      // pool.
      std::free(r->name);
      r = next;
    } while (r != t->head);
  }
  std::free(t->sorted);
  t->sorted = nullptr;
  t->sortedCapacity = 0;
  t->sortedValid = 0;
  t->head = nullptr;
  t->count = 0;
  hashDrop(t);
  poolFreeAll(&t->records);
}

void namedTableSort(namedTable *t) {
  if (t->sortedValid) return;
  int count = 0;
  if (t->head) {
    namedRecord *r = t->head;
    do {
      ++count;
      r = r->next;
    } while (r != t->head);
  }
  t->count = count;
  if (count == 0) {
    std::free(t->sorted);
    t->sorted = nullptr;
    t->sortedCapacity = 0;
    t->sortedValid = 0;
    return;
  }
  // The array only grows while records remain, so a smaller table reuses it. A failed realloc
  // leaves the old array in place.
  if (count > t->sortedCapacity) {
    auto **grown = static_cast<namedRecord **>(std::realloc(t->sorted, sizeof(namedRecord *) * count));
    if (!grown) return;  // stays stale; finds walk the ring
    t->sorted = grown;
    t->sortedCapacity = count;
  }
  namedRecord *r = t->head;
  for (int i = 0; i < count; ++i, r = r->next) t->sorted[i] = r;
  std::qsort(t->sorted, count, sizeof(namedRecord *), compareNames);
  for (int i = 0; i < count; ++i) t->sorted[i]->index = i;
  t->sortedValid = 1;
}

namedRecord *namedTableFind(namedTable *t, const char *name) {
  if (!name || !*name || !t->head) return nullptr;
  // A name that fits is its own key; a longer one is cut as stored names are.
  char buffer[NAMED_MAX_NAME + 1];
  const char *key = std::strlen(name) <= NAMED_MAX_NAME ? name : namedCutName(name, buffer);
  if (t->slots) return hashFind(t, key);
  // The binary search relies on compareNames using the same strcmp order.
  if (t->sortedValid) {
    int low = 0, high = t->count - 1;
    while (low <= high) {
      int middle = (low + high) / 2;
      int order = std::strcmp(key, t->sorted[middle]->name);
      if (order == 0) return t->sorted[middle];
      if (order > 0) low = middle + 1;
      else high = middle - 1;
    }
    return nullptr;
  }
  namedRecord *r = t->head;
  do {
    if (std::strcmp(r->name, key) == 0) return r;
    r = r->next;
  } while (r != t->head);
  return nullptr;
}

namedRecord *namedTableAdd(namedTable *t, const char *name, int *created) {
  if (created) *created = 0;
  char buffer[NAMED_MAX_NAME + 1];
  const char *stored = storedName(t, name, buffer);
  // Looking up the stored form means that two long names cut to the same bytes share one record.
  if (namedRecord *existing = namedTableFind(t, stored)) return existing;
  auto *r = static_cast<namedRecord *>(poolAlloc(&t->records));
  if (!r) return nullptr;
  std::memset(r, 0, t->records.elementSize);
  r->name = duplicate(stored);
  if (!r->name) {
    poolFree(&t->records, r);
    return nullptr;
  }
  r->index = -1;
  // Room is made before r is linked: a rebuild walks the ring and would place r itself, and the
  // hashPlace below would then enter it twice.
  const bool hashed = hashReserve(t);
  if (t->head) {
    // The new record goes between the oldest and the current head, which closes the ring, and then
    // becomes the head.
    r->next = t->head;
    r->prev = t->head->prev;
    t->head->prev->next = r;
    t->head->prev = r;
  } else {
    r->next = r->prev = r;
  }
  t->head = r;
  ++t->count;
  if (hashed) hashPlace(t->slots, t->slotCount, r);
  t->sortedValid = 0;
  if (created) *created = 1;
  return r;
}

void namedTableRemove(namedTable *t, namedRecord *r) {
  if (!r) return;
  hashErase(t, r);
  // A record that is its own neighbour is the last one, so the ring becomes empty.
  if (r->next == r) {
    t->head = nullptr;
  } else {
    r->prev->next = r->next;
    r->next->prev = r->prev;
    if (t->head == r) t->head = r->next;
  }
  std::free(r->name);
  r->name = nullptr;
  poolFree(&t->records, r);
  --t->count;
  t->sortedValid = 0;
}

int namedTableRename(namedTable *t, namedRecord *r, const char *name) {
  char buffer[NAMED_MAX_NAME + 1];
  const char *stored = storedName(t, name, buffer);
  namedRecord *existing = namedTableFind(t, stored);
  // Renaming a record to the name it already has succeeds and changes nothing.
  if (existing) return existing == r;
  // The copy is made before anything is touched, so a failed allocation leaves the record and the
  // hash as they were.
  char *copy = duplicate(stored);
  if (!copy) return 0;
  hashErase(t, r);
  std::free(r->name);
  r->name = copy;
  // The count is unchanged, so the slot just given up leaves room without a rebuild.
  if (t->slots) hashPlace(t->slots, t->slotCount, r);
  t->sortedValid = 0;
  return 1;
}

int namedTableCount(namedTable *t) {
  namedTableSort(t);
  return t->count;
}

namedRecord *namedTableGet(namedTable *t, int i) {
  namedTableSort(t);
  // The index can still be stale here, when the table is empty or memory ran out, and then no
  // position is answered.
  if (!t->sortedValid || i < 0 || i >= t->count) return nullptr;
  return t->sorted[i];
}

int32_t namedTableIndexOf(namedTable *t, namedRecord *r) {
  namedTableSort(t);
  return r ? r->index : -1;
}

// The names are allocated one by one outside the pool and are not counted.
unsigned namedTableMemSize(const namedTable *t) {
  unsigned index = t->sorted ? sizeof(namedRecord *) * t->sortedCapacity : 0;
  unsigned hash = t->slots ? sizeof(namedRecord *) * t->slotCount : 0;
  return index + hash + poolMemSize(&t->records);
}
