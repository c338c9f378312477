#include "tempfiles.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// A listed name lives in a node of a list that only grows: the handler
// walks it without locks and reads a node's name only while the node is
// marked listed. Nodes are reused once forgotten, never freed.
enum SlotState { SLOT_FREE, SLOT_FILLING, SLOT_LISTED };

struct Node {
  std::atomic<int> state{SLOT_FREE};
  char *name = nullptr;
  size_t room = 0;  // bytes of `name`
  Node *next = nullptr;
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");
static_assert(std::atomic<Node *>::is_always_lock_free, "the handler walks the list");

std::atomic<Node *> head{nullptr};

// The program's threads find a slot's node here; the handler never does.
std::mutex &nodesLock() {
  static std::mutex lock;
  return lock;
}
std::vector<Node *> &nodes() {
  static std::vector<Node *> all;
  return all;
}

// What the names may hold in all: a bound by memory, not by count, so that
// a world of thousands of staged files is listed whole.
constexpr size_t kMaxNameBytes = size_t{64} << 20;
size_t nameBytes = 0;  // under nodesLock

}  // namespace

int tempFileAdd(const char *name) {
  if (!name) return -1;
  const size_t length = std::strlen(name);
  if (length == 0 || length >= PATH_MAX) return -1;
  std::lock_guard<std::mutex> guard(nodesLock());
  std::vector<Node *> &all = nodes();
  int slot = -1;
  for (size_t i = 0; i < all.size() && slot < 0; ++i) {
    int expected = SLOT_FREE;
    if (all[i]->state.compare_exchange_strong(expected, SLOT_FILLING)) slot = static_cast<int>(i);
  }
  Node *node = slot >= 0 ? all[static_cast<size_t>(slot)] : nullptr;
  if (node && node->room <= length) {
    // The handler does not read a node being filled: its name may change.
    if (nameBytes + length + 1 > kMaxNameBytes) {
      node->state.store(SLOT_FREE);
      return -1;
    }
    char *larger = static_cast<char *>(std::malloc(length + 1));
    if (!larger) {
      node->state.store(SLOT_FREE);
      return -1;
    }
    std::free(node->name);
    nameBytes += length + 1 - node->room;
    node->name = larger;
    node->room = length + 1;
  }
  if (!node) {
    if (nameBytes + length + 1 > kMaxNameBytes) return -1;
    node = new (std::nothrow) Node;
    char *text = static_cast<char *>(std::malloc(length + 1));
    if (!node || !text) {
      delete node;
      std::free(text);
      return -1;
    }
    node->name = text;
    node->room = length + 1;
    node->state.store(SLOT_FILLING);
    try {
      all.push_back(node);
    } catch (...) {
      std::free(text);
      delete node;
      return -1;
    }
    nameBytes += length + 1;
    node->next = head.load();
    head.store(node);
    slot = static_cast<int>(all.size() - 1);
  }
  std::memcpy(node->name, name, length + 1);
  node->state.store(SLOT_LISTED);
  return slot;
}

void tempFileForget(int slot) {
  if (slot < 0) return;
  std::lock_guard<std::mutex> guard(nodesLock());
  if (static_cast<size_t>(slot) >= nodes().size()) return;
  nodes()[static_cast<size_t>(slot)]->state.store(SLOT_FREE);
}

void tempFilesRemoveAll(void) {
  for (Node *node = head.load(); node; node = node->next)
    if (node->state.load() == SLOT_LISTED) unlink(node->name);
}
