/*
 * Turns three environment variables into checked numbers, each reported with a state that tells
 * the caller whether the output was written. The readers fetch the text through envSettingText,
 * let wholeDecimal read the leading number, then judge the range and whatever follows the number
 * themselves. Outputs change only for a used or capped value, so a caller can preset its default.
 */
#include "envsetting.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "textnum.h"

namespace {

struct Unit {
  char letter;
  double megabytes;
};

// Plain numbers are megabytes, as the variable always took them.
constexpr Unit kUnits[] = {
    {'K', 1.0 / 1024}, {'M', 1}, {'G', 1024}, {'T', 1024.0 * 1024},
};

// The decimal number that is the whole text (no blank around it), or false.
bool wholeDecimal(const char *text, const char **end, double *value) {
  if (!*text || *text == ' ' || *text == '\t') return false;
  const char *at = text;
  // *end is set only on success and may point at leftover text, which the caller must check.
  if (!textReadDecimal(&at, value) || !std::isfinite(*value)) return false;
  *end = at;
  return true;
}

}  // namespace

const char *envSettingText(const char *name) {
  const char *text = std::getenv(name);
  return text ? text : "";
}

envSettingState envThreadCount(int *threads) {
  const char *text = envSettingText("QV_THREADS");
  if (!*text) return ENV_SETTING_UNSET;
  const char *end = nullptr;
  double value = 0;
  // "4.0" and "1e2" are whole values yet refused, since the text may not hold a point or an
  // exponent.
  if (!wholeDecimal(text, &end, &value) || *end || value < 1 || value != std::floor(value) ||
      std::strpbrk(text, ".eE"))
    return ENV_SETTING_REFUSED;
  // Compared before the cast, because converting a double too large for int is undefined.
  if (value > double(ENV_MAX_THREADS)) {
    *threads = ENV_MAX_THREADS;
    return ENV_SETTING_CAPPED;
  }
  *threads = static_cast<int>(value);
  return ENV_SETTING_USED;
}

envSettingState envMeshMemory(double *bytes) {
  const char *text = envSettingText("QV_MESH_MEMORY");
  if (!*text) return ENV_SETTING_UNSET;
  const char *end = nullptr;
  double value = 0;
  if (!wholeDecimal(text, &end, &value) || !(value > 0)) return ENV_SETTING_REFUSED;
  double megabytes = 1;
  if (*end) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*end)));
    const Unit *unit = nullptr;
    for (const Unit &u : kUnits)
      if (u.letter == letter) unit = &u;
    if (!unit) return ENV_SETTING_REFUSED;
    ++end;
    // Only after a unit: "2GB" passes, while "2B" was refused above.
    if (*end == 'B' || *end == 'b') ++end;
    if (*end) return ENV_SETTING_REFUSED;
    megabytes = unit->megabytes;
  }
  // "512K" gives 512 / 1024 * 1048576 = 524288 bytes.
  const double result = value * megabytes * 1048576.0;
  if (!std::isfinite(result)) return ENV_SETTING_REFUSED;
  *bytes = result;
  return ENV_SETTING_USED;
}

envSettingState envInterruptWindow(double *seconds) {
  const char *text = envSettingText("QV_INTERRUPT_WINDOW");
  if (!*text) return ENV_SETTING_UNSET;
  const char *end = nullptr;
  double value = 0;
  if (!wholeDecimal(text, &end, &value) || *end || value < 0) return ENV_SETTING_REFUSED;
  *seconds = value;
  return ENV_SETTING_USED;
}
