/*
 * Parses comma-separated number lists typed as text. vrmlSplitList cuts the text into pieces,
 * readList converts each piece with a callback, and vrmlReadSplitCounts adds its limits on top of
 * vrmlReadIntList. Results are gathered in a local vector and moved to the caller's only on
 * success, so a failed call leaves the old values alone.
 */
#include "vrmllists.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Each item must be read whole by `read`.
template <typename T, typename Read>
bool readList(const char *text, std::vector<T> *out, Read read) {
  std::vector<std::string> items;
  if (!vrmlSplitList(text, &items)) return false;
  std::vector<T> values;
  for (const std::string &item : items) {
    char *end = nullptr;
    // strtol and strtod set errno on a range error but do not clear it on success, so an old
    // ERANGE would reject a good number.
    errno = 0;
    T value;
    // The number must reach the end of the piece: "4 ,2" fails because the first piece is "4 ",
    // with a blank left over.
    if (!read(item.c_str(), &end, &value) || end == item.c_str() || *end || errno == ERANGE)
      return false;
    values.push_back(value);
  }
  *out = std::move(values);
  return true;
}

}  // namespace

bool vrmlSplitList(const char *text, std::vector<std::string> *items) {
  if (!text) return false;
  std::vector<std::string> pieces;
  const char *p = text;
  for (;;) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char *comma = std::strchr(p, ',');
    const char *end = comma ? comma : p + std::strlen(p);
    // Blanks may follow the last number only.
    if (!comma)
      while (end > p && isBlank(end[-1])) --end;
    // An empty piece fails the whole list: "4,,2" stops at the second comma, and "4," at the end
    // of the text.
    if (end == p) return false;
    pieces.emplace_back(p, end);
    if (!comma) break;
    p = comma + 1;
  }
  *items = std::move(pieces);
  return true;
}

bool vrmlReadIntList(const char *text, std::vector<int> *values) {
  return readList(text, values, [](const char *p, char **end, int *value) {
    long v = std::strtol(p, end, 10);
    *value = static_cast<int>(v);
    // Where long is wider than int, 3000000000 passes strtol without an error, so the int range
    // needs its own test.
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
    // strtod also accepts words such as "inf" and "nan", which are refused here.
    return std::isfinite(*value);
  });
}
