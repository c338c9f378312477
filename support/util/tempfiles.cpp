#include "tempfiles.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// Fixed slots, so that the handler never meets a buffer being reallocated:
// a slot's name is read only while the slot is marked listed.
enum SlotState { SLOT_FREE, SLOT_FILLING, SLOT_LISTED };

struct Slot {
  std::atomic<int> state{SLOT_FREE};
  char name[PATH_MAX];
};

constexpr int kSlots = 32;
Slot slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");

}  // namespace

int tempFileAdd(const char *name) {
  if (!name) return -1;
  const size_t length = std::strlen(name);
  if (length == 0 || length >= sizeof slots[0].name) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = SLOT_FREE;
    if (!slots[i].state.compare_exchange_strong(expected, SLOT_FILLING)) continue;
    std::memcpy(slots[i].name, name, length + 1);
    slots[i].state.store(SLOT_LISTED);
    return i;
  }
  return -1;
}

void tempFileForget(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  slots[slot].state.store(SLOT_FREE);
}

void tempFilesRemoveAll(void) {
  for (Slot &slot : slots)
    if (slot.state.load() == SLOT_LISTED) unlink(slot.name);
}
