// The orientations of a model's polygons: a small hash keyed by the
// polygon record's address.
#include <cstdint>

#include "texorientstore.h"

namespace {

// Unsigned, so that no address gives a negative bucket.
unsigned bucketOf(const void *owner) {
  // Dropping the low seven bits puts addresses within one 128-byte stretch into the same bucket:
  // 0x4000 becomes 128, and 128 % 123 gives bucket 5.
  return static_cast<unsigned>((reinterpret_cast<uintptr_t>(owner) >> 7) % TEXORIENT_HASH_BUCKETS);
}

texOrientHashEntry *findEntry(const texOrientHash *hash, const void *owner) {
  for (texOrientHashEntry *e = hash->buckets[bucketOf(owner)]; e; e = e->next)
    if (e->owner == owner) return e;
  return nullptr;
}

// Unlinks the owner's entry and returns it, or null.
texOrientHashEntry *unlink(texOrientHash *hash, const void *owner) {
  // The link starts at the bucket head and moves on to each entry's next field, so taking out the
  // first entry needs no separate case. The entry leaves with its old next value; the caller must
  // free or relink it.
  for (texOrientHashEntry **link = &hash->buckets[bucketOf(owner)]; *link; link = &(*link)->next) {
    if ((*link)->owner != owner) continue;
    texOrientHashEntry *e = *link;
    *link = e->next;
    return e;
  }
  return nullptr;
}

void linkAtHead(texOrientHash *hash, texOrientHashEntry *e) {
  texOrientHashEntry **bucket = &hash->buckets[bucketOf(e->owner)];
  e->next = *bucket;
  *bucket = e;
}

}  // namespace

void texOrientHashInit(texOrientHash *hash) {
  poolInit(&hash->entries, sizeof(texOrientHashEntry), 16);
  for (texOrientHashEntry *&bucket : hash->buckets) bucket = nullptr;
}

void texOrientHashFree(texOrientHash *hash) {
  poolFreeAll(&hash->entries);
  // The bucket pointers lead into the pool just released, so they are cleared before the hash can
  // be filled again.
  for (texOrientHashEntry *&bucket : hash->buckets) bucket = nullptr;
}

size_t texOrientHashMemoryUsed(const texOrientHash *hash) {
  return hash ? poolMemSize(&hash->entries) + sizeof(hash->buckets) : 0;
}

textureOrientation *texOrientHashFind(const texOrientHash *hash, const void *owner) {
  texOrientHashEntry *e = findEntry(hash, owner);
  return e ? &e->record : nullptr;
}

void texOrientHashSetShape(texOrientHash *hash, const void *owner, textureOrientation *record,
                      const texOrientShape *shape) {
  if (!owner || !record) return;
  texOrientDeriveShape(record, shape);
  texOrientHashEntry *e = findEntry(hash, owner);
  if (!e) {
    e = static_cast<texOrientHashEntry *>(poolAlloc(&hash->entries));
    if (!e) return;
    e->owner = owner;
    linkAtHead(hash, e);
  }
  e->record = *record;
}

void texOrientHashRemove(texOrientHash *hash, const void *owner) {
  if (texOrientHashEntry *e = unlink(hash, owner)) poolFree(&hash->entries, e);
}

int texOrientHashMove(texOrientHash *hash, const void *oldOwner, const void *newOwner) {
  // Unlinking first lets a move onto the same owner work: the removal below then finds nothing,
  // and the entry goes back in.
  texOrientHashEntry *e = unlink(hash, oldOwner);
  if (!e) return 0;
  if (!newOwner) {
    poolFree(&hash->entries, e);
    return 0;
  }
  texOrientHashRemove(hash, newOwner);  // one entry per owner
  // The new owner must be set before linking, because the bucket is computed from it. The entry
  // itself stays put, so pointers to its record still hold.
  e->owner = newOwner;
  linkAtHead(hash, e);
  return 1;
}

textureOrientation *texOrientHashOfShape(texOrientHash *hash, const void *owner,
                                           const texOrientShape *shape, uint16_t *polygonFlags) {
  if (textureOrientation *found = texOrientHashFind(hash, owner)) return found;
  textureOrientation record{};
  texOrientDefaultForShape(&record, shape);
  texOrientHashSetShape(hash, owner, &record, shape);
  // The local record ends with this call, so the stored copy is looked up; null means no entry was
  // made, and the polygon's flags stay as they were.
  textureOrientation *stored = texOrientHashFind(hash, owner);
  if (stored && polygonFlags) *polygonFlags |= TEXORIENT_POLYGON_MAPPED;
  return stored;
}
