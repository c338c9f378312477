// The lists users type for the writer's tree splits and switch distances:
// numbers separated by single commas, blanks allowed before each number and
// after the last. Shared by zrvrml's options and the exporter's dialog.
#pragma once

#include <string>
#include <vector>

// The texts of the numbers of a list: blanks before each are dropped, and
// after the last; false for an empty list or an empty place between commas.
bool vrmlSplitList(const char *text, std::vector<std::string> *items);
// Base-10 integers in the int range; false (values untouched) for anything else.
bool vrmlReadIntList(const char *text, std::vector<int> *values);
// Finite numbers; false (values untouched) for anything else.
bool vrmlReadFloatList(const char *text, std::vector<float> *values);

// The tree's split counts as typed. Each level of the tree is one count (the
// writer adds a last level that splits in two), and the tree is built and
// freed level by level down: levels beyond 32 only split cells below a
// float's precision, and a count above 1024 a side would ask for more
// sub-cells than a position can tell apart.
constexpr int kVrmlMaxSplitCounts = 31;
constexpr int kVrmlMaxSplit = 1024;
// vrmlReadIntList for split counts: at most kVrmlMaxSplitCounts of them,
// none above kVrmlMaxSplit; false (values untouched) otherwise.
bool vrmlReadSplitCounts(const char *text, std::vector<int> *values);
