// The lists users type for the writer's tree splits and switch distances:
// numbers separated by single commas, blanks allowed before each number and
// after the last. Shared by zrvrml's options and the exporter's dialog.
#pragma once

#include <string>
#include <vector>

// Base-10 integers in the int range; false (values untouched) for anything else.
bool vrmlReadIntList(const char *text, std::vector<int> *values);
// Finite numbers; false (values untouched) for anything else.
bool vrmlReadFloatList(const char *text, std::vector<float> *values);
