// The bytes a stdio stream has read ahead, for the text readers (inline
// only, never exported): a reader matches the common case there and moves
// the stream past what it took, exactly as that many getc calls would;
// where the bytes run out it goes the character way. Without glibc there
// are never any bytes ahead.
#pragma once

#include <bit>
#include <cstdio>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// ' ' and '\t' '\n' '\v' '\f' '\r', which stand together from 9 to 13.
inline bool isBlank(unsigned char c) {
  return c == ' ' || unsigned(c - '\t') <= unsigned('\r' - '\t');
}

#ifdef __SSE2__
// One bit per blank byte of the 16 at p.
inline unsigned blankBits16(const char *p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  // Bytes from 0x80 up count as negative and fall outside 9 to 13.
  const __m128i control = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('\t' - 1)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8('\r' + 1)));
  const __m128i space = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
  return unsigned(_mm_movemask_epi8(_mm_or_si128(control, space)));
}
#endif

// The first byte from p on that is not blank, or end. Sixteen bytes are
// tested at once, so that a run of a varying few costs no mispredicted
// branch.
inline const char *skipBlanks(const char *p, const char *end) {
#ifdef __SSE2__
  for (; end - p >= 16; p += 16) {
    const unsigned blank = blankBits16(p);
    if (blank != 0xffff) return p + std::countr_one(blank);
  }
#endif
  while (p < end && isBlank((unsigned char)*p)) ++p;
  return p;
}

// The first blank byte from p on, or end.
inline const char *findBlank(const char *p, const char *end) {
#ifdef __SSE2__
  for (; end - p >= 16; p += 16) {
    const unsigned blank = blankBits16(p);
    if (blank != 0) return p + std::countr_zero(blank);
  }
#endif
  while (p < end && !isBlank((unsigned char)*p)) ++p;
  return p;
}

}  // namespace readAhead
