// The bytes a stdio stream has read ahead, for the text readers (inline
// only, never exported): a reader matches the common case there and moves
// the stream past what it took, exactly as that many getc calls would;
// where the bytes run out it goes the character way. Without glibc there
// are never any bytes ahead.
#pragma once

#include <cstdio>

namespace readAhead {

struct Bytes {
  const char *begin = nullptr, *end = nullptr;
};

// The bytes read ahead and not handed out yet; empty when there are none.
inline Bytes peek(FILE *f) {
#ifdef __GLIBC__
  return {f->_IO_read_ptr, f->_IO_read_end};
#else
  (void)f;
  return {};
#endif
}

// Hands out the bytes before `to` (within what peek gave).
inline void consume(FILE *f, const char *to) {
#ifdef __GLIBC__
  f->_IO_read_ptr = const_cast<char *>(to);
#else
  (void)f;
  (void)to;
#endif
}

}  // namespace readAhead
