// A surface description met while loading object files: the scene object
// keeps one per attribute that a surface produced. Its fields come with
// the object-file reader.
#pragma once

class LWSurface {
 public:
  virtual ~LWSurface() = default;
};
