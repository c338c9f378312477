// Pictures and files for the image input and output tests.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

// A temporary directory, removed with its files.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/imageioXXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "/tmp";
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// RGBA bytes, row 0 at the bottom, of `colours` distinct colours (2 are
// black and white) whose values 5-bit channels keep; alpha varies when asked.
inline std::vector<unsigned char> testPattern(int width, int height, int colours, bool alpha) {
  std::vector<unsigned char> p;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int index = (x + 3 * y) % colours;
      int fives[3] = {(index * 13) % 32, index / 32 * 4 + index % 4, index % 32};
      for (int c = 0; c < 3; ++c)
        p.push_back(static_cast<unsigned char>(colours <= 2 ? index * 255 : fives[c] * 8 | fives[c] >> 2));
      p.push_back(alpha ? static_cast<unsigned char>(255 - 9 * x - y) : 255);
    }
  return p;
}

// A malloc'd copy, for QvImage::SetPixels.
template <typename T>
T *mallocCopy(const std::vector<T> &v) {
  T *p = static_cast<T *>(std::malloc(v.size() * sizeof(T)));
  std::copy(v.begin(), v.end(), p);
  return p;
}
