/* A test's helper: sends the process the signal that QV_TEST_SIGNAL numbers
 * while the process loads. Given as an audit library (LD_AUDIT) it sends it
 * as the loader opens the program, before any library is relocated; given
 * as a preloaded library (LD_PRELOAD), from its initialiser, among the
 * other libraries' initialisers. Built without the sanitizers: it is loaded
 * into programs before their runtime is. */
#define _GNU_SOURCE
#include <link.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

static void sendOnce(void) {
  static int sent = 0;
  const char *number = getenv("QV_TEST_SIGNAL");
  if (sent || !number) return;
  sent = 1;
  kill(getpid(), atoi(number));
}

__attribute__((visibility("default"))) unsigned int la_version(unsigned int version) {
  (void)version;
  return LAV_CURRENT;
}

__attribute__((visibility("default"))) unsigned int la_objopen(struct link_map *map, Lmid_t lmid, uintptr_t *cookie) {
  (void)map, (void)lmid, (void)cookie;
  sendOnce();
  return 0;
}

__attribute__((constructor)) static void sendAtLoad(void) { sendOnce(); }
