// Builds mesh files byte by byte, for the toolkit tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mvxlittle.h"

struct Bytes {
  std::vector<unsigned char> data;
  Bytes &u8(int v) { data.push_back(uint8_t(v)); return *this; }
  Bytes &u16(int v) { unsigned char b[2]; le::putU16(b, uint16_t(v)); return put(b, 2); }
  Bytes &u32(uint32_t v) { unsigned char b[4]; le::putU32(b, v); return put(b, 4); }
  Bytes &f32(float v) { unsigned char b[4]; le::putF32(b, v); return put(b, 4); }
  Bytes &str(const std::string &s) { data.insert(data.end(), s.begin(), s.end()); data.push_back(0); return *this; }
  Bytes &raw(const std::string &s) { data.insert(data.end(), s.begin(), s.end()); return *this; }
  Bytes &add(const Bytes &other) { data.insert(data.end(), other.data.begin(), other.data.end()); return *this; }
  // Byte by byte: gcc 12 at -O3 sees an impossible overflow in a range insert
  // into an empty vector.
  Bytes &put(const unsigned char *b, size_t n) { for (size_t i = 0; i < n; ++i) data.push_back(b[i]); return *this; }
};

// A chunk: header with the length of own data and sub-chunks.
inline Bytes chunk(int tag, const Bytes &own, const std::vector<Bytes> &children = {}) {
  Bytes body = own;
  for (const Bytes &child : children) body.add(child);
  Bytes out;
  out.u16(tag).u32(uint32_t(body.data.size() + 6)).add(body);
  return out;
}

