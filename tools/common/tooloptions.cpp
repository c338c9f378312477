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
#include "textnum.h"

namespace {

// The option's message, then why its value was refused.
void refuseValue(const char *option, int optionMessage, const std::string &why) {
  errno = 0;
  const std::string head =
      optionMessage ? messageFormat("qvmsg", optionMessage) : messageFormat("qvmsg", 27008, option);
  messageSetLastError("qvmsg", 308, head.c_str(), why.c_str());
}

// The whole word is one decimal number (blanks before it allowed, as strtol
// allows them for whole numbers).
bool isWholeDecimal(const char *word) {
  while (std::isspace(static_cast<unsigned char>(*word))) ++word;
  // strtod reads hexadecimal numbers, infinities and NaNs too, which no option means.
  const size_t length = textDecimalLength(word, std::localeconv()->decimal_point);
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
