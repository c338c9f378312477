#include "raystamp.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "view.h"

namespace {

// FNV-1a over the bytes of the values.
struct Hash {
  uint32_t value = 2166136261u;
  void addBytes(const void *data, size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 16777619u;
  }
  template <class T>
  void add(const T &v) {
    unsigned char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    addBytes(bytes, sizeof bytes);
  }
};

// Enough of a file to tell a solution solved further from the one before.
constexpr size_t kDigestBytes = 65536;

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

uint32_t regionHash(const rayRegion &r) {
  Hash h;
  for (int bound : {r.xmin, r.xmax, r.ymin, r.ymax}) h.add(bound);
  return h.value;
}

void addFile(Hash &h, const std::string &name) {
  const char given = name.empty() ? 0 : 1;  // each file by its place: -df is not -lf
  h.add(given);
  if (!given) return;
  struct stat info;
  if (stat(name.c_str(), &info) == 0) {
    h.add(static_cast<long long>(info.st_size));
    h.add(static_cast<long long>(info.st_mtim.tv_sec));
    h.add(static_cast<long long>(info.st_mtim.tv_nsec));
  }
  FILE *file = std::fopen(name.c_str(), "rb");
  if (!file) {
    h.addBytes(name.data(), name.size());
    return;
  }
  std::vector<unsigned char> buffer(kDigestBytes);
  const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
  std::fclose(file);
  h.addBytes(buffer.data(), got);
}

struct Parsed {
  unsigned viewHash = 0, region = 0, shading = 0, inputs = 0;
  raySequence sequence;
};

bool parse(const char *text, Parsed *p) {
  int used = 0;
  if (std::sscanf(text, "zrray v=%8x r=%8x s=%8x i=%8x%n", &p->viewHash, &p->region, &p->shading, &p->inputs,
                  &used) != 4)
    return false;
  const char *rest = text + used;
  if (!*rest) return true;
  unsigned before = 0, after = 0;
  int rows = 0, noise = 0;
  char end = 0;
  if (std::sscanf(rest, " g=%8x,%8x,%d,%d%c", &before, &after, &rows, &noise, &end) != 4) return false;
  if (rows > 0 && noise >= 0 && noise <= 2) p->sequence = raySequence{before, after, rows, noise};
  return true;
}

}  // namespace

uint32_t rayInputsDigest(const std::vector<std::string> &files) {
  Hash h;
  for (const std::string &file : files) addFile(h, file);
  return h.value;
}

std::string rayStamp(const view *first, const view *second, const rayRegion &region,
                     const raySettings &settings, uint32_t inputs) {
  Hash views;
  addView(views, *first);
  if (second) addView(views, *second);
  char text[80];
  std::snprintf(text, sizeof text, "zrray v=%08x r=%08x s=%08x i=%08x", static_cast<unsigned>(views.value),
                static_cast<unsigned>(regionHash(region)), static_cast<unsigned>(shadingHash(settings)),
                static_cast<unsigned>(inputs));
  return text;
}

std::string rayStampWithSequence(const std::string &stamp, const raySequence &at) {
  char text[48];
  std::snprintf(text, sizeof text, " g=%08x,%08x,%d,%d", static_cast<unsigned>(at.before),
                static_cast<unsigned>(at.after), at.rows, at.noise);
  return stamp + text;
}

raySequence rayStampSequence(const char *stored) {
  Parsed had;
  if (!stored || !parse(stored, &had)) return raySequence{};
  return had.sequence;
}

int rayStampDiffers(const char *stored, const std::string &wanted) {
  Parsed had, want;
  if (!stored || !parse(stored, &had) || !parse(wanted.c_str(), &want)) return RAY_STAMP_SAME;
  int differs = RAY_STAMP_SAME;
  if (had.viewHash != want.viewHash) differs |= RAY_STAMP_VIEW;
  if (had.region != want.region) differs |= RAY_STAMP_REGION;
  if (had.shading != want.shading) differs |= RAY_STAMP_SHADING;
  if (had.inputs != want.inputs) differs |= RAY_STAMP_INPUTS;
  return differs;
}
