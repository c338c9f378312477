// The check every program makes before any library's initialiser runs.
// The libraries the programs load (the solver's among them) allocate in
// their initialisers; under an address-space limit that
// leaves the heap no room beside them, those allocations end the process by
// a segmentation fault or an abort before main. An entry of the program's
// .preinit_array runs first: without the room the program needs to start,
// it ends at once with status 1, telling that memory ran out as it started
// (message 27205 of "qvmsg", read from the catalogue with system calls
// alone: nothing is initialised yet and nothing can be allocated).
#pragma once

#include <cstddef>

// Ends the process with status 1 after the message (naming argv[0]) when
// the address space left is less than `bytes`; returns otherwise.
void toolCheckStartRoom(int argc, char **argv, std::size_t bytes);

// The sanitizers start in the same section themselves and keep the heap.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOOL_NO_START_ROOM 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TOOL_NO_START_ROOM 1
#endif
#endif

// In one source file of a program: its entry of the .preinit_array, which
// asks for `bytes` of address space beside the libraries loaded.
#ifdef TOOL_NO_START_ROOM
#define TOOL_START_ROOM(bytes)
#else
#define TOOL_START_ROOM(bytes)                                                                   \
  namespace {                                                                                    \
  void toolStartRoomEntry(int argc, char **argv, char **) { toolCheckStartRoom(argc, argv, bytes); } \
  }                                                                                              \
  __attribute__((section(".preinit_array"), used)) void (*const toolStartRoomCheck)(int, char **, char **) = \
      toolStartRoomEntry;
#endif
