// Motion records copied from the node chunks of the keyframe section.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "mvxkeyframer.h"
#include "mvxmotion.h"
#include "mvxsettings.h"

// Copies motion data out of the database's keyframe nodes into records the caller owns. A by-index
// call resolves the index to a listed name, then to the first node of that kind with that name,
// prepares an empty record and copies header, parent name and tracks into it. Cameras and
// spotlights add a target, which is a separate node found by the same name under another tag.
// Tracks are copied with their arrays, so a record does not lean on the chunk tree afterwards, and
// its release call frees them.
static MvxChunk *child(MvxChunk *parent, int tag) { return parent ? SearchSiblingMvx(parent->children, tag) : nullptr; }

static const MvxNodeHeader *headerOf(MvxChunk *node) {
  MvxChunk *header = child(node, 0xB010);
  return header ? static_cast<const MvxNodeHeader *>(LoadChunkDataMvx(header)) : nullptr;
}

// The name the index-th node of a kind is listed under, or null.
static const char *nthName(MvxDatabase *database, int tag, int index) {
  // seen advances only on nodes of the wanted kind, because && skips the rest. With a camera, an
  // object and a camera listed and index 1, the first camera raises seen to 1, the object is
  // ignored and the second camera matches. A negative index never enters the loop.
  for (int i = 0, seen = 0; i < database->nodes.count && index >= 0; i++)
    if (database->nodes.entries[i].chunk->tag == tag && seen++ == index) return database->nodes.entries[i].name;
  return nullptr;
}

// The first node of a kind listed under exactly that name: nodes sharing a
// name all resolve to the first of them.
static MvxChunk *firstNamed(MvxDatabase *database, int tag, const char *name) {
  // A null name skips the loop, so an index that nthName could not resolve ends as null here too.
  for (int i = 0; name && i < database->nodes.count; i++) {
    const MvxNamedChunk &entry = database->nodes.entries[i];
    if (entry.chunk->tag == tag && std::strcmp(entry.name, name) == 0) return entry.chunk;
  }
  return nullptr;
}

// The node of a kind for an index, with the database checked and the node list current.
static MvxChunk *nodeByIndex(MvxDatabase *database, int tag, int index, const char **name) {
  if (!CheckDatabaseMvx(database, 0)) return nullptr;
  UpdateNodeListMvx(database);
  *name = nthName(database, tag, index);
  // Goes by name, not by position: if the third node of a kind shares its name with the first,
  // index 2 returns the first. *name points into the node list and is not a copy.
  return firstNamed(database, tag, *name);
}

// Target nodes pass a null name, since the record keeps just their flags. Without a header the
// outputs keep the zeros of the prepared record.
static void copyHeader(MvxChunk *node, char *name, uint16_t *flags1, uint16_t *flags2) {
  if (const MvxNodeHeader *header = headerOf(node)) {
    if (name) std::memcpy(name, header->name, sizeof header->name);
    *flags1 = header->flags1;
    *flags2 = header->flags2;
  }
}

static void copyParent(char *out, size_t size, MvxChunk *node) {
  MvxChunk *header = child(node, 0xB010);
  MvxChunk *parent = header ? SearchChunkMvx(header, 0x80F0) : nullptr;
  const char *text = parent ? static_cast<const char *>(parent->data) : nullptr;
  // Clearing the whole buffer and copying at most size - 1 characters keeps the text terminated. A
  // node without a parent gives an empty string.
  std::memset(out, 0, size);
  if (text) std::strncpy(out, text, size - 1);
}

// The reset lets this run again on the same track, as happens when copyTrack follows prepare.
static void freeTrack(MvxMotionTrack *track) {
  std::free(track->keys);
  std::free(track->values);
  std::free(track->names);
  *track = MvxMotionTrack{};
}

static void *copyOf(const void *source, size_t size) {
  void *copy = std::malloc(size);
  if (copy) std::memcpy(copy, source, size);
  return copy;
}

