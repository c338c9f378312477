// Small helpers of the benchmarks that run the programs: where the
// benchmark's own programs are, shell quoting, whole files and medians.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace benchFiles {

// The folder of the running program, where the programs it runs are built.
inline std::string programFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  const std::string s(path);
  return s.substr(0, s.rfind('/'));
}

// The word as one shell word, whatever it holds.
inline std::string shellWord(const std::string &word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// "1,4" as {1, 4}.
inline std::vector<int> numbers(const std::string &list) {
  std::vector<int> out;
  std::stringstream in(list);
  for (std::string word; std::getline(in, word, ',');) out.push_back(std::atoi(word.c_str()));
  return out;
}

// "1,0.5" as {1, 0.5}.
inline std::vector<double> reals(const std::string &list) {
  std::vector<double> out;
  std::stringstream in(list);
  for (std::string word; std::getline(in, word, ',');) out.push_back(std::atof(word.c_str()));
  return out;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}

}  // namespace benchFiles
