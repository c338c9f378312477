// The baking operations: the texel loop, and baking per surface, through
// a projection and per texture.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "attrtable.h"
#include "geompi.h"
#include "m2t_private.h"
#include "occlquery.h"
#include "qvcolor.h"
#include "shade.h"
#include "texsurface.h"
#include "texturelookup.h"
#include "textureload.h"
#include "tonemap.h"

namespace {

using qvgeom::kPiF;

// The negated test turns NaN into 0 together with zero and negative values. Values from 1 up clamp
// to 65535 before the cast, because converting an out-of-range floating value to an integer is
// undefined. The rest truncates: 0.5 gives 32767.5 and is stored as 32767.
uint16_t toTexel(float value) {
  if (!(value > 0.0f)) return 0;
  double scaled = static_cast<double>(value) * 65535.0;
  return scaled >= 65535.0 ? 65535 : static_cast<uint16_t>(scaled);
}

float luminance(const color &c) {
  return colorAbsLuminance(c.r, c.g, c.b);
}

// Writes the averaged display values and derives alpha from what passes through the surface: a
// mean transmission luminance of 0.25 leaves 0.75, stored as 49151. Marking the coverage is what
// makes edge fill treat the texel as a source and not as a gap.
void storeTexel(m2tImage *image, int x, int y, const float rgb[3], float meanLuminance) {
  const size_t at = static_cast<size_t>(y) * image->width + x;
  uint16_t *t = image->texels + at * 4;
  for (int c = 0; c < 3; ++c) t[c] = toTexel(rgb[c]);
  // A transmission brighter than white would wrap around: it is clear.
  t[3] = toTexel(1.0f - meanLuminance);
  image->coverage[at] = M2T_BAKED;
}

// The hit of a sample ray: the given surface must be hit; the collected
// surfaces may stand in front of it.
bool findHit(ray *r, solSurface *surface, const m2tSettings *settings) {
  if (surface && !rayHitSurface(surface, r)) return false;
  if (settings->occluders) {
    // When a surface is given, a miss in the tree is no failure, because the ray has already hit
    // that surface. Without one, the tree alone decides.
    if (!occlTreeFirstHit2(settings->occluders, r) && !surface) return false;
  } else if (!surface) {
    return false;
  }
  return true;
}

// Both branches end in the display mapping, so the samples that m2tBakeTexels averages are display
// values, not radiances. In illumination mode the incident light is divided by pi and the
// transmission is black, which makes the stored alpha full.
void shadeSample(ray *r, const m2tSettings *settings, float rgb[3], color *transmission) {
  color colour{};
  if (settings->illuminationOnly) {
    color incident{}, ignored{};
    shadeSurfacePoint(r, &incident, &ignored);
    colorDivide(&colour, &incident, kPiF);
    *transmission = color{0, 0, 0};
  } else {
    shadeHitColor(r, &colour, transmission);
  }
  displayMapColor(rgb, &colour);
}

// A bake without a progress function always continues.
bool report(m2tSettings *settings, float fraction) {
  return !settings->progress || settings->progress(settings->progressData, fraction) != 0;
}

// Edge fill has to run before the output function, which receives the image in its final state.
// The image still belongs to the calling bake operation, which frees it afterwards.
void finishImage(m2tImage *image, m2tSettings *settings, int count, solSurface **surfaces) {
  if (settings->edgeFill) m2tFillEdges(image);
  // Without an output function the image has nowhere to go.
  if (settings->output) settings->output(image, count, surfaces, settings);
}

// A ring of one link.
struct SingleList {
  m2tSurfaceLink link;
  // The link points to itself, so a walk comes back to its start after one surface. A copy would
  // still point to the link of the original, so the object is used in place.
  explicit SingleList(solSurface *s) : link{s, &link} {}
};

// The image a run of surfaces sharing the texture is baked into: the
// texture's size, the background or the texture's own texels.
m2tImage *imageFromTexture(texture *t, const m2tSettings *settings) {
  // Level 0 must be in memory here; m2tBakePerTexture loads the image before it calls this.
  const texelGrid &full = t->image.levels[0];
  m2tImage *image = m2tImageCreate(full.width, full.height, m2tBackground(settings));
  if (!image || settings->blankStart) return image;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      float rgb[3] = {0, 0, 0}, alpha = 1.0f;
      // Sampling at texel centres keeps the copy aligned: with a width of 4, column 0 reads u =
      // 0.125. The copied texels keep coverage 0, so only texels reached by rays count as baked.
      texLookupColor(&t->image, (x + 0.5f) / image->width, (y + 0.5f) / image->height, 0.0f, rgb,
                     &alpha);
      uint16_t *texel = image->texels + (static_cast<size_t>(y) * image->width + x) * 4;
      for (int c = 0; c < 3; ++c) texel[c] = toTexel(rgb[c]);
      texel[3] = toTexel(alpha);
    }
  return image;
}