static void copyTrack(MvxMotionTrack *out, MvxChunk *node, int tag) {
  freeTrack(out);
  MvxChunk *chunk = child(node, tag);
  auto *track = chunk ? static_cast<const MvxTrack *>(LoadChunkDataMvx(chunk)) : nullptr;
  // A track without keys leaves the output empty, its flags included.
  if (!track || track->keyCount == 0 || !track->keys) return;
  size_t count = track->keyCount;
  out->keys = static_cast<MvxKey *>(copyOf(track->keys, sizeof(MvxKey) * count));
  bool ok = out->keys != nullptr;
  if (ok && track->values && track->valueFloats > 0) {
    // The values form one flat array: 4 keys of 3 floats make 12 floats to copy.
    out->values = static_cast<float *>(copyOf(track->values, sizeof(float) * count * size_t(track->valueFloats)));
    ok = out->values != nullptr;
  }
  if (ok && track->morphNames) {
    out->names = static_cast<char (*)[13]>(copyOf(track->morphNames, 13 * count));
    ok = out->names != nullptr;
  }
  // One failed allocation drops the arrays already copied. keyCount and flags are written after
  // this point, so a failure leaves an empty track and not a half-filled one.
  if (!ok) {
    freeTrack(out);
    PushErrorMvx(MVX_ERR_NO_MEM);
    return;
  }
  out->keyCount = int(count);
  out->flags = track->flags;
}

// Allocates the record when *record is null, else empties it; null after error 1.
template <typename Record> static Record *prepare(Record **record, void (*freeArrays)(Record *)) {
  if (!*record) *record = static_cast<Record *>(std::calloc(1, sizeof(Record)));
  if (!*record) {
    PushErrorMvx(MVX_ERR_NO_MEM);
    return nullptr;
  }
  // On a new record this frees just nulls, as calloc zeroed it. A reused one must give up its
  // tracks before the next line overwrites their pointers.
  freeArrays(*record);
  **record = Record{};
  return *record;
}

// Serves both prepare and the release call. A track added to the record must be listed here as
// well, or it leaks on reuse and on release; the same holds for the three functions below.
static void freeCamera(MvxCameraMotion *motion) {
  for (MvxMotionTrack *track : {&motion->position, &motion->fov, &motion->roll, &motion->targetPosition}) freeTrack(track);
}

static void freeObject(MvxObjectMotion *motion) {
  for (MvxMotionTrack *track : {&motion->position, &motion->rotation, &motion->scale, &motion->morph, &motion->hide})
    freeTrack(track);
}

static void freeOmnilight(MvxOmnilightMotion *motion) {
  freeTrack(&motion->position);
  freeTrack(&motion->colour);
}

static void freeSpotlight(MvxSpotlightMotion *motion) {
  for (MvxMotionTrack *track : {&motion->position, &motion->colour, &motion->hotspot, &motion->falloff, &motion->roll,
                                &motion->targetPosition})
    freeTrack(track);
}

// The chunk's data must hold at least count floats. A missing chunk leaves the output unchanged,
// which is zero in a prepared record.
static void copyFloats(float *out, int count, MvxChunk *node, int tag) {
  MvxChunk *chunk = child(node, tag);
  if (auto *values = chunk ? static_cast<const float *>(LoadChunkDataMvx(chunk)) : nullptr)
    std::memcpy(out, values, sizeof(float) * size_t(count));
}

