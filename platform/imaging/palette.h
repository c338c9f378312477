// Colour-mapped forms of a picture for the depths of 8 bits and less.
#pragma once

#include <vector>

#include "codecs.h"

namespace kit {

struct IndexedPicture {
  int entries = 0;                     // colours in the palette
  std::vector<unsigned char> palette;  // entries x (R, G, B)
  std::vector<unsigned char> indices;  // one per pixel, rows from the top
};

// Maps the picture onto at most maxColors colours (2, 16 or 256): its own
// colours when it has no more than that, else a fixed palette (black and
// white, a 2 x 4 x 2 or a 6 x 6 x 6 cube) by nearest level. False when
// memory runs out.
bool indexPicture(const Picture &picture, int maxColors, IndexedPicture &out);

}  // namespace kit
