// Filtered resize of a texel grid: a separable tent filter applied first
// along rows into a temporary grid, then along columns. Edges wrap around,
// as the texture repeats.
#include <cmath>
#include <new>
#include <vector>

#include "texelgrid.h"

namespace {

struct Contribution {
  int source;
  float weight;
};

float tent(float t) {
  t = std::fabs(t);
  return t < 1.0f ? 1.0f - t : 0.0f;
}

// For every destination index, the source indices and weights that make it.
std::vector<std::vector<Contribution>> contributions(int destinationLength, int sourceLength) {
  // When shrinking, the tent widens by 1 / scale and its weights are divided by the same amount,
  // so they still add up to 1. From 4 to 2, index 0 has reach 2 and takes sources -2 to 2 with
  // weights 0, 0.25, 0.5, 0.25, 0. From 2 to 4, index 1 sits at 0.5 and takes sources 0 and 1 by
  // half each.
  float scale = static_cast<float>(destinationLength) / static_cast<float>(sourceLength);
  std::vector<std::vector<Contribution>> lists(destinationLength);
  for (int i = 0; i < destinationLength; ++i) {
    float centre = static_cast<float>(i) / scale;
    float reach = scale >= 1.0f ? 1.0f : 1.0f / scale;
    int first = static_cast<int>(std::ceil(centre - reach));
    int last = static_cast<int>(std::floor(centre + reach));
    std::vector<Contribution> &list = lists[i];
    list.reserve(static_cast<size_t>(last - first + 1));
    for (int j = first; j <= last; ++j) {
      float weight = scale >= 1.0f ? tent(centre - static_cast<float>(j))
                                   : tent((centre - static_cast<float>(j)) / reach) / reach;
      // The indices run past both ends; -1 of 4 becomes 3, so the opposite edge contributes.
      int source = j % sourceLength;
      if (source < 0) source += sourceLength;
      list.push_back({source, weight});
    }
  }
  return lists;
}

uint32_t filtered(const std::vector<Contribution> &list, const uint32_t *line) {
  float sums[4] = {0, 0, 0, 0};
  for (const Contribution &c : list) {
    uint32_t texel = line[c.source];
    for (int k = 0; k < 4; ++k) sums[k] += c.weight * static_cast<float>((texel >> (8 * k)) & 0xff);
  }
  uint32_t texel = 0;
  for (int k = 0; k < 4; ++k) {
    // The clamp keeps each channel within its 8 bits before packing. The conversion then drops the
    // fraction, so 118.75 becomes 118.
    float v = sums[k] < 0.0f ? 0.0f : (sums[k] > 255.0f ? 255.0f : sums[k]);
    texel |= static_cast<uint32_t>(v) << (8 * k);
  }
  return texel;
}

}  // namespace

int texelGridResample(const texelGrid *source, texelGrid *destination) {
  // Already as wide as the destination but still as high as the source, since the first pass
  // changes only the width.
  texelGrid across;
  if (!texelGridInit(&across, destination->width, source->height)) return 0;
  try {
    auto columns = contributions(destination->width, source->width);
    auto rows = contributions(destination->height, source->height);
    // Shared by both passes: it holds a source row first, then a column of the temporary grid,
    // which is as long as the source is high.
    std::vector<uint32_t> line(source->width > source->height ? source->width : source->height);
    for (int y = 0; y < source->height; ++y) {
      texelGridGetRow(source, y, line.data());
      for (int x = 0; x < destination->width; ++x)
        texelGridSet(&across, x, y, filtered(columns[x], line.data()));
    }
    for (int x = 0; x < destination->width; ++x) {
      texelGridGetColumn(&across, x, line.data());
      for (int y = 0; y < destination->height; ++y)
        texelGridSet(destination, x, y, filtered(rows[y], line.data()));
    }
  } catch (const std::bad_alloc &) {
    // The exception must not leave this C interface, so it becomes a 0, and the temporary grid,
    // which has no destructor, is released here as well.
    texelGridFree(&across);
    return 0;
  }
  texelGridFree(&across);
  return 1;
}
