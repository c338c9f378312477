// The TM14 file record; not exported.
#pragma once

#include <string>
#include <vector>

namespace photo {

// Fields in file order, with the values of a fresh record.
struct CibseData {
  std::string lines[8] = {"CIBSE/1"};  // the file's first 8 lines; empty when blank
  int firstNumber = 1;
  int photometricType = 1;             // 1 like IES type C, 2 like type B
  float dimensions[3] = {0, 0, 0};
  float multiplyingFactor = 1;         // applied to every value
  float factorValues[2] = {0, 0};      // the two values after it
  float value = 0;                     // the one further value
  std::vector<float> vertical;         // degrees
  std::vector<float> horizontal;       // degrees
  std::vector<float> values;           // all vertical values of the first horizontal angle first
  int closingInteger = 99;
  float closingValues[3] = {0, 0, 0};
};

}  // namespace photo
