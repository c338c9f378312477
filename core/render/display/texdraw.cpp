// Textured drawing of solution surfaces and model polygons.
#include "texdraw.h"

#include <GL/gl.h>

#include <cstddef>
#include <initializer_list>

#include "attrtable.h"
#include "displaysettings.h"
#include "elementdraw.h"
#include "elementtree.h"
#include "entitydraw.h"
#include "model.h"
#include "polygon.h"
#include "polygontexture.h"
#include "scenedraw_private.h"
#include "texsurface.h"
#include "texture.h"
#include "vertex.h"

namespace {

constexpr int kEnvironment = TEXORIENT_ENVIRONMENT;

// Corner slots of the element being drawn.
vec2 cornerCoords[4];
// The texture the model-polygon drawing bound last.
const texture *lastBound = nullptr;

// Room for the optional normal and coordinate parts after the header.
struct ScratchVertex {
  // The vertex must stay first with the floats right behind it, since its optional parts are
  // stored directly after the header.
  elementVertex vertex;
  float parts[6];
};
// There is one such vertex for all leaves. Its contents last only until the next quad with four
// midpoints is drawn.
ScratchVertex scratch;

// Keeps a vertex and its coordinates together, so the cutting code can reorder corners without the
// two lists drifting apart.
struct Corner {
  elementVertex *vertex;
  vec2 uv;
};

bool isEnvironment(const textureOrientation *o) {
  return o && (o->flags & TEXORIENT_KIND_MASK) == kEnvironment;
}

const vec2 *tileSizeOf(attr *a, vec2 *tile) {
  // The result is either null or the caller's own storage, so it may be used only while that
  // variable lives.
  return attrGetTileSize(a, &tile->x, &tile->y) ? tile : nullptr;
}

vec2 average(const vec2 &a, const vec2 &b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

// Each primitive is decimated and drawn with edge code 0 and the corners'
// coordinates in vertex order.
void emit(const Corner *corners, int count, void (*draw)(elementVertex **, int, const vec2 *)) {
  if (!displayStepAdvance()) return;
  // Six is the longest list passed in, by the two strips of a quad with four midpoints. A longer
  // strip needs larger arrays here.
  elementVertex *vertices[6];
  vec2 texCoords[6];
  for (int i = 0; i < count; ++i) {
    vertices[i] = corners[i].vertex;
    texCoords[i] = corners[i].uv;
  }
  draw(vertices, count, texCoords);
}

// These two drop the count so that the fixed-size calls fit the function type emit expects.
void drawTriangleOf(elementVertex **v, int, const vec2 *uv) { elemDrawTexturedTriangle(v, uv); }
void drawQuadOf(elementVertex **v, int, const vec2 *uv) { elemDrawTexturedQuad(v, uv); }

void triangle(Corner a, Corner b, Corner c) {
  const Corner list[3] = {a, b, c};
  emit(list, 3, drawTriangleOf);
}

void quad(Corner a, Corner b, Corner c, Corner d) {
  const Corner list[4] = {a, b, c, d};
  emit(list, 4, drawQuadOf);
}

void triangleStrip(std::initializer_list<Corner> list) {
  emit(list.begin(), static_cast<int>(list.size()), elemDrawTexturedTriMesh);
}

void quadStrip(std::initializer_list<Corner> list) {
  emit(list.begin(), static_cast<int>(list.size()), elemDrawTexturedQuadMesh);
}

// The corners of the node and its mid-edge vertices (null where absent, and
// everywhere for an inner node or while only patch roots are drawn).
struct Leaf {
  // Midpoint m[i] belongs to the edge from c[i] to c[i + 1], wrapping at n. Its coordinates are
  // filled in even when the vertex is null, so has[i] must be asked before m[i] is used.
  Corner c[4];
  Corner m[4];
  bool has[4];
  int n;
};

Leaf leafOf(solElement *node, int n) {
  Leaf leaf{};
  leaf.n = n;
  // An inner node can arrive here when depth or distance stops the walk above its leaves; it is
  // then drawn whole, without midpoints.
  bool useMidpoints = node->kind != ELEMENT_INNER && displayGetMaxDepth() > 0;
  for (int i = 0; i < n; ++i) leaf.c[i] = {node->corners[i], cornerCoords[i]};
  for (int i = 0; i < n; ++i) {
    elementVertex *mid = useMidpoints ? node->midEdge[i] : nullptr;
    leaf.has[i] = mid != nullptr;
    leaf.m[i] = {mid, average(cornerCoords[i], cornerCoords[(i + 1) % n])};
  }
  return leaf;
}

}  // namespace

// Call this after anything else changes the bound texture. Otherwise drawTexturedPolygon sees the
// same texture as last time, skips its display list and draws with the wrong binding.
void texDrawForgetBound() { lastBound = nullptr; }

// ---- Solution surfaces ----

void drawSurfaceTextured(solSurface *surface) {
  if (!surface) return;
  const textureOrientation *orientation = texOrientOfSurface(surface);
  bool litTexture = (surface->flags & SURF_LIT_TEXTURE) != 0;
  int savedDepth = displayGetMaxDepth();
  // Depth 0 stops the walk at each patch root, because the root starts at depth 1, and also makes
  // leafOf ignore midpoints. The old depth is put back at the end.
  if (litTexture) {
    elemSetWhiteSwitch(1);
    displaySetMaxDepth(0);
  }
  int pass = displayGetPass();
  bool overlayPass = pass == 3 || pass == 7;
  bool environment = isEnvironment(orientation);
  // Equal means textured drawing: an environment surface in pass 3 or 7, or another surface in the
  // remaining passes. An environment surface outside 3 and 7 takes the plain branch, and another
  // surface in 3 or 7 draws nothing.
  if (environment == overlayPass) {
    if (environment) elemSetOverlaySwitch(1);
    for (solPatch *p = surface->patches; p; p = p->next) {
      drawSetPatchArea(p->area);
      drawElementTreeTextured(p->root, 1, orientation, &surface->normal.x, surface->flags,
                              surface->attr);
    }
  } else if (environment) {
    // Plain shading under a white texel; the default texture object takes
    // the texel so that no texture's own image is replaced.
    static const unsigned char kWhite[3] = {255, 255, 255};
    elemClearSurfaceTextured();
    glBindTexture(GL_TEXTURE_2D, 0);
    // The binding was changed behind the element drawing's back, so its record of the bound
    // texture has to be dropped or the next textured surface could skip its own bind.
    elemForgetBoundTexture();
    glEnable(GL_TEXTURE_2D);
    // Modulating by white multiplies the shaded colour by one and leaves it as it was.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // A row of this image is three bytes, which does not fit the default alignment of four.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, kWhite);
    glTexCoord2f(0.0f, 0.0f);
    drawSurfaceElements(surface);
    glDisable(GL_TEXTURE_2D);
  }
  // Both switches are cleared on every route, including the one that drew nothing, so the next
  // surface starts with them off.
  elemSetWhiteSwitch(0);
  elemSetOverlaySwitch(0);
  if (litTexture) displaySetMaxDepth(savedDepth);
}

void drawElementTreeTextured(solElement *node, int depth, const textureOrientation *orientation,
                             const float normal[3], uint16_t surfaceFlags, attr *a) {
  while (node) {
    // Level of detail 0 lets the walk go on, 2 drops the node with everything below it, and any
    // other value stops here and draws this node whole.
    int lod = 0;
    if (displayGetDistanceLOD())
      lod = node->kind == ELEMENT_INNER ? lodTestInner(node, depth) : lodTestLeaf(node);
    if (lod == 2) return;
    // With a maximum depth of 2, the root at depth 1 is split and its children at depth 2 are
    // drawn whole, even if they have children themselves.
    if (node->kind == ELEMENT_INNER && depth < displayGetMaxDepth() && lod == 0) {
      for (int k = 0; k < 3; ++k)
        drawElementTreeTextured(node->children[k], depth + 1, orientation, normal, surfaceFlags, a);
      // The fourth child reuses this loop instead of a call. The depth goes up only now because
      // the three calls above already passed depth + 1.
      node = node->children[3];
      ++depth;
      continue;
    }
    int n = node->corners[3] ? 4 : 3;
    vec2 tile;
    const vec2 *tileSize = tileSizeOf(a, &tile);
    vec3 eye;
    displayGetEye(&eye);
    // The coordinate slots are shared by the whole walk. That works because they are filled here,
    // after any recursion, and used by the leaf drawing just below before another node can
    // overwrite them.
    for (int i = 0; i < n; ++i) {
      elementVertex *v = node->corners[i];
      if (surfaceFlags & SURF_UVS) {
        const vec3 *uvw = vertexTexCoordPart(v);
        // Stored coordinates go in first; an orientation then works on the same slot, so whatever
        // it writes there wins.
        if (uvw) cornerCoords[i] = {uvw->x, uvw->y};
      }
      const vec3 *vertexNormal = (surfaceFlags & SURF_NORMALS) ? vertexNormalPart(v) : nullptr;
      // A vertex without its own normal falls back on the surface normal. The cast relies on the
      // three floats lying in memory like a vec3.
      const vec3 *n3 = vertexNormal ? vertexNormal : reinterpret_cast<const vec3 *>(normal);
      if (orientation)
        texOrientCoords(&v->position, &cornerCoords[i], orientation, &eye, n3, tileSize);
    }
    if (n == 4)
      drawQuadLeafTextured(node);
    else
      drawTriangleLeafTextured(node);
    return;
  }
}

void drawQuadLeafTextured(solElement *node) {
  if (!node) return;
  Leaf l = leafOf(node, 4);
  const Corner *c = l.c, *m = l.m;
  // Adding 4 before the second remainder keeps negative indices valid: C(-2) gives (-2 + 4) % 4,
  // which is corner 2.
  auto C = [&](int i) { return c[(i % 4 + 4) % 4]; };
  auto M = [&](int i) { return m[(i % 4 + 4) % 4]; };
  auto has = [&](int i) { return l.has[(i % 4 + 4) % 4]; };
  int count = has(0) + has(1) + has(2) + has(3);
  if (count == 0) {
    quad(c[0], c[1], c[2], c[3]);
  } else if (count == 1) {
    int a = has(0) ? 0 : has(1) ? 1 : has(2) ? 2 : 3;
    // The strip fans around the midpoint. For a = 0 it is c1 c2 m0 c3 c0, giving the triangles c1
    // c2 m0, c2 m0 c3 and m0 c3 c0.
    triangleStrip({C(a + 1), C(a + 2), M(a), C(a + 3), C(a)});
  } else if (count == 2 && has(0) == has(2)) {
    // With exactly two midpoints, has(0) equal to has(2) means they lie on opposite edges, either
    // 0 and 2 or 1 and 3. The leaf splits into two quads along the line between them.
    int a = has(0) ? 0 : 1;
    quad(C(a), M(a), M(a + 2), C(a + 3));
    quad(M(a), C(a + 1), C(a + 2), M(a + 2));
  } else if (count == 2) {
    // The two midpoints are neighbours here, so the search ends by k = 3. For m3 and m0 it stops
    // at once with k = 0.
    int k = 0;  // the corner between the two midpoints
    while (!(has(k - 1) && has(k))) ++k;
    triangleStrip({C(k - 1), M(k - 1), C(k - 2), M(k), C(k + 1)});
    triangle(M(k - 1), C(k), M(k));
  } else if (count == 3) {
    // With m2 missing, j stops at 1. The quad is then m1 c2 c3 m3 on the side of the uncut edge,
    // and the strip c1 m1 m0 m3 c0 covers the rest.
    int j = 0;  // m j+1 is the missing one
    while (has(j + 1)) ++j;
    quad(M(j), C(j + 1), C(j + 2), M(j + 2));
    triangleStrip({C(j), M(j), M(j + 3), M(j + 2), C(j + 3)});
  } else {
    vertexSetMidpoint(&scratch.vertex, m[0].vertex, m[2].vertex);
    // The middle vertex is made on the spot and belongs to no element, so it must get its display
    // colour here before it is drawn.
    displayVertexColor(&scratch.vertex);
    Corner middle{&scratch.vertex, average(m[0].uv, m[2].uv)};
    // The two strips share the line m1, middle, m3 and hold two quads each, so the leaf becomes
    // four quads.
    quadStrip({c[1], m[1], m[0], middle, c[0], m[3]});
    quadStrip({m[1], c[2], middle, m[2], m[3], c[3]});
  }
}

void drawTriangleLeafTextured(solElement *node) {
  if (!node) return;
  Leaf l = leafOf(node, 3);
  const Corner *c = l.c, *m = l.m;
  // Bit i is set when edge i has a midpoint. Cases 1, 2 and 4 are rotations of one cut, and 3, 5
  // and 6 of another.
  int mask = (l.has[0] ? 1 : 0) | (l.has[1] ? 2 : 0) | (l.has[2] ? 4 : 0);
  switch (mask) {
    case 0: triangle(c[0], c[1], c[2]); break;
    case 1: triangleStrip({c[1], c[2], m[0], c[0]}); break;
    case 2: triangleStrip({c[2], c[0], m[1], c[1]}); break;
    case 4: triangleStrip({c[0], c[1], m[2], c[2]}); break;
    case 3: triangleStrip({c[1], m[1], m[0], c[2], c[0]}); break;
    case 5: triangleStrip({c[0], m[0], m[2], c[1], c[2]}); break;
    case 6: triangleStrip({c[2], m[2], m[1], c[0], c[1]}); break;
    // Mask 7: one triangle cuts off c2, and the strip yields three more, c1 m1 m0, m1 m0 m2 and m0
    // m2 c0.
    default:
      triangle(m[1], c[2], m[2]);
      triangleStrip({c[1], m[1], m[0], m[2], c[0]});
      break;
  }
}

// ---- Model polygons ----

namespace {

void drawTexturedPolygon(polygon *p, const textureOrientation *orientation, const mat4 *viewer,
                         int entityMode, layer *l, attr *a) {
  texture *t = a->texture;
  int n = (p->flags & POLYGON_TRIANGLE) ? 3 : 4;
  vec2 uv[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 1}};
  bool perVertex =
      orientation && (orientation->flags & TEXORIENT_KIND_MASK) == TEXORIENT_PER_VERTEX;
  if ((p->flags & POLYGON_UVS) && perVertex) {
    const float *uvw = polygonUVs(p);
    // The stored coordinates come in threes, and the third is not used.
    for (int i = 0; i < n; ++i) uv[i] = {uvw[3 * i], uvw[3 * i + 1]};
  } else if (orientation) {
    vec2 tile;
    const vec2 *tileSize = tileSizeOf(a, &tile);
    const vec3 *vertices = polygonVertices(p);
    const vec3 *normals = (p->flags & POLYGON_NORMALS) ? polygonNormals(p) : nullptr;
    const vec3 *plane = reinterpret_cast<const vec3 *>(p->plane);
    vec3 eye;
    displayGetEye(&eye);
    for (int i = 0; i < n; ++i)
      texOrientCoords(&vertices[i], &uv[i], orientation, &eye, normals ? &normals[i] : plane,
                      tileSize);
  }
  // A texture without a display list can't be bound, so the polygon is drawn untextured.
  if (!t->list) {
    drawModelPolygon(p, viewer, entityMode, l, a);
    return;
  }
  glEnable(GL_TEXTURE_2D);
  // Neighbouring polygons often share a texture, so the list is called only when the texture
  // changes. This holds only while nothing else rebinds; texDrawForgetBound resets it.
  if (lastBound != t) {
    glCallList(t->list);
    lastBound = t;
  }
  drawSetPolygonTexCoords(uv);
  // Lighting is switched back on below only if it was switched off here, so an unlit model stays
  // unlit.
  bool unlit = (p->flags & POLYGON_LIT_TEXTURE) && sceneModelLit();
  if (unlit) glDisable(GL_LIGHTING);
  drawModelPolygon(p, viewer, entityMode, l, a);
  if (unlit) glEnable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  // The coordinates are a local array, and later plain polygons must not pick them up.
  drawSetPolygonTexCoords(nullptr);
}

}  // namespace

