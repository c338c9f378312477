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
enum SlotState { SLOT_FREE, SLOT_LISTED };

struct Node {
  std::atomic<int> state{SLOT_FREE};
  char *name = nullptr;
  size_t room = 0;  // bytes of `name`
  Node *next = nullptr;
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");
static_assert(std::atomic<Node *>::is_always_lock_free, "the handler walks the list");

std::atomic<Node *> head{nullptr};

// The program's threads find a slot's node here, and the slots forgotten;
// the handler never does.
std::mutex &nodesLock() {
  static std::mutex lock;
  return lock;
}
std::vector<Node *> &nodes() {
  static std::vector<Node *> all;
  return all;
}
std::vector<int> &freeSlots() {
  static std::vector<int> slots;
  return slots;
}

// What the names may hold in all: a bound by memory, not by count, so that
// a world of thousands of staged files is listed whole.
constexpr size_t kMaxNameBytes = size_t{64} << 20;
size_t nameBytes = 0;  // under nodesLock

// A forgotten node for a name of `length` bytes, its name room grown when
// needed; -1 when there is none or it may not grow.
int reuseSlot(size_t length) {
  std::vector<int> &free = freeSlots();
  if (free.empty()) return -1;
  // One whose room fits is taken first (the last forgotten, usually).
  size_t pick = free.size() - 1;
  for (size_t i = free.size(); i-- > 0;)
    if (nodes()[static_cast<size_t>(free[i])]->room > length) {
      pick = i;
      break;
    }
  Node *node = nodes()[static_cast<size_t>(free[pick])];
  if (node->room <= length) {
    // The handler does not read a free node: its name may change.
    const size_t growth = length + 1 - node->room;
    char *larger = nameBytes + growth > kMaxNameBytes ? nullptr : static_cast<char *>(std::malloc(length + 1));
    if (!larger) return -1;
    std::free(node->name);
    nameBytes += growth;
    node->name = larger;
    node->room = length + 1;
  }
  const int slot = free[pick];
  free.erase(free.begin() + static_cast<long>(pick));
  return slot;
}

// A new node at the head of the list; -1 when memory or the bound refuse it.
int newSlot(size_t length) {
  if (nameBytes + length + 1 > kMaxNameBytes) return -1;
  std::vector<Node *> &all = nodes();
  Node *node = new (std::nothrow) Node;
  char *text = static_cast<char *>(std::malloc(length + 1));
  if (!node || !text) {
    delete node;
    std::free(text);
    return -1;
  }
  node->name = text;
  node->room = length + 1;
  try {
    all.push_back(node);
    freeSlots().reserve(all.size());  // forgetting never allocates
  } catch (...) {
    if (!all.empty() && all.back() == node) all.pop_back();
    std::free(text);
    delete node;
    return -1;
  }
  nameBytes += length + 1;
  node->next = head.load();
  head.store(node);
  return static_cast<int>(all.size() - 1);
}

}  // namespace

int tempFileAdd(const char *name) {
  if (!name) return -1;
  const size_t length = std::strlen(name);
  if (length == 0 || length >= PATH_MAX) return -1;
  std::lock_guard<std::mutex> guard(nodesLock());
  int slot = reuseSlot(length);
  if (slot < 0) slot = newSlot(length);
  if (slot < 0) return -1;
  Node *node = nodes()[static_cast<size_t>(slot)];
  std::memcpy(node->name, name, length + 1);
  node->state.store(SLOT_LISTED);
  return slot;
}

void tempFileForget(int slot) {
  if (slot < 0) return;
  std::lock_guard<std::mutex> guard(nodesLock());
  if (static_cast<size_t>(slot) >= nodes().size()) return;
  Node *node = nodes()[static_cast<size_t>(slot)];
  if (node->state.load() != SLOT_LISTED) return;  // forgotten already
  node->state.store(SLOT_FREE);
  freeSlots().push_back(slot);
}

void tempFilesRemoveAll(void) {
  for (Node *node = head.load(); node; node = node->next)
    if (node->state.load() == SLOT_LISTED) unlink(node->name);
}
