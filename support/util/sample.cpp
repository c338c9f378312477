// Sample patterns and adaptive sampling of one pixel.
#include "sample.h"

#include <cmath>
#include <cstdlib>

#include "random.h"

namespace {

// Precomputes sets of sub-pixel offsets and then gathers the samples of one pixel at a time. After
// samplePatternInit has filled a set, a pixel goes through sampleBeginPixel, then sampleNextOffset
// and sampleAccumulate while sampleHasMore says so, and last sampleGetResult and sampleNeedsMore.
// Patterns and pixel picks draw from the same process-wide generator, so the order of the draws
// decides the outcome. The state only borrows its set, which must outlive it.
const unsigned kSeed = 1234;
// Set by samplePatternInit before the patterns are made, and read by jitterDraw alone.
float jitterAmount = 0.0f;

// At least 0 and below 1, as the largest draw is 32767; scaled by a count and cut to an int, it
// stays a valid index.
double uniform() { return randomNext() / 32768.0; }

// J = 0 gives the cell's centre, J = 1 anywhere in the cell.
double jitterDraw() { return uniform() * jitterAmount + (1.0 - jitterAmount) * 0.5; }

void jitteredGrid(samplePatternSet *set, int n, double extent, double yExtent) {
  for (int p = 0; p < SAMPLE_PATTERN_COUNT; ++p)
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // Two statements fix the order of the draws, which the repeatable sequence depends on.
        // Jitter 0 takes its draws too.
        double u = jitterDraw();
        double v = jitterDraw();
        // Maps cell i to its place between -extent and +extent: with n 2, extent 0.5 and u 0.5,
        // the cells give -0.25 and 0.25.
        set->x[p][i * n + j] = static_cast<float>(2.0 * extent * ((i + u) / n - 0.5));
        set->y[p][i * n + j] = static_cast<float>(2.0 * yExtent * ((j + v) / n - 0.5));
      }
}

// Strata in angle (i) and in radius (j) of a Gaussian spread, the whole
// pattern turned by a random angle.
void stratifiedGaussian(samplePatternSet *set, int n, double extent, double yExtent) {
  // The lowest w, about 0.43. It bounds the radius, since sqrt(2 * 0.845) is 1.3, and keeps the
  // logarithm below away from 0.
  const double inner = std::exp(-0.845);
  for (int p = 0; p < SAMPLE_PATTERN_COUNT; ++p) {
    double rotation = uniform();
    for (int i = 0; i < n; ++i)
      for (int j = 1; j <= n; ++j) {
        double u = jitterDraw();
        double angle = 2.0 * M_PI * ((u + i) / n + rotation);
        double v = jitterDraw();
        // Equal steps in w become Gaussian steps in radius, with larger j nearer the centre. With
        // n 2 and v 0.5, j 1 gives w 0.572 and radius 1.06, and j 2 gives w 0.857 and radius 0.55.
        double w = inner + (1.0 - inner) * (j - v) / n;
        double radius = std::sqrt(-2.0 * std::log(w));
        set->x[p][i * n + j - 1] = static_cast<float>(radius * std::cos(angle) * extent);
        set->y[p][i * n + j - 1] = static_cast<float>(radius * std::sin(angle) * yExtent);
      }
  }
}

}  // namespace

int samplePatternInit(samplePatternSet *set, int n, float extent, int doubleHeight, float jitter,
                      int grid) {
  if (!set) return 0;
  if (n > SAMPLE_PATTERN_MAX_SIDE) {
    // n x n would not fit an int long before this; the set is left empty.
    for (int p = 0; p < SAMPLE_PATTERN_COUNT; ++p) set->x[p] = set->y[p] = nullptr;
    set->count = 0;
    return 0;
  }
  // Restarts the generator for the whole process, so the pattern picks of later pixels start over
  // as well.
  randomSeed(kSeed);
  jitterAmount = jitter;
  if (n < 1) n = 1;
  double yExtent = doubleHeight ? 2.0 * extent : extent;
  set->count = n * n;
  set->weight = 1.0f / static_cast<float>(n * n);
  // All pointers are cleared before the first allocation, so that samplePatternFree after a
  // failure frees only what was allocated.
  for (int p = 0; p < SAMPLE_PATTERN_COUNT; ++p) set->x[p] = set->y[p] = nullptr;
  for (int p = 0; p < SAMPLE_PATTERN_COUNT; ++p) {
    set->x[p] = static_cast<float *>(std::calloc(std::size_t(n) * n, sizeof(float)));
    set->y[p] = static_cast<float *>(std::calloc(std::size_t(n) * n, sizeof(float)));
    if (!set->x[p] || !set->y[p]) {
      samplePatternFree(set);
      return 0;
    }
  }
  // The offsets are already 0 from calloc, and no random number is drawn.
  if (n == 1) return 1;  // one sample at the centre
  if (grid)
    jitteredGrid(set, n, extent, yExtent);
  else
    stratifiedGaussian(set, n, extent, yExtent);
  return 1;
}

