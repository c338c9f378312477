#include "raystamp.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "view.h"

namespace {

// FNV-1a over the bytes of the values.
struct Hash {
  uint32_t value = 2166136261u;
  template <class T>
  void add(const T &v) {
    unsigned char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    for (unsigned char b : bytes) value = (value ^ b) * 16777619u;
  }
};

// The fields that place the picture; navigation settings do not.
void addView(Hash &h, const view &v) {
  h.add(v.aspect);
  h.add(v.zoom);
  h.add(v.projection);
  h.add(v.kind);
  h.add(v.distance);
  if (v.kind == VIEW_KIND_PARALLEL) h.add(v.intersectionAngle);
  else h.add(v.pan);
  for (float w : v.window) h.add(w);
  h.add(v.nearClip);
  h.add(v.farClip);
  h.add(v.center);
  h.add(v.azimuth);
  h.add(v.inclination);
  h.add(v.twist);
}

uint32_t shadingHash(const raySettings &o) {
  Hash h;
  const traceAntialias &aa = o.antialias;
  h.add(aa.contrast);
  h.add(aa.level);
  h.add(aa.spread);
  h.add(aa.fields);
  h.add(aa.gridPattern);
  h.add(aa.jitter);
  for (int v : {o.reflectionDepth, o.cullBackFaces, o.shadowLights, o.allLayers, o.softShadows,
                o.textures, o.shadeMode, o.ambient, o.brightness, o.contrast, o.background[0],
                o.background[1], o.background[2], o.hasFogColor ? 1 : 0, o.fogColor[0], o.fogColor[1],
                o.fogColor[2], o.hasFogDensity ? 1 : 0, o.fogFunction})
    h.add(v);
  h.add(o.fogDensity);
  return h.value;
}

struct Parsed {
  unsigned viewHash = 0, shading = 0;
  int region[4] = {0, 0, 0, 0};
};

bool parse(const char *text, Parsed *p) {
  char end = 0;
  return std::sscanf(text, "zrray v=%8x r=%d,%d,%d,%d s=%8x%c", &p->viewHash, &p->region[0], &p->region[1],
                     &p->region[2], &p->region[3], &p->shading, &end) == 6;
}

}  // namespace

std::string rayStamp(const view *first, const view *second, const rayRegion &region,
                     const raySettings &settings) {
  Hash views;
  addView(views, *first);
  if (second) addView(views, *second);
  char text[80];
  std::snprintf(text, sizeof text, "zrray v=%08x r=%d,%d,%d,%d s=%08x", static_cast<unsigned>(views.value),
                region.xmin, region.xmax, region.ymin, region.ymax,
                static_cast<unsigned>(shadingHash(settings)));
  return text;
}

int rayStampDiffers(const char *stored, const std::string &wanted) {
  Parsed had, want;
  if (!stored || !parse(stored, &had) || !parse(wanted.c_str(), &want)) return RAY_STAMP_SAME;
  int differs = RAY_STAMP_SAME;
  if (had.viewHash != want.viewHash) differs |= RAY_STAMP_VIEW;
  if (std::memcmp(had.region, want.region, sizeof had.region) != 0) differs |= RAY_STAMP_REGION;
  if (had.shading != want.shading) differs |= RAY_STAMP_SHADING;
  return differs;
}