texture *textureOf(const solSurface *s) { return s->attr ? s->attr->texture : nullptr; }

}  // namespace

// Averages n x n samples per texel, counting only those whose ray exists and hits. With n = 2 and
// three hits the sum is divided by 3, so misses at a surface's border do not mix the background
// into the colour. A texel without a hit keeps its fill value and its coverage.
int m2tBakeTexels(m2tImage *image, const m2tProjection *projection, solSurface *surface,
                  m2tSettings *settings) {
  const int n = settings->samplesPerSide;  // 0 or less: no sample, nothing baked
  for (int x = 0; x < image->width; ++x) {
    for (int y = 0; y < image->height; ++y) {
      float sum[3] = {0, 0, 0}, luminanceSum = 0;
      int counted = 0;
      bool hit = false;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          // The offsets keep samples inside the texel: for n = 2 they are 0.25 and 0.75, so column
          // 3 of 8 samples u = 0.40625 and 0.46875.
          const float u = (x + m2tSampleOffset(n, i)) / image->width;
          const float v = (y + m2tSampleOffset(n, j)) / image->height;
          ray r;
          if (!m2tTexelRay(projection, u, v, &r) || !findHit(&r, surface, settings)) continue;
          hit = true;
          float rgb[3];
          color transmission{};
          shadeSample(&r, settings, rgb, &transmission);
          for (int c = 0; c < 3; ++c) sum[c] += rgb[c];
          luminanceSum += luminance(transmission);
          ++counted;
        }
      if (!hit || counted == 0) continue;
      for (float &c : sum) c /= counted;
      storeTexel(image, x, y, sum, luminanceSum / counted);
    }
    // Reported once per column, which is why x is the outer loop. A width of 4 reports 0, 0.25,
    // 0.5 and 0.75, so 1 is not reached here.
    if (!report(settings, static_cast<float>(x) / image->width)) return 0;
  }
  return 1;
}

int m2tBakePerSurface(m2tSettings *settings, m2tSurfaceLink *list) {
  if (!m2tBegin(settings)) {
    // The bracket is closed even when it could not be opened fully, so the occluder tree is freed
    // on this path too.
    m2tEnd(settings);
    return 0;
  }
  textureOrientation *callersProjection = settings->projection;
  int result = 1;
  m2tIter iter;
  m2tIterInit(&iter, settings, list);
  while (solSurface *surface = m2tIterNext(&iter)) {
    if (!report(settings, 0.0f)) {
      result = 0;
      break;
    }
    textureOrientation mapping{};
    m2tSurfaceOrientation(&mapping, surface, settings->ignoreOwnCoordinates);
    // The output function gets the settings and can read the current surface's mapping from them.
    // The pointer refers to a local of this loop pass and must be put back before returning.
    settings->projection = &mapping;
    SingleList alone(surface);
    m2tProjection projection;
    m2tProjectionSetup(&projection, &mapping, &alone.link, 1, settings->polarRange, 1, 1);
    int width, height;
    // The size is taken after the projection set-up, because that may change the extents of the
    // mapping or replace it by a plane.
    m2tImageSize(settings, &mapping, &width, &height);
    m2tImage *image = m2tImageCreate(width, height, m2tBackground(settings));
    if (!image || !m2tBakeTexels(image, &projection, surface, settings)) {
      m2tImageFree(image);
      result = 0;
      break;
    }
    solSurface *surfaces[1] = {surface};
    finishImage(image, settings, 1, surfaces);
    m2tImageFree(image);
  }
  // The mapping of the last surface lived only while it was baked.
  settings->projection = callersProjection;
  m2tEnd(settings);
  return result;
}

