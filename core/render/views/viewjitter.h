// Private to the projection code: the offsets of the last projection load.
#pragma once

struct ViewJitter {
  float px = 0, py = 0;  // pixel offsets as passed
  float ex = 0, ey = 0;  // eye offsets as passed (model units)
  float dx = 0, dy = 0;  // the resulting window offsets (window units)
};

// The process-wide offsets, replaced by every load.
ViewJitter &viewJitter();
