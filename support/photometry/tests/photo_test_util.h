// Helpers shared by the photometry tests.
#pragma once

#include <cstdio>
#include <string>

#include "lid.h"

namespace phototest {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg = kPi / 180.0f;

// A lid freed at the end of the test.
struct Lid {
  lid l;
  Lid() { lidInit(&l); }
  ~Lid() { lidFree(&l); }
  Lid(const Lid &) = delete;
  lid *operator&() { return &l; }
};

// A stream over a text, closed at the end of the test.
struct Stream {
  FILE *f;
  explicit Stream(const std::string &text) : f(std::tmpfile()) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
  }
  Stream() : f(std::tmpfile()) {}
  ~Stream() { std::fclose(f); }
  Stream(const Stream &) = delete;
  operator FILE *() const { return f; }
  // Everything written so far.
  std::string contents() const {
    std::fflush(f);
    std::fseek(f, 0, SEEK_END);
    long end = std::ftell(f);
    std::string text(std::size_t(end), '\0');
    std::rewind(f);
    std::size_t n = std::fread(text.data(), 1, text.size(), f);
    text.resize(n);
    return text;
  }
};

// A fresh directory under the build tree, removed with its files at the end.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  std::string file(const std::string &name, const std::string &text) const;
};

}  // namespace phototest
