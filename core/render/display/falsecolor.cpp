// The false-colour table and its scale, and the colour function of the
// false-colour mode.
#include "falsecolor.h"

#include <cmath>

#include "display_private.h"
#include "displaysettings.h"
#include "qvcolor.h"
#include "solcurrent.h"

namespace {

// Maps the brightness of a vertex to one of a row of packed colours and back to the values each
// colour stands for. All functions work on one static table, which holds the colours, the limits
// and the factors of both scales. The colours depend on the count and the ramp kind, the factors
// on the count and the limits, so a change to either needs falseColorBuild, recomputeScale or
// both. falseColorUpdate does the whole job, and readers of the colours build the table on first
// use.
struct Table {
  int count = 50;
  uint32_t entries[FALSE_COLOR_MAX_COUNT] = {};
  bool built = false;
  int hue = 1;
  int luminance = 0;
  int logarithmic = 0;
  float minimum = 0.0f, maximum = 0.0f;
  bool autoMinimum = true, autoMaximum = true;
  float linearFactor = 50.0f;
  float logOffset = 1.0f;
  float logFactor = 50.0f;
};
Table table;

// Computes both scales whichever is in use. With 50 entries and limits 0 and 99, logFactor is 50 /
// log10(100) = 25, so level 9 lands at log10(10) * 25 = 25. The 1 added to each level keeps the
// logarithm finite at level 0. Equal or reversed limits would divide by zero or turn the scale
// round, so the factors then fall back to the count.
void recomputeScale() {
  const float n = static_cast<float>(table.count);
  const bool span = table.maximum > table.minimum;
  table.linearFactor = span ? n / (table.maximum - table.minimum) : n;
  table.logOffset = 1.0f / (table.minimum + 1.0f);
  table.logFactor =
      span ? n / std::log10((table.maximum + 1.0f) / (table.minimum + 1.0f)) : n;
}

void ensureBuilt() {
  if (!table.built) falseColorBuild();
}

// The value at a position 0..N of the table.
float valueAt(float position) {
  // Inverts the formula in falseColorOfValue, so the two must change together. With limits 0 and
  // 99 and 50 entries, position 25 gives 10^(25/25) / 1 - 1 = 9.
  if (table.logarithmic)
    return std::pow(10.0f, position / table.logFactor) / table.logOffset - 1.0f;
  return position / table.linearFactor + table.minimum;
}

// An automatic limit reads as 0 until the next falseColorUpdate; only that call fetches the
// maximum from the solution.
void setLimit(float v, float *limit, bool *automatic) {
  if (v > 0.0f) {
    *limit = v;
    *automatic = false;
  } else {
    *limit = 0.0f;
    *automatic = true;
  }
  recomputeScale();
}

}  // namespace

// ---- Table and scale ----

void falseColorBuild(void) {
  const int n = table.count;
  for (int i = 0; i < n; ++i) {
    if (table.hue) {
      color c;
      // Runs from 240 degrees at entry 0 towards 0 but stops one step short: with 50 entries the
      // last hue is 240 - 235.2 = 4.8 degrees.
      colorFromHsv(&c, 240.0f - 240.0f * static_cast<float>(i) / static_cast<float>(n), 1.0f, 1.0f);
      table.entries[i] = displayPackColor(static_cast<unsigned>(std::lround(c.r * 255.0f)),
                                          static_cast<unsigned>(std::lround(c.g * 255.0f)),
                                          static_cast<unsigned>(std::lround(c.b * 255.0f)), 255);
    } else {
      // Stays within a byte because i is below n and n is at most 240: the last of 240 entries
      // gives 254.93 + 0.5, cut to 255.
      const unsigned grey = static_cast<unsigned>(256.0f * static_cast<float>(i) / n + 0.5f);
      table.entries[i] = displayPackColor(grey, grey, grey, 255);
    }
  }
  table.built = true;
}

void falseColorUpdate(void) {
  if (table.autoMaximum) table.maximum = table.luminance ? solGetMaxLuminance() : solGetMaxIlluminance();
  if (table.autoMinimum) table.minimum = 0.0f;
  falseColorBuild();
  recomputeScale();
}

void displayFalseColorUpdate(void) { falseColorUpdate(); }

// The scale depends on the count as well, so it follows the new table.
int falseColorSetCount(int n) {
  if (n > FALSE_COLOR_MAX_COUNT) return 0;
  table.count = n < 1 ? FALSE_COLOR_MAX_COUNT : n;
  falseColorBuild();
  recomputeScale();
  return 1;
}

