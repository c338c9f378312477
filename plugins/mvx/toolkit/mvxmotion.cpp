// Camera motion records copied from the node chunks of the keyframe section.
#include <cstdlib>
#include <cstring>

#include "mvxkeyframer.h"
#include "mvxmotion.h"
#include "mvxsettings.h"

namespace {

MvxChunk *child(MvxChunk *parent, int tag) { return parent ? SearchSiblingMvx(parent->children, tag) : nullptr; }

const MvxNodeHeader *headerOf(MvxChunk *node) {
  MvxChunk *header = child(node, 0xB010);
  return header ? static_cast<const MvxNodeHeader *>(LoadChunkDataMvx(header)) : nullptr;
}

// The first node of that kind whose header name equals the name exactly.
MvxChunk *findNode(MvxChunk *section, int tag, const char *name) {
  for (MvxChunk *c = section ? section->children : nullptr; c; c = c->next)
    if (c->tag == tag)
      if (const MvxNodeHeader *header = headerOf(c); header && std::strcmp(header->name, name) == 0) return c;
  return nullptr;
}

void copyParent(char *out, size_t size, MvxChunk *node) {
  MvxChunk *header = child(node, 0xB010);
  MvxChunk *parent = header ? SearchChunkMvx(header, 0x80F0) : nullptr;
  const char *text = parent ? static_cast<const char *>(parent->data) : nullptr;
  std::memset(out, 0, size);
  if (text) std::strncpy(out, text, size - 1);
}

void freeTrack(MvxMotionTrack *track) {
  std::free(track->keys);
  std::free(track->values);
  *track = MvxMotionTrack{};
}

void copyTrack(MvxMotionTrack *out, MvxChunk *node, int tag, int floatsPerValue) {
  freeTrack(out);
  MvxChunk *chunk = child(node, tag);
  auto *track = chunk ? static_cast<const MvxTrack *>(LoadChunkDataMvx(chunk)) : nullptr;
  if (!track || track->keyCount == 0) return;
  size_t count = track->keyCount;
  out->keys = static_cast<MvxKey *>(std::malloc(sizeof(MvxKey) * count));
  out->values = static_cast<float *>(std::malloc(sizeof(float) * count * size_t(floatsPerValue)));
  if (!out->keys || !out->values) {
    freeTrack(out);
    PushErrorMvx(MVX_ERR_NO_MEM);
    return;
  }
  std::memcpy(out->keys, track->keys, sizeof(MvxKey) * count);
  std::memcpy(out->values, track->values, sizeof(float) * count * size_t(floatsPerValue));
  out->keyCount = int(count);
  out->flags = track->flags;
}

void freeMotion(MvxCameraMotion *motion) {
  freeTrack(&motion->position);
  freeTrack(&motion->fov);
  freeTrack(&motion->roll);
  freeTrack(&motion->targetPosition);
}

} // namespace

void GetCameraMotionByIndexMvx(MvxDatabase *database, int index, MvxCameraMotion **record) {
  if (!record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  MvxChunk *root = CheckDatabaseMvx(database, 0);
  if (!root) return;
  UpdateNodeListMvx(database);
  const char *name = nullptr;
  for (int i = 0, seen = 0; i < database->nodes.count && !name; i++)
    if (database->nodes.entries[i].chunk->tag == 0xB003 && seen++ == index) name = database->nodes.entries[i].name;
  MvxChunk *section = child(root, 0xB000);
  MvxChunk *camera = name ? findNode(section, 0xB003, name) : nullptr;
  if (!camera) return;
  if (!*record) *record = static_cast<MvxCameraMotion *>(std::calloc(1, sizeof(MvxCameraMotion)));
  if (!*record) {
    PushErrorMvx(MVX_ERR_NO_MEM);
    return;
  }
  MvxCameraMotion &motion = **record;
  if (const MvxNodeHeader *header = headerOf(camera)) {
    std::memcpy(motion.name, header->name, sizeof motion.name);
    motion.flags1 = header->flags1;
    motion.flags2 = header->flags2;
  }
  copyParent(motion.parent, sizeof motion.parent, camera);
  copyTrack(&motion.position, camera, 0xB020, 3);
  copyTrack(&motion.fov, camera, 0xB023, 1);
  copyTrack(&motion.roll, camera, 0xB024, 1);
  if (MvxChunk *target = findNode(section, 0xB004, name)) {
    if (const MvxNodeHeader *header = headerOf(target)) {
      motion.targetFlags1 = header->flags1;
      motion.targetFlags2 = header->flags2;
    }
    copyParent(motion.targetParent, sizeof motion.targetParent, target);
    copyTrack(&motion.targetPosition, target, 0xB020, 3);
  }
}

void ReleaseCameraMotionMvx(MvxCameraMotion **record) {
  if (!record || !*record) return;
  freeMotion(*record);
  std::free(*record);
  *record = nullptr;
}
