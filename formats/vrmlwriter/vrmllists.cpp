#include "vrmllists.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// The strto* readers skip the blanks before a number; after the last one
// only blanks may follow.
template <typename T, typename Read>
bool readList(const char *text, std::vector<T> *out, Read read) {
  if (!text) return false;
  std::vector<T> values;
  const char *p = text;
  for (;;) {
    char *end = nullptr;
    errno = 0;
    T value;
    if (!read(p, &end, &value) || end == p || errno == ERANGE) return false;
    values.push_back(value);
    const char *rest = end;
    while (*rest == ' ' || *rest == '\t') ++rest;
    if (*rest == '\0') break;
    if (*end != ',') return false;
    p = end + 1;
  }
  *out = std::move(values);
  return true;
}

}  // namespace

bool vrmlReadIntList(const char *text, std::vector<int> *values) {
  return readList(text, values, [](const char *p, char **end, int *value) {
    long v = std::strtol(p, end, 10);
    *value = static_cast<int>(v);
    return v >= INT_MIN && v <= INT_MAX;
  });
}

bool vrmlReadSplitCounts(const char *text, std::vector<int> *values) {
  std::vector<int> counts;
  if (!vrmlReadIntList(text, &counts) || counts.size() > static_cast<size_t>(kVrmlMaxSplitCounts))
    return false;
  for (int count : counts)
    if (count > kVrmlMaxSplit) return false;
  *values = std::move(counts);
  return true;
}

bool vrmlReadFloatList(const char *text, std::vector<float> *values) {
  return readList(text, values, [](const char *p, char **end, float *value) {
    *value = static_cast<float>(std::strtod(p, end));
    return std::isfinite(*value);
  });
}
