// Textures on solution surfaces, in terms of the rendering library's
// shapes, slots and materials.
#include "texsurface.h"

#include <vector>

#include "attrtable.h"
#include "qvmessage.h"
#include "texorientstore.h"
#include "texturelookup.h"

namespace {

// The store marks a surface through its own constant while this code tests the surface's, so both
// must be the same bit.
static_assert(SURF_HAS_ORIENT == TEXORIENT_SURFACE_HAS);

constexpr int kNewestSolutionVersion = 11;
// A record with this bit was written with an attribute table whose tile
// sizes are its own; older tables took the texture's size as the tile size.
constexpr uint16_t kOwnTileSize = 0x0800;
constexpr int kFirstTileSizeAttrVersion = 7;

// Shared by the whole process: set it before reading a file's records, as it selects their layout.
int solutionVersion = kNewestSolutionVersion;

// The surface as an orientation sees it: its plane and every patch corner.
struct SurfaceShape {
  // shape.points points into this vector, so the object must outlive each use of its shape. A
  // copy's shape would still point into the original's points.
  std::vector<vec3> points;
  texOrientShape shape{};

  explicit SurfaceShape(const solSurface *surface) {
    for (const solPatch *p = surface->patches; p; p = p->next)
      for (const elementVertex *v : p->root->corners)
        if (v) points.push_back(v->position);
    shape.normal = surface->normal;
    // Taken only after the last push_back, since a growing vector moves its storage.
    shape.points = points.data();
    shape.pointCount = static_cast<int>(points.size());
    shape.perVertex = (surface->flags & SURF_UVS) ? 1 : 0;
  }
};

texMaterial materialOf(const attr *a) {
  texMaterial m{};
  if (a->flags & ATTR_TEXTURE_MODULATES) m.flags |= TEXMATERIAL_MODULATE;
  if (a->flags & ATTR_TEXTURE_REPLACES) m.flags |= TEXMATERIAL_REPLACE;
  if (a->flags & ATTR_TILE_SIZE) m.flags |= TEXMATERIAL_TILE_SIZE;
  m.tex = a->texture;
  m.textureScale = a->textureScale;
  m.tileSize = vec2{a->tileWidth, a->tileHeight};
  return m;
}

// The surface's orientation when its material has a texture; the default
// one is attached only to surfaces that are textured.
const textureOrientation *orientationForLookup(const solSurface *surface, texMaterial *material) {
  // On this early return the material stays unset, so callers must check for null before they use
  // it.
  if (!surface || !surface->attr || !surface->attr->texture) return nullptr;
  *material = materialOf(surface->attr);
  // Attaching a missing default is bookkeeping of the surface, not a change
  // of what the caller looks at.
  return texOrientOfSurface(const_cast<solSurface *>(surface));
}

}  // namespace

textureOrientation *texOrientSet(textureOrientation *record, const solSurface *surface,
                                 uint16_t flags, const vec3 *v0, const vec3 *v1, const vec3 *v2) {
  if (!record) return nullptr;
  // Without a surface there is no shape to fit, and the record is still set from its flags and
  // points.
  if (!surface) return texOrientSetForShape(record, nullptr, flags, v0, v1, v2);
  SurfaceShape s(surface);
  return texOrientSetForShape(record, &s.shape, flags, v0, v1, v2);
}

textureOrientation *texOrientAttach(solSurface *surface, const textureOrientation *record) {
  if (!surface || !record) return nullptr;
  // The store receives the addresses of the flags and of the pointer, so it can update both on the
  // surface.
  textureOrientation *own = texOrientAttachSlot(&surface->flags, &surface->orientation, record);
  if (!own)
    messageSetLastError("qvmsg", 4912, static_cast<int>(sizeof(textureOrientation)));
  return own;
}

void texOrientDetach(solSurface *surface) {
  // Only the pointer is handed over, so SURF_HAS_ORIENT stays as it was; texOrientWrite drops it
  // later if there is still no record.
  if (surface) texOrientDetachSlot(&surface->orientation);
}

textureOrientation *texOrientOf(const solSurface *surface) {
  return surface ? surface->orientation : nullptr;
}

textureOrientation *texOrientOfSurface(solSurface *surface) {
  if (!surface) return nullptr;
  // An existing record is returned as it is, so changes made to it survive later lookups.
  if (surface->orientation) return surface->orientation;
  textureOrientation fresh{};
  texOrientDefaultForSurface(&fresh, surface);
  return texOrientAttach(surface, &fresh);
}

void texOrientDerive(textureOrientation *record, const solSurface *surface) {
  if (!record || !surface) return;
  SurfaceShape s(surface);
  texOrientDeriveShape(record, &s.shape);
}

void texOrientDefaultForSurface(textureOrientation *record, const solSurface *surface) {
  if (!record || !surface) return;
  SurfaceShape s(surface);
  texOrientDefaultForShape(record, &s.shape);
}

void texOrientSetSolutionVersion(int version) { solutionVersion = version; }
int texOrientGetSolutionVersion(void) { return solutionVersion; }

int texOrientWrite(FILE *stream, solSurface *surface) {
  // Nothing to write counts as success; 0 is kept for failed writes.
  if (!surface) return 1;
  return texOrientWriteSlot(stream, &surface->flags, surface->orientation);
}

int texOrientRead(FILE *stream, solSurface *surface) {
  if (!surface || !(surface->flags & SURF_HAS_ORIENT)) return 1;
  textureOrientation record{};
  // Reading into a local record leaves the surface's own untouched when the read falls short. The
  // normal is passed along because records of old versions get their third point from it.
  if (!texOrientReadRecord(stream, &record, solutionVersion, &surface->normal)) return 0;
  // All three conditions must hold: with attribute version 6 and flags 0x0078 the tile size goes,
  // with 0x0878 it stays. The change is made in the material, so it reaches every surface that
  // shares it.
  if (attrGetReadVersion() < kFirstTileSizeAttrVersion && !(record.flags & kOwnTileSize) &&
      surface->attr)
    attrClearTileSize(surface->attr);
  textureOrientation *own = texOrientAttach(surface, &record);
  if (!own) return 0;
  // Derived on the attached copy, because the file brings only flags and points, and the fit
  // depends on this surface's corners.
  texOrientDerive(own, surface);
  return 1;
}

int textureColorAt(const solSurface *surface, const vec3 *point, float size, int trilinear,
                   color *colour, vec2 *uv, float *alpha) {
  // Set before the early return, so alpha is 1 even when there is no texture.
  if (alpha) *alpha = 1.0f;
  texMaterial material;
  const textureOrientation *orientation = orientationForLookup(surface, &material);
  if (!orientation) return 0;
  // Stands in for a null uv, so the lookup always has coordinates to read and write; per-vertex
  // orientations then start from (0, 0).
  vec2 unused{};
  return textureColorAtPoint(orientation, &material, point, size, trilinear, colour,
                             uv ? uv : &unused, alpha);
}

int textureTexelAt(const solSurface *surface, const vec3 *point, float size, color *colour,
                   vec2 *uv, float *alpha) {
  if (alpha) *alpha = 1.0f;
  texMaterial material;
  const textureOrientation *orientation = orientationForLookup(surface, &material);
  // Also covers a failed attach, in which case the colour is left alone.
  if (!orientation) return 0;
  vec2 unused{};
  return textureTexelAtPoint(orientation, &material, point, size, colour, uv ? uv : &unused,
                             alpha);
}
