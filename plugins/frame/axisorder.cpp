/*
 * Builds transform strings and labels from one table of axis orders, so an index means the same
 * order in both.
 */
#include "axisorder.h"

namespace {

// Each row lists the axes by output place: order 2 with x mirrored gives "yz-x".
const int kAxisOrder[kAxisOrderCount][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0},
                                            {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

}  // namespace

std::string axisTransformString(int order, int mirrorX, int mirrorY, int mirrorZ) {
  const char *letters[3] = {mirrorX ? "-x" : "x", mirrorY ? "-y" : "y", mirrorZ ? "-z" : "z"};
  if (order < 0 || order >= kAxisOrderCount) order = 0;
  std::string text;
  for (int axis : kAxisOrder[order]) text += letters[axis];
  return text;
}

std::vector<std::string> axisOrderLabels(const std::string names[3], const char *separator) {
  std::vector<std::string> labels;
  for (const auto &order : kAxisOrder)
    labels.push_back(names[order[0]] + separator + names[order[1]] + separator + names[order[2]]);
  return labels;
}
