// Keyframer settings and the keyframe node name list.
#include <cstdlib>
#include <cstring>
#include <string>

#include "mvxkeyframer.h"
#include "mvxsettings.h"

namespace {

// Accepts a null parent, so lookups can be chained without a check at each step.
MvxChunk *child(MvxChunk *parent, int tag) { return parent ? SearchSiblingMvx(parent->children, tag) : nullptr; }

// Frees the names and the array but not the chunks the entries point to, which belong to the tree.
// The count returns to 0, which UpdateNodeListMvx needs before it appends.
void freeList(MvxNameList *list) {
  for (int i = 0; i < list->count; i++) std::free(list->entries[i].name);
  std::free(list->entries);
  *list = MvxNameList{0, nullptr};
}

// The name a node is known by: object nodes join their instance name.
std::string nodeName(MvxChunk *node) {
  std::string name;
  if (MvxChunk *headerChunk = child(node, 0xB010))
    if (auto *header = static_cast<const MvxNodeHeader *>(LoadChunkDataMvx(headerChunk))) name = header->name;
  if (node->tag == 0xB002)
    if (MvxChunk *instance = child(node, 0xB011))
      if (auto *text = static_cast<const char *>(LoadChunkDataMvx(instance))) name = name + "." + text;
  return name;
}

// The list is refreshed first, so a count follows changes to the tree only if whoever made them
// set nodesStale.
int countNodes(MvxDatabase *database, int tag) {
  if (!CheckDatabaseMvx(database, 0)) return 0;
  UpdateNodeListMvx(database);
  int count = 0;
  for (int i = 0; i < database->nodes.count; i++) count += database->nodes.entries[i].chunk->tag == tag;
  return count;
}

} // namespace

void UpdateNodeListMvx(MvxDatabase *database) {
  if (!database || !database->nodesStale) return;
  freeList(&database->nodes);
  MvxChunk *section = database->root ? child(database->root, 0xB000) : nullptr;
  int count = 0;
  // This range test must match the one in the filling loop below, or the array would have the
  // wrong size for what is written to it.
  for (MvxChunk *c = section ? section->children : nullptr; c; c = c->next) count += c->tag >= 0xB001 && c->tag <= 0xB007;
  if (count > 0) {
    database->nodes.entries = static_cast<MvxNamedChunk *>(std::calloc(size_t(count), sizeof(MvxNamedChunk)));
    if (!database->nodes.entries) {
      PushErrorMvx(MVX_ERR_NO_MEM);
      // Leaves with the list empty and nodesStale still set, so the next call tries again.
      return;
    }
  }
  for (MvxChunk *c = section ? section->children : nullptr; c; c = c->next) {
    if (c->tag < 0xB001 || c->tag > 0xB007) continue;
    MvxNamedChunk &entry = database->nodes.entries[database->nodes.count++];
    entry.name = strdup(nodeName(c).c_str());
    entry.chunk = c;
    // The entry stays in the list with a null name; countNodes reads just its chunk.
    if (!entry.name) PushErrorMvx(MVX_ERR_NO_MEM);
  }
  database->nodesStale = 0;
}

// A null *record is allocated here and is the caller's to give back through ReleaseKfsetMvx;
// otherwise the one passed in is overwritten. When the database check fails, *record is left as it
// was.
void GetKfSetMvx(MvxDatabase *database, MvxKfSet **record) {
  if (!record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  MvxChunk *root = CheckDatabaseMvx(database, 0);
  if (!root) return;
  if (!*record) *record = static_cast<MvxKfSet *>(std::malloc(sizeof(MvxKfSet)));
  if (!*record) {
    PushErrorMvx(MVX_ERR_NO_MEM);
    return;
  }
  MvxKfSet &set = **record;
  // Defaults go in before any chunk is looked up, so each missing or unreadable one simply leaves
  // its default standing.
  set = MvxKfSet{30, 0, 0, 0, 30};
  MvxChunk *section = child(root, 0xB000);
  if (!section) {
    // later operations may count on a keyframe section being there
    section = NewChunkMvx(0xB000);
    if (!section) return;
    InsertChunkMvx(root, section);
    // The tree has changed, so the node list must be rebuilt before its next use.
    database->nodesStale = 1;
    return;
  }
  if (MvxChunk *header = child(section, 0xB00A))
    if (auto *values = static_cast<const MvxKfHeader *>(LoadChunkDataMvx(header))) set.length = int(values->length);
  if (MvxChunk *current = child(section, 0xB009))
    if (auto *frame = static_cast<const uint32_t *>(LoadChunkDataMvx(current))) set.currentFrame = int(*frame);
  if (MvxChunk *segment = child(section, 0xB008)) {
    // The chunk's presence alone sets the flag. If its data can't be loaded, the segment keeps the
    // default frames 0 to 30.
    set.segmentInUse = 1;
    if (auto *frames = static_cast<const uint32_t *>(LoadChunkDataMvx(segment))) {
      set.segmentFirst = int(frames[0]);
      set.segmentLast = int(frames[1]);
    }
  }
}

void ReleaseKfsetMvx(MvxKfSet **record) {
  if (!record) return;
  std::free(*record);
  *record = nullptr;
}

// The list also holds nodes tagged 0xB001, 0xB004 and 0xB006, which none of these four counts
// include.
int GetCameraNodeCountMvx(MvxDatabase *database) { return countNodes(database, 0xB003); }
int GetObjectNodeCountMvx(MvxDatabase *database) { return countNodes(database, 0xB002); }
int GetOmnilightNodeCountMvx(MvxDatabase *database) { return countNodes(database, 0xB005); }
int GetSpotlightNodeCountMvx(MvxDatabase *database) { return countNodes(database, 0xB007); }