void drawModelPolygonTextured(polygon *p, const mat4 *viewer, int entityMode, layer *l, attr *a) {
  if (!p || !a || !a->texture) return;
  model *current = sceneCurrentModel();
  const textureOrientation *orientation =
      current ? texOrientHashOfPolygon(&current->orientations, p) : nullptr;
  float transmission = a->specularTransmittance;
  bool transparent = transmission != 0.0f;
  bool alphaTexture = (a->texture->flags & TEXTURE_ALPHA) != 0;
  bool replaces = (a->flags & ATTR_TEXTURE_REPLACES) != 0;
  bool modulates = (a->flags & ATTR_TEXTURE_MODULATES) != 0;
  bool environment = isEnvironment(orientation);
  // These class bits report what kinds of polygon were met, split by whether the polygon is
  // transparent, while the drawing itself is left to another pass.
  int alphaClasses =
      transparent ? (SCENE_ALPHA_TRANSPARENT | SCENE_TRANSPARENT) : SCENE_ALPHA_OPAQUE;
  switch (displayGetPass()) {
    case 0:
    case 4:
    case 5:
      // In pass 0 a transparent polygon only reports its classes. Passes 4 and 5 draw it and skip
      // opaque ones.
      if (displayGetPass() == 0 && transparent) {
        sceneClassesSet(SCENE_TRANSPARENT |
                        (replaces && alphaTexture ? SCENE_ALPHA_TRANSPARENT : 0));
        return;
      }
      if (displayGetPass() != 0 && !transparent) return;
      // A replacing alpha texture has no plain base, so nothing is drawn yet. An alpha texture
      // that neither replaces nor modulates gets its base now, and both receive the texture in
      // pass 1 or 6.
      if (replaces && alphaTexture) {
        sceneClassesSet(alphaClasses);
      } else if (!modulates && alphaTexture) {
        sceneClassesSet(alphaClasses);
        drawModelPolygon(p, viewer, entityMode, l, a);
      } else if (environment) {
        // The plain base is drawn now and the environment texture follows in pass 3 if the polygon
        // is opaque, or in pass 7 if it is transparent.
        sceneClassesSet(SCENE_OVERLAY_TEXTURES);
        drawModelPolygon(p, viewer, entityMode, l, a);
      } else {
        drawTexturedPolygon(p, orientation, viewer, entityMode, l, a);
      }
      return;
    case 1:
    case 6:
      // This must accept the same polygons as the two alpha branches above, or one would lose its
      // texture or get it twice.
      if (!alphaTexture || !(replaces || !modulates)) return;
      // Pass 1 takes the opaque polygons and pass 6 the transparent ones.
      if ((displayGetPass() == 1) == !transparent)
        drawTexturedPolygon(p, orientation, viewer, entityMode, l, a);
      return;
    case 2: drawModelPolygon(p, viewer, entityMode, l, a); return;
    case 3:
      if (!transparent && (environment || !orientation))
        drawTexturedPolygon(p, orientation, viewer, entityMode, l, a);
      return;
    case 7:
      if (transparent && environment) drawTexturedPolygon(p, orientation, viewer, entityMode, l, a);
      return;
    default: return;
  }
}
