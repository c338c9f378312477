// How every program reads the numbers of its options: the whole word must
// be a number within the option's range, or the option is refused with a
// text that names it. The ranges of the options that several programs share
// are here too, so that the programs agree on them.
#pragma once

#include "qvapi.h"

// Pixels a side that every image format can store.
constexpr long kToolMaxSide = 65535;
// A window position ("-wp") from which on, in either coordinate, the
// window is centred, as when no position is given.
constexpr int kToolCentredWindow = 1000000;
inline bool toolWindowCentred(long x, long y) { return x >= kToolCentredWindow || y >= kToolCentredWindow; }
// Frame numbers and counts are ints.
constexpr long kToolMaxFrame = 2147483647;
// Frames per second ("-fps"): the rate is a whole number, and a frame's time
// is its number over the rate.
constexpr double kToolMaxFps = 1000.0;
// Fog density ("-fogd").
constexpr double kToolMaxFogDensity = 1e6;

// The range of a decimal option in a table (toolFloat): an object rather
// than two numbers, as not every compiler takes a floating-point template
// argument.
struct ToolRealRange {
  double min, max;
};
inline constexpr ToolRealRange kToolFpsRange = {0.0, kToolMaxFps};

QV_EXTERN_C_BEGIN

// Reads a whole number from min to max (the whole word, no trailing text).
// 1 with *out set; 0 (and *out untouched) for a word that is not one, after
// recording message `optionMessage` (the option's own text; 0:
// "The option ... cannot take this value") followed by ": " and why the word was refused.
int toolReadInt(const char *option, int optionMessage, const char *word, long min, long max,
                int *out);
// The same for a decimal number from min to max: digits with a point as the
// decimal point, whatever the locale, and an exponent; hexadecimal numbers,
// infinities, NaNs and a comma for the point are refused. Every
// real-valued option of every program is read here.
int toolReadFloat(const char *option, int optionMessage, const char *word, double min, double max,
                  double *out);
// toolReadFloat into a float.
int toolReadFloatAsFloat(const char *option, int optionMessage, const char *word, double min,
                         double max, float *out);
// Records the refusal of an option's values as the readers do: the option's
// message (0: message 27008 naming it), ": " and why.
void toolRefuseOption(const char *option, int optionMessage, const char *why);
// `count` whole numbers from `words`, each from min to max (an option with
// several values, such as a colour); 0 at the first word refused.
int toolReadInts(const char *option, int optionMessage, char **words, int count, long min,
                 long max, int *out);

QV_EXTERN_C_END
