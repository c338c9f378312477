// Object files built byte by byte: an IFF form "LWOB" with points, surface
// names, polygons and surfaces, written big-endian.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class LwobBuilder {
 public:
  static std::string u16(unsigned v) { return std::string{char(v >> 8), char(v & 0xff)}; }
  static std::string u32(uint32_t v) {
    return std::string{char(v >> 24), char((v >> 16) & 0xff), char((v >> 8) & 0xff), char(v & 0xff)};
  }
  static std::string f32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return u32(bits);
  }
  // A NUL-terminated name padded to an even length.
  static std::string name(const std::string &text) {
    std::string out = text + '\0';
    if (out.size() & 1) out += '\0';
    return out;
  }
  static std::string subChunk(const char *id, const std::string &data) {
    return std::string(id, 4) + u16(static_cast<unsigned>(data.size())) + data;
  }

  LwobBuilder &chunk(const char *id, const std::string &data) {
    body_ += std::string(id, 4) + u32(static_cast<uint32_t>(data.size())) + data;
    return *this;
  }
  // A chunk whose size claims more than follows.
  LwobBuilder &truncated(const char *id, const std::string &data, uint32_t claimed) {
    body_ += std::string(id, 4) + u32(claimed) + data;
    return *this;
  }
  LwobBuilder &points(const std::vector<std::vector<float>> &xyz) {
    std::string data;
    for (const auto &p : xyz) data += f32(p[0]) + f32(p[1]) + f32(p[2]);
    return chunk("PNTS", data);
  }
  LwobBuilder &surfaceNames(const std::vector<std::string> &names) {
    std::string data;
    for (const auto &n : names) data += name(n);
    return chunk("SRFS", data);
  }
  // Each polygon: its point indices and its surface word (negative: a
  // detail count follows, given in the next entry as {count}).
  LwobBuilder &polygons(const std::vector<std::vector<int>> &words) {
    std::string data;
    for (const auto &w : words)
      for (int v : w) data += u16(static_cast<unsigned>(v) & 0xffff);
    return chunk("POLS", data);
  }
  LwobBuilder &surface(const std::string &surfaceName, const std::string &subChunks) {
    return chunk("SURF", name(surfaceName) + subChunks);
  }
  std::string bytes(const char *formType = "LWOB") const {
    return "FORM" + u32(static_cast<uint32_t>(body_.size() + 4)) + std::string(formType, 4) + body_;
  }

 private:
  std::string body_;
};

// A polygon's words: count, indices, surface.
inline std::vector<int> poly(const std::vector<int> &indices, int surface) {
  std::vector<int> w{static_cast<int>(indices.size())};
  w.insert(w.end(), indices.begin(), indices.end());
  w.push_back(surface);
  return w;
}
