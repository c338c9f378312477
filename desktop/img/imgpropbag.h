// A property set as a container stores a control's: the set's version and
// the values by name. Names absent from a set read as nothing.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct QvImgPropertyBag {
  uint32_t version = 0;  // major << 16 | minor
  std::map<std::string, std::string> strings;
  std::map<std::string, short> shorts;
};
