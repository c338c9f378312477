// Private to zrrender's drawing half: the process-wide state of the
// surface, tiles, antialiasing and fields.
#pragma once

#include <string>
#include <vector>

#include "imagewriter.h"
#include "sample.h"

struct model;
struct renderSettings;

// The tiles of a picture: columns of the picture's width shared out as
// evenly as whole pixels allow, rows likewise; the surface has the size of
// the largest tile.
struct renderTiles {
  int columns, rows;
  int width, height;                // the largest tile
  int pictureWidth, pictureHeight;  // what the tiles make together
};

// ceil(width / screen width) columns and ceil(height / usable height) rows,
// at least 1 each: together exactly the picture asked for.
renderTiles renderTileLayout(int width, int height, int screenWidth, int usableHeight);
// Where tile `index` of `count` begins along a side of `size` pixels
// (index = count: the side's end); tile k spans [start(k), start(k + 1)).
int renderTileStart(int size, int count, int index);
// The passes per axis that the accumulation buffer allows: with k = the
// colour bits - 24 (at least 0), at most 2^(k/6) + 0.5 truncated.
int renderLimitPasses(int passes, int redBits, int greenBits, int blueBits);
// The screen of the tiling rule: QV_SCREEN_SIZE=WxH when set, else the
// largest off-screen surface or the X display; false when none is known.
bool renderScreenSize(bool window, int *width, int *height);

struct renderState {
  const renderSettings *settings = nullptr;
  model *preparation = nullptr;  // null: the solution is drawn
  QvImageWriter writer;
  int screenWidth = 0, usableHeight = 0;
  renderTiles tiles{1, 1, 0, 0, 0, 0};
  int windowX = 0, windowY = 0;
  int passes = 1;
  bool antialias = false;
  samplePatternSet pattern{};
  // Where the random sequence that picks the passes' pattern stands as
  // every picture starts, whatever the run drew before it.
  unsigned pictureSequence = 0;
  float clearColor[3] = {0, 0, 0};
  // Fields: the frame they belong to, which one is drawn, and the first
  // field's image until the second is merged with it.
  std::string frameName;
  int field = 0;
  QvImage *fieldImages[2] = {nullptr, nullptr};
  int fieldWidth = 0, fieldHeight = 0;
};

renderState &renderGlobals();

// A visible window's title; nothing off screen.
void renderSetWindowTitle(const char *title);
