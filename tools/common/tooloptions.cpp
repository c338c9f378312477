// Numbers of options, read whole and within range.
#include "tooloptions.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvmessage.h"

namespace {

// The option's message, then why its value was refused.
void refuseValue(const char *option, int optionMessage, const std::string &why) {
  errno = 0;
  const std::string head =
      optionMessage ? messageFormat("qvmsg", optionMessage) : messageFormat("qvmsg", 27008, option);
  messageSetLastError("qvmsg", 308, head.c_str(), why.c_str());
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the decimal number at text: a sign, digits with the
// locale's decimal point, an exponent; 0 when none stands there. strtod reads
// hexadecimal numbers, infinities and NaNs too, which no option means.
size_t decimalLength(const char *text) {
  const char *p = text;
  if (*p == '+' || *p == '-') ++p;
  size_t digits = 0;
  for (; isDigit(*p); ++p) ++digits;
  const char *point = std::localeconv()->decimal_point;
  const size_t pointLength = point ? std::strlen(point) : 0;
  if (pointLength && std::strncmp(p, point, pointLength) == 0) {
    const char *q = p + pointLength;
    for (; isDigit(*q); ++q) ++digits;
    if (digits) p = q;
  }
  if (!digits) return 0;
  if (*p == 'e' || *p == 'E') {
    const char *q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (isDigit(*q)) {
      while (isDigit(*q)) ++q;
      p = q;
    }
  }
  return static_cast<size_t>(p - text);
}

// The whole word is one decimal number (blanks before it allowed, as strtol
// allows them for whole numbers).
bool isWholeDecimal(const char *word) {
  while (std::isspace(static_cast<unsigned char>(*word))) ++word;
  const size_t length = decimalLength(word);
  return length > 0 && word[length] == '\0';
}

}  // namespace

void toolRefuseOption(const char *option, int optionMessage, const char *why) {
  refuseValue(option, optionMessage, why);
}

int toolReadInt(const char *option, int optionMessage, const char *word, long min, long max,
                int *out) {
  errno = 0;
  char *end = nullptr;
  const long value = word ? std::strtol(word, &end, 10) : 0;
  if (!word || end == word || *end || errno == ERANGE || value < min || value > max) {
    refuseValue(option, optionMessage,
                messageFormat("qvmsg", 27001, word ? word : "", int(min), int(max)));
    return 0;
  }
  *out = static_cast<int>(value);
  return 1;
}

int toolReadFloat(const char *option, int optionMessage, const char *word, double min, double max,
                  double *out) {
  errno = 0;
  char *end = nullptr;
  const bool decimal = word && isWholeDecimal(word);
  const double value = decimal ? std::strtod(word, &end) : 0.0;
  if (!decimal || end == word || *end || !std::isfinite(value) || value < min || value > max) {
    char low[32], high[32];
    std::snprintf(low, sizeof low, "%g", min);
    std::snprintf(high, sizeof high, "%g", max);
    refuseValue(option, optionMessage, messageFormat("qvmsg", 27002, word ? word : "", low, high));
    return 0;
  }
  *out = value;
  return 1;
}

int toolReadFloatAsFloat(const char *option, int optionMessage, const char *word, double min,
                         double max, float *out) {
  double value = 0.0;
  if (!toolReadFloat(option, optionMessage, word, min, max, &value)) return 0;
  *out = static_cast<float>(value);
  return 1;
}

int toolReadInts(const char *option, int optionMessage, char **words, int count, long min,
                 long max, int *out) {
  for (int i = 0; i < count; ++i)
    if (!toolReadInt(option, optionMessage, words[i], min, max, &out[i])) return 0;
  return 1;
}
