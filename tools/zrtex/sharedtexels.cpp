// How many places of the surfaces that use a texture each of its texels
// stands for: a relight bake makes one image of the texture, so every
// repeat of it, on every surface, shows the same texels.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "attrtable.h"
#include "texorient.h"
#include "texsurface.h"
#include "vertex.h"
#include "zrtex.h"

namespace {

// The repeat is judged on a grid of cells of this many per side.
constexpr int kCells = 32;
// A patch that ends on a repeat's edge does not reach into the next one.
constexpr float kEdge = 1e-4f;

using Cover = std::vector<unsigned char>;  // kCells x kCells marks of one repeat

struct Box {
  float u0 = INFINITY, v0 = INFINITY, u1 = -INFINITY, v1 = -INFINITY;
  void add(const vec2 &uv) {
    u0 = std::min(u0, uv.x), u1 = std::max(u1, uv.x);
    v0 = std::min(v0, uv.y), v1 = std::max(v1, uv.y);
  }
  bool finite() const { return std::isfinite(u0) && std::isfinite(u1) && std::isfinite(v0) && std::isfinite(v1); }
};

int wrapOf(const textureOrientation *o, int shift) { return (o->flags >> shift) & 3; }

// The patch's texture coordinates as the display lays the texture.
Box patchBox(const solSurface *s, const solPatch *p, const textureOrientation *o) {
  Box box;
  const attr *a = s->attr;
  const vec2 tile{a->tileWidth, a->tileHeight};
  const vec2 *tileSize = (a->flags & ATTR_TILE_SIZE) ? &tile : nullptr;
  for (const elementVertex *v : p->root->corners) {
    if (!v) continue;
    vec2 uv{0, 0};
    if (const vec3 *own = (s->flags & SURF_UVS) ? vertexTexCoordPart(v) : nullptr) uv = vec2{own->x, own->y};
    if (texOrientCoords(&v->position, &uv, o, nullptr, &s->normal, tileSize)) box.add(uv);
  }
  return box;
}

// Marks the cells of each repeat the box covers, repeats by their index.
void coverBox(const Box &box, const textureOrientation *o, std::map<std::pair<long, long>, Cover> &repeats) {
  const bool clampU = wrapOf(o, TEXORIENT_U_WRAP_SHIFT) == TEXORIENT_CLAMP;
  const bool clampV = wrapOf(o, TEXORIENT_V_WRAP_SHIFT) == TEXORIENT_CLAMP;
  const float u0 = box.u0 + kEdge, u1 = box.u1 - kEdge, v0 = box.v0 + kEdge, v1 = box.v1 - kEdge;
  if (u1 < u0 || v1 < v0) return;
  long iFirst = static_cast<long>(std::floor(u0)), iLast = static_cast<long>(std::floor(u1));
  long jFirst = static_cast<long>(std::floor(v0)), jLast = static_cast<long>(std::floor(v1));
  // A clamped axis has the texture in its first repeat only.
  if (clampU) iFirst = std::max(iFirst, 0L), iLast = std::min(iLast, 0L);
  if (clampV) jFirst = std::max(jFirst, 0L), jLast = std::min(jLast, 0L);
  // Far too many repeats to count one by one: each texel stands for many places anyway.
  iLast = std::min(iLast, iFirst + 4096), jLast = std::min(jLast, jFirst + 4096);
  for (long i = iFirst; i <= iLast; ++i)
    for (long j = jFirst; j <= jLast; ++j) {
      Cover &cover = repeats[{i, j}];
      cover.resize(kCells * kCells);
      const auto cell = [](float f) { return std::clamp(static_cast<int>(f * kCells), 0, kCells - 1); };
      const int x0 = cell(std::max(u0 - i, 0.0f)), x1 = cell(std::min(u1 - i, 1.0f));
      const int y0 = cell(std::max(v0 - j, 0.0f)), y1 = cell(std::min(v1 - j, 1.0f));
      for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) cover[y * kCells + x] = 1;
    }
}

}  // namespace

std::vector<texSharedTexels> texFindSharedTexels(m2tSurfaceLink *list) {
  std::vector<texSharedTexels> found;
  std::vector<std::vector<int>> counts;  // per texture, places per cell
  for (m2tSurfaceLink *l = list; l; l = l->next) {
    solSurface *s = l->surface;
    const texture *t = s && s->attr ? s->attr->texture : nullptr;
    const textureOrientation *o = t ? texOrientOfSurface(s) : nullptr;
    if (o) {
      size_t at = 0;
      while (at < found.size() && found[at].source != t) ++at;
      if (at == found.size()) {
        found.push_back({t, 0, 0});
        counts.emplace_back(kCells * kCells, 0);
      }
      ++found[at].surfaces;
      std::map<std::pair<long, long>, Cover> repeats;
      for (const solPatch *p = s->patches; p; p = p->next) {
        const Box box = patchBox(s, p, o);
        if (box.finite()) coverBox(box, o, repeats);
      }
      for (const auto &repeat : repeats)
        for (int c = 0; c < kCells * kCells; ++c) counts[at][c] += repeat.second[c];
    }
    if (l->next == list) break;
  }
  for (size_t k = 0; k < found.size(); ++k)
    found[k].places = *std::max_element(counts[k].begin(), counts[k].end());
  return found;
}
