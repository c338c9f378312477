// zrrad run on a preparation file as a user runs it, and its solution read
// back: the illuminance it shows at points, its energy balance, its mesh.
#pragma once

#include <string>
#include <vector>

#include "reference.h"

namespace accsolved {

struct Run {
  bool ok = false;
  std::string output;      // what zrrad printed, for a failure
  double seconds = 0;      // zrrad's wall time
};

// Runs the zrrad program (empty: the one in this program's folder) with the words.
Run runZrrad(const std::string &program, const std::string &words);

// A defaults file with the receiver element sizes and contrast threshold
// and the shooting-patch subdivision threshold (the defaults' where 0);
// false when not written.
bool writeMeshDefaults(const std::string &path, float maxSize, float minSize, float threshold,
                       float spatchThreshold);

struct Solution {
  bool ok = false;
  double emitted = 0;   // the lights' power
  double absorbed = 0;  // sum over surfaces of (1 - rho) x incident power
  double unshot = 0;
  int elementNodes = 0;
  int leaves = 0;
  int contrastSplits = 0;  // inner nodes no larger than the largest element size

  std::vector<double> illuminance;  // at the points asked for
};

// Reads the solution file and evaluates it at the points (green channel,
// every material grey). An element no larger than maxElementSize was split
// for the contrast of its light (or to keep a neighbour within one level),
// not for its size.
Solution readSolution(const std::string &path, const std::vector<accref::Vec> &points,
                      const std::vector<accref::Vec> &normals, float maxElementSize);

}  // namespace accsolved
