// The largest single allocation made since allocWatchStart, as
// AddressSanitizer's allocator reports it to a hook: readers given files
// that claim huge counts are checked to allocate in proportion to the file.
// Builds without the sanitizer cannot watch (allocWatchStart is false).
#pragma once

#include <atomic>
#include <cstddef>

extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void *, size_t), void (*freeHook)(const volatile void *));

inline std::atomic<size_t> &allocWatchLargest() {
  static std::atomic<size_t> largest{0};
  return largest;
}

inline void allocWatchMalloc(const volatile void *, size_t size) {
  size_t seen = allocWatchLargest().load();
  while (size > seen && !allocWatchLargest().compare_exchange_weak(seen, size)) {
  }
}

inline void allocWatchFree(const volatile void *) {}

// Starts watching afresh; false when allocations cannot be watched.
inline bool allocWatchStart() {
  // Hooks cannot be removed: installed once, for the life of the process.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks &&
                                __sanitizer_install_malloc_and_free_hooks(allocWatchMalloc,
                                                                          allocWatchFree) != 0;
  allocWatchLargest() = 0;
  return installed;
}

// The largest allocation since allocWatchStart, in bytes.
inline size_t allocWatchLargestSince() { return allocWatchLargest().load(); }
