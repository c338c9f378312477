// The keyframe node list built after a tree is read: it gives each node the
// name of its parent as an in-memory 0x80F0 chunk under the node's header.
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "mvxtoolkit.h"

namespace {

// A node's details copied out of its chunks, so that parents can be looked up once all nodes are
// known. An id of -1 means none was read, and a parent of -1 means the node has no parent.
struct KeyframeNode {
  int id;
  int tag;
  std::string name;
  int parent;
  std::string instance;
  bool hasInstance;
  MvxChunk *header;
};

bool isNodeTag(int tag) { return tag >= 0xB002 && tag <= 0xB007; }

KeyframeNode describe(MvxChunk *node) {
  KeyframeNode entry{-1, node->tag, "", -1, "", false, nullptr};
  MvxChunk *idChunk = SearchSiblingMvx(node->children, 0xB030);
  if (idChunk)
    if (auto *id = static_cast<int16_t *>(LoadChunkDataMvx(idChunk))) entry.id = *id;
  entry.header = SearchSiblingMvx(node->children, 0xB010);
  if (entry.header)
    if (auto *header = static_cast<MvxNodeHeader *>(LoadChunkDataMvx(entry.header))) {
      entry.name = header->name;
      entry.parent = header->parent;
    }
  if (node->tag == 0xB002)
    if (MvxChunk *instance = SearchSiblingMvx(node->children, 0xB011))
      if (auto *text = static_cast<char *>(LoadChunkDataMvx(instance))) {
        entry.instance = text;
        // Kept apart from the text, because an empty instance name still adds its dot to the
        // joined name, as nodeName does for the node list.
        entry.hasInstance = true;
      }
  return entry;
}

// The text is allocated before the tree is touched, so running out of memory leaves an earlier
// parent name in place. Once stored, the buffer belongs to the chunk.
void setParentName(MvxChunk *header, const std::string &parentName) {
  char *text = static_cast<char *>(std::malloc(parentName.size() + 1));
  if (!text) {
    PushErrorMvx(MVX_ERR_NO_MEM);
    return;
  }
  parentName.copy(text, parentName.size());
  text[parentName.size()] = '\0';
  MvxChunk *existing = SearchChunkMvx(header, 0x80F0);
  if (existing) {
    // The old text must be released before its pointer is overwritten, or it would leak.
    FreeChunkDataMvx(existing->tag, existing->data);
    existing->data = text;
    return;
  }
  MvxChunk *chunk = NewChunkMvx(0x80F0);
  if (!chunk) {
    // No chunk took the text over, so it is freed here.
    std::free(text);
    return;
  }
  chunk->data = text;
  InsertChunkMvx(header, chunk);
}

} // namespace

// Works in two passes, since a parent may come later in the file than its child: the first
// describes the nodes, the second writes the parent names. An error that stops the first pass
// leaves no names written; one in the second leaves those already done.
void BuildKeyframeNodesMvx(MvxChunk *root) {
  MvxChunk *section = root ? SearchSiblingMvx(root->children, 0xB000) : nullptr;
  if (!section) return;
  std::vector<KeyframeNode> nodes;
  bool renumber = false;
  for (MvxChunk *child = section->children; child; child = child->next) {
    if (!isNodeTag(child->tag) || child->tag == 0xB001) continue;
    nodes.push_back(describe(child));
    if (nodes.back().id == -1) renumber = true;
    if (StopOnErrorMvx()) return;
  }
  if (renumber)
    for (size_t i = 0; i < nodes.size(); i++) nodes[i].id = int(i);
  // A parent is the first node of its id, found without a walk of the list
  // per node: a file may hold many thousands.
  std::unordered_map<int, const KeyframeNode *> firstOfId;
  // emplace keeps the entry already there, so the first of several nodes sharing an id wins. The
  // pointers hold because the vector no longer grows.
  for (const KeyframeNode &node : nodes) firstOfId.emplace(node.id, &node);
  for (const KeyframeNode &node : nodes) {
    if (!node.header || node.parent == -1) continue;
    auto found = firstOfId.find(node.parent);
    // A parent number no node has is passed over without an error.
    if (found == firstOfId.end()) continue;
    const KeyframeNode *parent = found->second;
    setParentName(node.header, parent->hasInstance ? parent->name + "." + parent->instance : parent->name);
    if (StopOnErrorMvx()) return;
  }
}