void GetCameraMotionByIndexMvx(MvxDatabase *database, int index, MvxCameraMotion **record) {
  if (!record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  const char *name = nullptr;
  MvxChunk *camera = nodeByIndex(database, 0xB003, index, &name);
  // The node is found before the record is prepared, so a bad index leaves the caller's record as
  // it was, still holding any earlier data.
  if (!camera || !prepare(record, freeCamera)) return;
  MvxCameraMotion &motion = **record;
  copyHeader(camera, motion.name, &motion.flags1, &motion.flags2);
  copyParent(motion.parent, sizeof motion.parent, camera);
  copyTrack(&motion.position, camera, 0xB020);
  copyTrack(&motion.fov, camera, 0xB023);
  copyTrack(&motion.roll, camera, 0xB024);
  // Camera and target are paired by listed name alone. With no 0xB004 node of that name, the
  // target fields stay zero.
  if (MvxChunk *target = firstNamed(database, 0xB004, name)) {
    copyHeader(target, nullptr, &motion.targetFlags1, &motion.targetFlags2);
    copyParent(motion.targetParent, sizeof motion.targetParent, target);
    copyTrack(&motion.targetPosition, target, 0xB020);
  }
}

void ReleaseCameraMotionMvx(MvxCameraMotion **record) {
  if (!record || !*record) return;
  freeCamera(*record);
  std::free(*record);
  *record = nullptr;
}

void GetObjectMotionByIndexMvx(MvxDatabase *database, int index, MvxObjectMotion **record) {
  if (!record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  const char *name = nullptr;
  MvxChunk *object = nodeByIndex(database, 0xB002, index, &name);
  if (!object || !prepare(record, freeObject)) return;
  MvxObjectMotion &motion = **record;
  copyHeader(object, motion.name, &motion.flags1, &motion.flags2);
  // At most 10 characters are copied, and strncpy adds no terminator to a longer text, so the
  // zeroing done by prepare matters here.
  if (MvxChunk *instance = child(object, 0xB011))
    if (auto *text = static_cast<const char *>(LoadChunkDataMvx(instance))) std::strncpy(motion.instance, text, 10);
  copyParent(motion.parent, sizeof motion.parent, object);
  copyFloats(motion.pivot, 3, object, 0xB013);
  copyFloats(motion.box, 6, object, 0xB014);
  copyFloats(&motion.morphSmoothing, 1, object, 0xB015);
  copyTrack(&motion.position, object, 0xB020);
  copyTrack(&motion.rotation, object, 0xB021);
  copyTrack(&motion.scale, object, 0xB022);
  copyTrack(&motion.morph, object, 0xB026);
  copyTrack(&motion.hide, object, 0xB029);
}

void ReleaseObjectMotionMvx(MvxObjectMotion **record) {
  if (!record || !*record) return;
  freeObject(*record);
  std::free(*record);
  *record = nullptr;
}

void GetOmnilightMotionByIndexMvx(MvxDatabase *database, int index, MvxOmnilightMotion **record) {
  if (!record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  const char *name = nullptr;
  MvxChunk *light = nodeByIndex(database, 0xB005, index, &name);
  // There is no target lookup for this kind: one node supplies the whole record.
  if (!light || !prepare(record, freeOmnilight)) return;
  MvxOmnilightMotion &motion = **record;
  copyHeader(light, motion.name, &motion.flags1, &motion.flags2);
  copyParent(motion.parent, sizeof motion.parent, light);
  copyTrack(&motion.position, light, 0xB020);
  copyTrack(&motion.colour, light, 0xB025);
}

void ReleaseOmnilightMotionMvx(MvxOmnilightMotion **record) {
  if (!record || !*record) return;
  freeOmnilight(*record);
  std::free(*record);
  *record = nullptr;
}

void GetSpotlightMotionByIndexMvx(MvxDatabase *database, int index, MvxSpotlightMotion **record) {
  if (!record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  const char *name = nullptr;
  MvxChunk *light = nodeByIndex(database, 0xB007, index, &name);
  if (!light || !prepare(record, freeSpotlight)) return;
  MvxSpotlightMotion &motion = **record;
  copyHeader(light, motion.name, &motion.flags1, &motion.flags2);
  copyParent(motion.parent, sizeof motion.parent, light);
  copyTrack(&motion.position, light, 0xB020);
  copyTrack(&motion.colour, light, 0xB025);
  copyTrack(&motion.hotspot, light, 0xB027);
  copyTrack(&motion.falloff, light, 0xB028);
  copyTrack(&motion.roll, light, 0xB024);
  // 0xB006 plays the part that 0xB004 has for cameras. The target's position track carries the
  // same 0xB020 tag as the light's, and what tells them apart is the node it is read from.
  if (MvxChunk *target = firstNamed(database, 0xB006, name)) {
    copyHeader(target, nullptr, &motion.targetFlags1, &motion.targetFlags2);
    copyParent(motion.targetParent, sizeof motion.targetParent, target);
    copyTrack(&motion.targetPosition, target, 0xB020);
  }
}

// A null or already released record returns at once. The tracks go before the struct that holds
// their pointers.
void ReleaseSpotlightMotionMvx(MvxSpotlightMotion **record) {
  if (!record || !*record) return;
  freeSpotlight(*record);
  std::free(*record);
  *record = nullptr;
}