// Needs a set that samplePatternInit has been given, as it frees whatever the pointers hold. A
// second call does no harm, since the first leaves them null.
void samplePatternFree(samplePatternSet *set) {
  if (!set) return;
  for (int p = 0; p < SAMPLE_PATTERN_COUNT; ++p) {
    std::free(set->x[p]);
    std::free(set->y[p]);
    set->x[p] = set->y[p] = nullptr;
  }
  set->count = 0;
}

float sampleGetWeight(const samplePatternSet *set) { return set->weight; }

int sampleBeginPixel(sampleState *state, const samplePatternSet *set) {
  state->set = set;
  // sampleNextOffset steps before it reads, so the first call lands on 0.
  state->index = -1;
  state->pattern = static_cast<int>(uniform() * SAMPLE_PATTERN_COUNT);
  for (int c = 0; c < 3; ++c)
    state->sum[c] = state->second[c] = state->minimum[c] = state->maximum[c] = 0.0f;
  state->sameObject = 1;
  state->object = 0;
  state->firstSample = 1;
  return 1;
}

void sampleNextOffset(sampleState *state, float *x, float *y) {
  int index = ++state->index;
  const samplePatternSet *set = state->set;
  // An empty set or an exhausted pattern gives the pixel's centre.
  bool valid = set && index < set->count && set->x[state->pattern];
  *x = valid ? set->x[state->pattern][index] : 0.0f;
  *y = valid ? set->y[state->pattern][index] : 0.0f;
}

int sampleHasMore(const sampleState *state) {
  return state->set && state->index + 1 < state->set->count ? 1 : 0;
}

void sampleAccumulate(sampleState *state, const float colour[3], const float second[3], int object,
                      int quarter) {
  if (state->firstSample) {
    // The range starts from the first colour; starting from 0 would make a uniformly bright pixel
    // look uneven.
    for (int c = 0; c < 3; ++c) state->minimum[c] = state->maximum[c] = colour[c];
    state->object = object;
    state->firstSample = 0;
  } else {
    for (int c = 0; c < 3; ++c) {
      if (colour[c] < state->minimum[c]) state->minimum[c] = colour[c];
      if (colour[c] > state->maximum[c]) state->maximum[c] = colour[c];
    }
    if (object != state->object) state->sameObject = 0;
  }
  // The weight goes only into the sums. The range above uses plain colours, so quarter does not
  // change what sampleNeedsMore decides.
  float weight = state->set ? state->set->weight : 1.0f;
  if (quarter) weight *= 0.25f;
  for (int c = 0; c < 3; ++c) {
    state->sum[c] += weight * colour[c];
    state->second[c] += weight * second[c];
  }
}

void sampleGetResult(const sampleState *state, float colour[3], float second[3]) {
  for (int c = 0; c < 3; ++c) {
    // No division is needed: over a full pattern the weights add up to 1, or to 0.25 with quarter.
    colour[c] = state->sum[c];
    second[c] = state->second[c];
  }
}

int sampleNeedsMore(const sampleState *state, float threshold) {
  if (!state->sameObject) return 1;
  for (int c = 0; c < 3; ++c) {
    float span = state->minimum[c] + state->maximum[c];
    // Compares (maximum - minimum) / (maximum + minimum) with the threshold, without dividing. For
    // 0.2 and 0.6 the ratio is 0.5, so a threshold of 0.4 asks for more and 0.6 does not. The test
    // on span keeps a black channel from passing as 0 >= 0.
    if (span > 0.0f && state->maximum[c] - state->minimum[c] >= threshold * span) return 1;
  }
  return 0;
}
