// Builds mesh files byte by byte for the toolkit tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

#include "mvxlittle.h"

struct Bytes {
  std::vector<unsigned char> data;
  Bytes &u8(int v) { data.push_back(uint8_t(v)); return *this; }
  Bytes &u16(int v) { unsigned char b[2]; le::putU16(b, uint16_t(v)); data.insert(data.end(), b, b + 2); return *this; }
  Bytes &u32(uint32_t v) { unsigned char b[4]; le::putU32(b, v); data.insert(data.end(), b, b + 4); return *this; }
  Bytes &f32(float v) { unsigned char b[4]; le::putF32(b, v); data.insert(data.end(), b, b + 4); return *this; }
  Bytes &str(const std::string &s) { data.insert(data.end(), s.begin(), s.end()); data.push_back(0); return *this; }
  Bytes &raw(const std::string &s) { data.insert(data.end(), s.begin(), s.end()); return *this; }
  Bytes &add(const Bytes &other) { data.insert(data.end(), other.data.begin(), other.data.end()); return *this; }
};

// A chunk: header with the length of own data and sub-chunks.
inline Bytes chunk(int tag, const Bytes &own, const std::vector<Bytes> &children = {}) {
  Bytes body = own;
  for (const Bytes &child : children) body.add(child);
  Bytes out;
  out.u16(tag).u32(uint32_t(body.data.size() + 6)).add(body);
  return out;
}

// The test's own folder (each test runs in a process of its own).
inline const QvScratchDir &scratchFolder() {
  static QvScratchDir dir;
  return dir;
}

inline std::string writeTemp(const Bytes &bytes, const char *name = "mvx") {
  std::string path = scratchFolder().file(std::string(name) + ".bin");
  FILE *file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data.data(), 1, bytes.data.size(), file);
  std::fclose(file);
  return path;
}
