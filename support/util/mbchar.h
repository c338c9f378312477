// Stepping through multibyte text by whole characters (library-internal).
#pragma once

#include <cstddef>
#include <cwchar>

// Length in bytes of the character at p, at most `available`; a null byte,
// an invalid or an incomplete sequence counts as one byte.
inline std::size_t mbCharLength(const char *p, std::size_t available) {
  if (available == 0) return 0;
  std::mbstate_t state{};
  std::size_t n = std::mbrlen(p, available, &state);
  if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) return 1;
  return n;
}
