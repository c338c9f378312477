// The model the scene targets make their seeds from: the preparation-file
// target's fullest seed, read back.
#pragma once

#include <string>

#include "model.h"
#include "prepfile.h"

namespace fuzz {

// Reads fuzz/seeds/prepread/full.zm into the model (set up with modelInit).
inline bool readSeedModel(model *m) {
  const std::string path = std::string(QV_FUZZ_SOURCE_DIR) + "/seeds/prepread/full.zm";
  return modelReadAscii(path.c_str(), m, 0, nullptr, 0) == 1;
}

}  // namespace fuzz
