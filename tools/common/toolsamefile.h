// Whether two names are one file, by identity rather than by spelling: a
// link or another path to the same file counts. Kept free of the programs'
// libraries so that the smallest program can use it too.
#pragma once

#include <sys/stat.h>

// 1 when both names exist and are one regular file (same device and inode).
// Devices, pipes and standard streams are never "the same file": writing to
// one does not replace what was read from it.
inline int toolSameFile(const char *a, const char *b) {
  struct stat first, second;
  if (!a || !b || !*a || !*b || stat(a, &first) != 0 || stat(b, &second) != 0) return 0;
  if (!S_ISREG(first.st_mode) || !S_ISREG(second.st_mode)) return 0;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