int falseColorGetCount(void) { return table.count; }
int displayFalseColorCount(void) { return table.count; }
// Leaves the built flag set, so ensureBuilt keeps the old ramp until falseColorBuild runs.
void falseColorSetHue(int on) { table.hue = on ? 1 : 0; }
int falseColorGetHue(void) { return table.hue; }
// An automatic maximum still belongs to the previous quantity until falseColorUpdate fetches the
// new one.
void falseColorSetLuminance(int on) { table.luminance = on ? 1 : 0; }
int falseColorGetLuminance(void) { return table.luminance; }
void falseColorSetLog(int on) {
  table.logarithmic = on ? 1 : 0;
  recomputeScale();
}
int falseColorGetLog(void) { return table.logarithmic; }
void falseColorSetMin(float v) { setLimit(v, &table.minimum, &table.autoMinimum); }
void falseColorSetMax(float v) { setLimit(v, &table.maximum, &table.autoMaximum); }
float falseColorGetMin(void) { return table.minimum; }
float falseColorGetMax(void) { return table.maximum; }

// ---- Colours and values ----

uint32_t falseColorOfValue(const color *c) {
  ensureBuilt();
  const elemSurfaceState &surface = elemSurface();
  color ambient, value;
  displayGetAmbientTerm(&ambient);
  colorAdd(&value, c, &ambient);
  float alpha = displayGetOpacity();
  // Luminance takes the light the surface sends back, so the incident colour plus ambient is
  // scaled by the diffuse colour. The glow is added after that, since the surface emits it, and
  // makes the vertex opaque.
  if (table.luminance) {
    colorMultiply(&value, &value, &surface.diffuse);
    if (surface.glows) {
      colorAdd(&value, &value, &surface.glow);
      alpha = 1.0f;
    }
  }
  float level = colorAbsLuminance(value.r, value.g, value.b);
  // The minimum is applied last and so wins when the limits are reversed; the level then sits at
  // the minimum and takes entry 0.
  if (level > table.maximum) level = table.maximum;
  if (level < table.minimum) level = table.minimum;
  const float position = table.logarithmic
                             ? std::log10((level + 1.0f) * table.logOffset) * table.logFactor
                             : (level - table.minimum) * table.linearFactor;
  // Converting a NaN or an infinity to int is undefined, so such a position takes entry 0.
  int index = std::isfinite(position) ? static_cast<int>(position) : 0;
  // A level equal to the maximum gives a position equal to the count, one past the end, and
  // belongs to the last entry.
  if (index > table.count - 1) index = table.count - 1;
  if (index < 0) index = 0;
  // The entry's own alpha of 255 is masked out and replaced by the opacity; 0.5 becomes 128 in the
  // top byte.
  return (table.entries[index] & 0x00ffffffu) |
         static_cast<uint32_t>(alpha * 255.0f + 0.5f) << 24;
}

int falseColorEntry(int i, float rgb[3]) {
  if (i < 0 || i >= table.count || !rgb) return 0;
  ensureBuilt();
  const uint32_t e = table.entries[i];
  rgb[0] = static_cast<float>(e & 0xff) / 255.0f;
  rgb[1] = static_cast<float>(e >> 8 & 0xff) / 255.0f;
  rgb[2] = static_cast<float>(e >> 16 & 0xff) / 255.0f;
  return 1;
}

uint32_t falseColorEntryPacked(int i) {
  ensureBuilt();
  return table.entries[i];
}

int falseColorRange(int i, float *low, float *high, float *middle) {
  if (i < 0 || i >= table.count) return 0;
  const float position = static_cast<float>(i);
  const float lowValue = valueAt(position), highValue = valueAt(position + 1.0f);
  if (low) *low = lowValue;
  if (high) *high = highValue;
  // On the logarithmic scale the middle is taken by position, not by value. With limits 0 and 99
  // and 50 entries, entry 25 runs from 9 to about 9.96.
  if (middle)
    *middle = table.logarithmic ? valueAt(position + 0.5f) : (lowValue + highValue) / 2.0f;
  return 1;
}

// One value asks for no step: it is the minimum's.
void falseColorTickValues(int n, float *values) {
  if (n < 1 || !values) return;
  // The last tick falls on position N, the upper end of the last entry: 11 ticks over 50 entries
  // are 5 positions apart and end at 50.
  const float step = n > 1 ? static_cast<float>(table.count) / static_cast<float>(n - 1) : 0.0f;
  for (int k = 0; k < n; ++k) values[k] = valueAt(static_cast<float>(k) * step);
}

void displayFalseColorTicks(int n, float *values) { falseColorTickValues(n, values); }
