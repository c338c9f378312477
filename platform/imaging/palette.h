// Colour maps for the depths of 8 bits and less.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "codecs.h"

namespace kit {

class ColourMap {
 public:
  // Maps the rows onto at most maxColors colours (2, 16 or 256): their own
  // colours when they have no more than that, else a fixed palette (black
  // and white, a 2 x 4 x 2 or a 6 x 6 x 6 cube) by nearest level. Reads
  // every row once; false when memory runs out.
  bool choose(PictureRows &rows, int maxColors);
  // The palette indices of a row of RGBA bytes, one byte a pixel.
  void indexRow(const unsigned char *rgba, int width, unsigned char *out) const;

  int entries = 0;                     // colours in the palette
  std::vector<unsigned char> palette;  // entries x (R, G, B)

 private:
  std::unordered_map<uint32_t, unsigned char> exact_;  // a picture's own colours
  int levels_[3] = {0, 0, 0};                          // else the cube's levels
};

}  // namespace kit
