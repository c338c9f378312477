// The importers' axis choice: six orders of the model axes, each with a
// mirror switch per axis, shown as a transform string ("-x" "z" "y") and as
// combo-box labels built from the three axis names.
#pragma once

#include <string>
#include <vector>

#include "qvapi.h"

// The six orders, index 0 the identity.
constexpr int kAxisOrderCount = 6;

// The transform string of an order (out of range counts as 0) with the mirrored axes signed.
QV_API std::string axisTransformString(int order, int mirrorX, int mirrorY, int mirrorZ);
// One label per order: the three axis names in that order, joined by the separator.
QV_API std::vector<std::string> axisOrderLabels(const std::string names[3], const char *separator = ", ");