int m2tBakeProjected(m2tSettings *settings, m2tSurfaceLink *list) {
  if (!report(settings, 0.0f)) return 0;
  if (!settings->projection) return 0;
  int result = m2tCollectSurfaces(settings, list);
  // m2tBegin stands first so that it runs even when collecting failed, which keeps it paired with
  // the m2tEnd below.
  result = m2tBegin(settings) && result;
  m2tImage *image = nullptr;
  if (result) {
    texOrientDeriveShape(settings->projection, nullptr);
    m2tProjection projection;
    m2tProjectionSetup(&projection, settings->projection, list, settings->inward,
                       settings->polarRange, 1, 0);
    image = m2tImageCreate(settings->width, settings->height, m2tBackground(settings));
    result = image && m2tBakeTexels(image, &projection, nullptr, settings);
  }
  if (result) finishImage(image, settings, 0, nullptr);
  m2tImageFree(image);
  m2tEnd(settings);
  return result;
}

int m2tBakePerTexture(m2tSettings *settings, m2tSurfaceLink *list) {
  if (!m2tBegin(settings)) {
    m2tEnd(settings);
    return 0;
  }
  // Surfaces of one texture side by side, textures in the order first met.
  std::vector<solSurface *> surfaces;
  std::unordered_map<const texture *, size_t> order;
  m2tIter iter;
  m2tIterInit(&iter, settings, list);
  while (solSurface *s = m2tIterNext(&iter)) {
    surfaces.push_back(s);
    // A texture met again keeps its first number. Surfaces using A, B, A number A as 0 and B as 1,
    // and the stable sort yields A, A, B with the two A surfaces in their list order.
    order.emplace(textureOf(s), order.size());
  }
  std::stable_sort(surfaces.begin(), surfaces.end(), [&](solSurface *a, solSurface *b) {
    return order[textureOf(a)] < order[textureOf(b)];
  });

  int result = 1;
  for (size_t first = 0; first < surfaces.size();) {
    texture *t = textureOf(surfaces[first]);
    size_t end = first + 1;
    while (end < surfaces.size() && textureOf(surfaces[end]) == t) ++end;
    // A surface whose texture cannot be loaded is passed over; the next one tries again.
    while (t && first < end && !textureLoadImage(&t->image)) ++first;
    // Surfaces without a texture form a run of their own and are skipped, as is a run in which no
    // load succeeded.
    if (!t || first == end) {
      first = end;
      continue;
    }
    m2tImage *image = imageFromTexture(t, settings);
    bool baked = image != nullptr;
    for (size_t k = first; baked && k < end; ++k) {
      textureOrientation *mapping = texOrientOfSurface(surfaces[k]);
      if (!mapping) continue;
      SingleList alone(surfaces[k]);
      m2tProjection projection;
      // Neither normalising nor overlap checks are wanted here: the coordinates must keep
      // addressing the texture as they do now. All surfaces of the run bake into one image, so a
      // later one overwrites texels it shares with an earlier one.
      m2tProjectionSetup(&projection, mapping, &alone.link, 1, settings->polarRange, 0, 0);
      baked = m2tBakeTexels(image, &projection, surfaces[k], settings) != 0;
    }
    // A stopped bake drops this image but the loop goes on with the next texture; the result stays
    // 0.
    if (baked) finishImage(image, settings, static_cast<int>(end - first), surfaces.data() + first);
    else result = 0;
    m2tImageFree(image);
    textureFreeImage(&t->image);
    first = end;
  }
  m2tEnd(settings);
  return result;
}
