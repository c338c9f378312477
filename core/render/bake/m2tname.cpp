// The baked material of a surface: a material named after the surface's
// own and the image file, carrying the image as its texture, with the
// per-vertex coordinates of the bake written into the surface's mesh.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string>

#include "attrtable.h"
#include "fileio.h"
#include "m2t_private.h"
#include "named_table.h"
#include "qvmessage.h"
#include "solcurrent.h"
#include "surflist.h"
#include "surflistedit.h"
#include "texsurface.h"
#include "texture.h"
#include "vecops.h"
#include "vertex.h"

namespace {

// The longest prefix of text within `bytes` bytes that ends on a character boundary.
std::string cutAtCharacter(const std::string &text, size_t bytes) {
  if (text.size() <= bytes) return text;
  std::mbstate_t state{};
  size_t kept = 0;
  while (kept < text.size()) {
    size_t n = std::mbrlen(text.c_str() + kept, text.size() - kept, &state);
    if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) n = 1;
    if (kept + n > bytes) break;
    kept += n;
  }
  return text.substr(0, kept);
}

void setUV(elementVertex *v, const vec2 &uv) {
  if (vec3 *t = vertexTexCoordPart(v)) *t = vec3{uv.x, uv.y, 0};
}

vec2 uvOf(const elementVertex *v) {
  const vec3 *t = vertexTexCoordPart(v);
  return t ? vec2{t->x, t->y} : vec2{0, 0};
}

// Inner vertices of a subdivided element take the mean of the corners they
// split: an edge's midpoint its two ends, a quadrilateral's centre all four.
void spreadUV(solElement *e) {
  if (!e || e->kind == ELEMENT_LEAF) return;
  const int corners = e->corners[3] ? 4 : 3;
  vec3 points[5];
  vec2 uvs[5];
  int candidates = 0;
  for (int i = 0; i < corners; ++i) {
    const elementVertex *a = e->corners[i], *b = e->corners[(i + 1) % corners];
    points[candidates] = qvgeom::scale(qvgeom::add(a->position, b->position), 0.5f);
    vec2 ua = uvOf(a), ub = uvOf(b);
    uvs[candidates++] = vec2{(ua.x + ub.x) * 0.5f, (ua.y + ub.y) * 0.5f};
  }
  if (corners == 4) {
    vec3 centre{0, 0, 0};
    vec2 mean{0, 0};
    for (int i = 0; i < 4; ++i) {
      centre = qvgeom::add(centre, qvgeom::scale(e->corners[i]->position, 0.25f));
      vec2 u = uvOf(e->corners[i]);
      mean = vec2{mean.x + u.x * 0.25f, mean.y + u.y * 0.25f};
    }
    points[candidates] = centre;
    uvs[candidates++] = mean;
  }
  for (solElement *child : e->children) {
    if (!child) continue;
    for (elementVertex *v : child->corners) {
      if (!v || v == e->corners[0] || v == e->corners[1] || v == e->corners[2] ||
          v == e->corners[3])
        continue;
      int nearest = 0;
      float best = qvgeom::length2(qvgeom::sub(v->position, points[0]));
      for (int k = 1; k < candidates; ++k) {
        float d = qvgeom::length2(qvgeom::sub(v->position, points[k]));
        if (d < best) best = d, nearest = k;
      }
      setUV(v, uvs[nearest]);
    }
    spreadUV(child);
  }
}

void writeCoordinates(solSurface *surface) {
  const std::vector<m2tPatchUV> &table = m2tPatchTable();
  for (size_t k = table.size(); k-- > 0;) {
    const m2tPatchUV &r = table[k];
    if (r.surface != surface) continue;
    for (int i = 0; i < r.corners; ++i) setUV(r.patch->root->corners[i], r.uv[i]);
    spreadUV(r.patch->root);
  }
}

}  // namespace

int m2tMakeName(solSurface *surface, const textureOrientation *orientation, const char *path) {
  if (!surface || !path) return 0;
  // A texture name longer than its field would be cut and name another file.
  if (std::strlen(path) > NAMED_MAX_NAME) {
    errno = 0;  // the message says it all
    messageSetLastError("qvmsg", 19442, path, NAMED_MAX_NAME);
    return 0;
  }
  const std::string file = pathGetFileName(path);
  const std::string prefix = "M2T ", arrow = "->";
  const size_t room = NAMED_MAX_NAME - prefix.size() - arrow.size();
  if (file.size() > room) {
    errno = 0;  // the message says it all
    messageSetLastError("qvmsg", 19442, path, NAMED_MAX_NAME);
    return 0;
  }
  // The file part keeps the names of two images apart; the material's name gives way.
  const std::string own = surface->attr ? surface->attr->base.name : "";
  const std::string name = prefix + cutAtCharacter(own, room - file.size()) + arrow + file;

  attrTable *attrs = solGetAttrTable();
  attr *baked = attrTableFind(attrs, name.c_str());
  if (!baked) baked = attrTableAdd(attrs, name.c_str());
  if (!baked) return 0;
  if (attr *old = surface->attr; old && old != baked) {
    color diffuse = old->diffuse, glow = old->glowColor;
    attrSetMaterial(baked, &diffuse, old->specularReflectance, old->specularTransmittance,
                    old->refractionIndex, old->reflectanceScale, old->colorBleed);
    attrSetGlow(baked, &glow, old->glowLuminance);
    // A surface that keeps its own mapping (no orientation given) keeps its
    // tile size too, else the baked texture would repeat at another size.
    float width, height;
    if (!orientation && attrGetTileSize(old, &width, &height)) attrSetTileSize(baked, width, height);
  }
  texture *image = textureNew(path, solGetTextureTable(), 0, 0);
  if (!image) return 0;
  attrSetTexture(baked, image);
  surfSetAttr(surface, baked);
  if (orientation) {
    if (!texOrientAttach(surface, orientation)) return 0;
    if ((orientation->flags & TEXORIENT_KIND_MASK) == TEXORIENT_PER_VERTEX) writeCoordinates(surface);
  }
  surfSetFlags(surface, static_cast<uint16_t>(surface->flags | SURF_LIT_TEXTURE));
  return 1;
}
