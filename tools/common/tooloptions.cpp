// Numbers of options, read whole and within range.
#include "tooloptions.h"

#include <locale.h>

#include <cctype>
#include <cerrno>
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

// The whole word as one "C" decimal number (blanks before it allowed, as
// strtol allows them for whole numbers): options read the same in every
// locale, so that a script runs for every user. Hexadecimal numbers,
// infinities and NaNs are not decimal, and no option means them.
bool readWholeDecimal(const char *word, double *value) {
  while (std::isspace(static_cast<unsigned char>(*word))) ++word;
  const size_t length = textDecimalLength(word, nullptr);
  return length > 0 && word[length] == '\0' && textReadDecimal(&word, value) && std::isfinite(*value);
}

// A range's bound as "%g" writes it in the "C" locale: the refusal shows
// the number as the option takes it.
std::string boundText(double bound) {
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  const locale_t previous = c ? uselocale(c) : static_cast<locale_t>(0);
  char text[32];
  std::snprintf(text, sizeof text, "%g", bound);
  if (c) uselocale(previous);
  return text;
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
  double value = 0.0;
  if (!word || !readWholeDecimal(word, &value) || value < min || value > max) {
    refuseValue(option, optionMessage,
                messageFormat("qvmsg", 27002, word ? word : "", boundText(min).c_str(), boundText(max).c_str()));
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
