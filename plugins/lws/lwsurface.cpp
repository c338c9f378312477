/*
 * Turns the surface chunks of an object file into model attributes and lays their images on
 * polygons. ReadSurface sends each sub-chunk through the kSubChunks table, whose readers fill one
 * LWSurface and one pending texture layer; AdoptTexture decides whether a completed layer becomes
 * the surface's single texture. The finished surface goes to LWScene::AddSurface, which builds the
 * attribute with MakeAttr and keeps a copy of the description under the attribute's pointer.
 * SetTextureOrientation does separate work for one polygon at a time, using a layer, the object's
 * matrices and the scene's import matrices.
 */
#include "lwsurface.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "attrtable.h"
#include "entity.h"
#include "geommat.h"
#include "lwscene.h"
#include "lwsobject.h"
#include "model.h"
#include "modelapi.h"
#include "polygon.h"
#include "qvmessage.h"
#include "texorient.h"
#include "texture.h"

namespace {

// What the readers of one "SURF" chunk work on.
struct SurfaceReading {
  // The members refer to the loader and to locals of ReadSurface, so a reading must not outlive
  // that call.
  LWObjectFile &file;
  LWSurface &surface;
  LWTexture &pending;  // the layer being read, adopted at the next layer or the end
};

// Four bytes are consumed although only the first three are used; leaving the fourth unread would
// misplace what follows.
bool readColour(IffStream &s, color *c) {
  unsigned char rgba[4];
  if (s.Read(rgba, 4) != 4) return false;
  const float rgb[3] = {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f};
  colorSetRgb(c, rgb);
  return true;
}

// The 16-bit levels are fixed point: 256 is 100%.
bool readLevel(IffStream &s, float *value) {
  uint16_t word;
  if (!s.ReadU16(&word)) return false;
  *value = static_cast<int16_t>(word) / 256.0f;
  return true;
}

bool readTriple(IffStream &s, float *xyz) {
  return s.ReadFloat(&xyz[0]) && s.ReadFloat(&xyz[1]) && s.ReadFloat(&xyz[2]);
}

// A new layer: the pending one is adopted and a reset one takes its place.
void startLayer(SurfaceReading &r) {
  // A layer's image, size and opacity arrive after the sub-chunk that opens it, so it can be
  // judged only once the next one starts. Adoption must come before the reset, which wipes it.
  AdoptTexture(r.surface, r.pending);
  r.pending = LWTexture();
}

// Pairs a sub-chunk id with the function that reads its data into the surface or the pending
// layer.
struct SubChunkRow {
  uint32_t id;
  bool (*read)(SurfaceReading &r);  // false when a read failed
};

// The sub-chunks of "SURF"; others are skipped.
const SubChunkRow kSubChunks[] = {
    {iffId("COLR"), [](SurfaceReading &r) { return readColour(r.file.stream, &r.surface.colour); }},
    {iffId("FLAG"), [](SurfaceReading &r) { return r.file.stream.ReadU16(&r.surface.flags); }},
    {iffId("LUMI"), [](SurfaceReading &r) { return readLevel(r.file.stream, &r.surface.luminosity); }},
    {iffId("VLUM"), [](SurfaceReading &r) { return r.file.stream.ReadFloat(&r.surface.luminosity); }},
    {iffId("DIFF"), [](SurfaceReading &r) { return readLevel(r.file.stream, &r.surface.diffuse); }},
    {iffId("VDIF"), [](SurfaceReading &r) { return r.file.stream.ReadFloat(&r.surface.diffuse); }},
    {iffId("SPEC"), [](SurfaceReading &r) { return readLevel(r.file.stream, &r.surface.specularity); }},
    {iffId("VSPC"), [](SurfaceReading &r) { return r.file.stream.ReadFloat(&r.surface.specularity); }},
    {iffId("TRAN"), [](SurfaceReading &r) { return readLevel(r.file.stream, &r.surface.transparency); }},
    {iffId("VTRN"), [](SurfaceReading &r) { return r.file.stream.ReadFloat(&r.surface.transparency); }},
    {iffId("RIND"), [](SurfaceReading &r) { return r.file.stream.ReadFloat(&r.surface.refractionIndex); }},
    {iffId("SMAN"), [](SurfaceReading &r) { return r.file.stream.ReadFloat(&r.surface.smoothingAngle); }},
    {iffId("CTEX"),
     [](SurfaceReading &r) {
       // The old layer has to be closed before the kind is read, or the new kind would be judged
       // with the old layer's image and opacity.
       startLayer(r);
       std::string kind;
       if (!r.file.ReadString(kind)) return false;
       r.pending.kind = lwTextureKind(kind.c_str());
       // Kinds other than planar and cubic start with the Y axis in place of a reset layer's Z. A
       // later "TFLG" overwrites the whole flag word, this default included.
       if (r.pending.kind != lwTexturePlanar && r.pending.kind != lwTextureCubic)
         r.pending.flags = lwTextureAxisY;
       return true;
     }},
    // Other layers (bump, diffuse, specular, reflection, transparency,
    // luminosity) only end the pending colour layer; they are never adopted.
    {iffId("BTEX"), [](SurfaceReading &r) { startLayer(r); return true; }},
    {iffId("DTEX"), [](SurfaceReading &r) { startLayer(r); return true; }},
    {iffId("STEX"), [](SurfaceReading &r) { startLayer(r); return true; }},
    {iffId("RTEX"), [](SurfaceReading &r) { startLayer(r); return true; }},
    {iffId("TTEX"), [](SurfaceReading &r) { startLayer(r); return true; }},
    {iffId("LTEX"), [](SurfaceReading &r) { startLayer(r); return true; }},
    {iffId("TIMG"), [](SurfaceReading &r) { return r.file.ReadString(r.pending.image); }},
    {iffId("TFLG"), [](SurfaceReading &r) { return r.file.stream.ReadU16(&r.pending.flags); }},
    {iffId("TSIZ"), [](SurfaceReading &r) { return readTriple(r.file.stream, r.pending.size); }},
    {iffId("TCTR"), [](SurfaceReading &r) { return readTriple(r.file.stream, r.pending.center); }},
    {iffId("TREF"), [](SurfaceReading &r) { return r.file.ReadString(r.pending.refObject); }},
    {iffId("TOPC"), [](SurfaceReading &r) { return r.file.stream.ReadFloat(&r.pending.opacity); }},
    {iffId("TWRP"),
     [](SurfaceReading &r) {
       return r.file.stream.ReadU16(&r.pending.wrapWidth) && r.file.stream.ReadU16(&r.pending.wrapHeight);
     }},
    {iffId("TCLR"), [](SurfaceReading &r) { return readColour(r.file.stream, &r.pending.tint); }},
};

struct KindRow {
  const char *text;
  int kind;
};

const KindRow kTextureKinds[] = {
    {"Planar Image Map", lwTexturePlanar},
    {"Cylindrical Image Map", lwTextureCylindrical},
    {"Spherical Image Map", lwTextureSpherical},
    {"Cubic Image Map", lwTextureCubic},
    {"Front Projection Image Map", lwTextureUnusable},
};

vec3 add(const vec3 &a, float x, float y, float z) { return {a.x + x, a.y + y, a.z + z}; }

}  // namespace

float lwShare(float level) {
  if (!(level > 0)) return 0;  // NaN too
  return level < 1 ? level : 1;
}

int lwTextureKind(const char *text) {
  for (const KindRow &row : kTextureKinds)
    if (strcasecmp(row.text, text) == 0) return row.kind;
  return lwTextureUnusable;
}

// Reads one surface and adds it to the scene only after the last sub-chunk, so a read error leaves
// no half-filled attribute behind. Each EnterSubChunk is paired with a LeaveSubChunk, on the error
// paths too, and an id of 0 ends the loop. An empty name is refused because the attribute is made
// under that name.
int LWObjectLoader::ReadSurface(IffChunk &) {
  LWSurface surface;
  surface.objectName = objectName_;
  LWTexture pending;
  if (!ReadString(surface.name)) return ReportObjectError(6, 20021);
  if (surface.name.empty()) return ReportObjectError(6, 20022);
  SurfaceReading reading{*this, surface, pending};
  for (;;) {
    IffChunk sub;
    stream.EnterSubChunk(sub);
    if (stream.GetError()) {
      stream.LeaveSubChunk(sub);
      return ReportObjectError(6, 20021);
    }
    if (sub.id == 0) {
      stream.LeaveSubChunk(sub);
      break;
    }
    for (const SubChunkRow &row : kSubChunks) {
      if (row.id != sub.id) continue;
      if (!row.read(reading)) {
        stream.LeaveSubChunk(sub);
        return ReportObjectError(6, 20021);
      }
      break;
    }
    stream.LeaveSubChunk(sub);
  }
  // The last layer has no successor to trigger its adoption. This must precede AddSurface, which
  // builds the texture from the adopted layer.
  AdoptTexture(surface, pending);
  scene_->AddSurface(model_, surface);
  return 1;
}

void AdoptTexture(LWSurface &surface, const LWTexture &layer) {
  if (layer.kind == lwTextureNone || layer.kind == lwTextureUnusable) return;
  const float t = layer.opacity;
  // An earlier image counts with its own opacity, a surface without one as 1. A first layer of
  // opacity 0.4 is dropped, since 0.6 * 1 > 0.4, but over an image of opacity 0.5 it wins, since
  // 0.6 * 0.5 = 0.3 <= 0.4. The winner replaces the old layer whole; nothing is blended.
  const float s = surface.texture.kind >= lwTexturePlanar ? surface.texture.opacity : 1.0f;
  if ((1 - t) * s <= t) surface.texture = layer;
}

// Null means only that the surface names no image; a failure to make the texture throws, so
// MakeAttr can take null as "untextured".
texture *MakeTexture(const LWSurface &surface, model *m) {
  if (surface.texture.image.empty()) return nullptr;
  const int minIndex = (surface.texture.flags & lwTextureAntialias) ? 5 : 1;
  texture *t = textureNew(surface.texture.image.c_str(), &m->textures, minIndex, 1);
  if (!t) throw std::bad_alloc();
  return t;
}

namespace {

// A level beyond 0..100% would make or swallow light: it is held to the
// nearer end, and told.
void tellHeldLevels(const LWSurface &surface) {
  const struct {
    const char *name;
    float level;
  } levels[] = {{"diffuse", surface.diffuse},
                {"specular", surface.specularity},
                {"transparency", surface.transparency}};
  for (const auto &l : levels) {
    const float held = lwShare(l.level);
    // lwShare returns a level within range unchanged, so exact comparison is enough. NaN is held
    // to 0 without a message, because it has no percentage to print. A transparency of 1.5 is told
    // as 150 held to 100.
    if (held == l.level || std::isnan(l.level)) continue;
    messageTell("qvlws", MSG_WARNING, 20040, surface.objectName.c_str(), surface.name.c_str(), l.name,
                static_cast<int>(std::lround(l.level * 100)), static_cast<int>(held * 100));
  }
}

}  // namespace

attr *MakeAttr(const LWSurface &surface, const LWScene &scene, model *m) {
  attr *a = modelAddAttr(m, surface.name.c_str());
  if (!a) throw std::bad_alloc();
  tellHeldLevels(surface);
  color diffuse;
  colorScale(&diffuse, &surface.colour, lwShare(surface.diffuse));
  attrSetMaterial(a, &diffuse, lwShare(surface.specularity), lwShare(surface.transparency),
                  surface.refractionIndex, 1.0f, 1.0f);
  // The glow starts from the full colour, not the one scaled by the diffuse level, and the
  // luminosity is not held to 0..1 as the other levels are.
  color glow = surface.colour;
  attrSetGlow(a, &glow, surface.luminosity * scene.m_options.lightRatio);
  texture *t = MakeTexture(surface, m);
  if (!t) {
    // The attribute may have existed before under the same name, so texturing is switched off
    // explicitly.
    attrEnableTexture(a, 0);
    return a;
  }
  attrSetTexture(a, t);
  attrEnableTexture(a, 1);
  attrClearTileSize(a);
  return a;
}

void LWScene::AddSurface(model *m, const LWSurface &surface) {
  // The attribute is made first, so an exception leaves the map as it was. If two surfaces share
  // an attribute, the later description replaces the earlier one.
  attr *a = MakeAttr(surface, *this, m);
  surfaces[a] = std::make_unique<LWSurface>(surface);
}

// Compares without regard to case and returns the first match in list order, or null. The scene
// keeps ownership of the item.
LWItem *LWScene::FindItemByName(const char *name) const {
  for (const auto &item : items)
    if (strcasecmp(item->UniqueName().c_str(), name) == 0) return item.get();
  return nullptr;
}

namespace {

// Black and clamped edges both become no texture outside the image.
uint16_t wrapMode(int edge, int shift) {
  if (edge == lwWrapBlack || edge == lwWrapClamp) return TEXORIENT_CLAMP << shift;
  if (edge == lwWrapMirror) return TEXORIENT_MIRROR << shift;
  // Values other than the four known modes also end up as repeat.
  return TEXORIENT_REPEAT << shift;
}

}  // namespace

uint16_t lwWrapFlags(int width, int height) {
  return wrapMode(width, TEXORIENT_U_WRAP_SHIFT) | wrapMode(height, TEXORIENT_V_WRAP_SHIFT);
}

void SetTextureOrientation(const LWTexture &layer, LWScene &scene, model *m, entity *e,
                           const mat4 *W, const mat4 *Winv) {
  // The range test relies on the image-map kinds being numbered without gaps from planar to cubic.
  if (!e || !(e->flags & ENTITY_POLYGON) || layer.kind < lwTexturePlanar || layer.kind > lwTextureCubic)
    return;
  const bool frameInWorld = (layer.flags & lwTextureWorld) != 0;
  const bool polygonsInWorld = scene.m_options.blockMode != 0;
  // F is needed only when the texture and the polygons live in different frames: W for a texture
  // fixed to the object on polygons stored in world space, Winv for the reverse. Null means that
  // both already agree.
  const mat4 *F = nullptr;
  if (!frameInWorld && polygonsInWorld) F = W;
  if (frameInWorld && !polygonsInWorld) F = Winv;

  // With several axis bits set, X wins over Y; with neither of them, Z is taken.
  int axis = (layer.flags & lwTextureAxisX) ? 0 : (layer.flags & lwTextureAxisY) ? 1 : 2;
  if (layer.kind == lwTextureCubic) {
    const polygon *p = e->geometry.polygon;
    const vec3 normal{p->plane[0], p->plane[1], p->plane[2]};
    vec3 n;
    geomDirTransform(&n, &normal, &scene.importInverse);
    if (F) {
      const vec3 inObject = n;
      geomDirTransform(&n, &inObject, F);
    }
    const float x = std::fabs(n.x), y = std::fabs(n.y), z = std::fabs(n.z);
    // A cubic map is projected along the largest component of the normal, whatever its sign: (0.1,
    // 0.9, -0.4) gives axis 1. Ties go to X before Y and to Y before Z.
    axis = y > x ? 1 : 0;
    if (z > std::max(x, y)) axis = 2;
  }

  const float *size = layer.size, *centre = layer.center;
  vec3 a, b, c;
  uint16_t flags;
  switch (layer.kind) {
    case lwTextureCylindrical:
    case lwTextureSpherical: {
      a = {centre[0], centre[1], centre[2]};
      float *component = axis == 0 ? &a.x : axis == 1 ? &a.y : &a.z;
      const float length = layer.kind == lwTextureCylindrical ? size[axis] : 1.0f;
      // A cylinder runs from half its size below the centre to half above: centre 1 and size 4
      // give a = -1 and b = 3 on the axis. A sphere keeps a at its centre and uses b only as a
      // direction.
      if (layer.kind == lwTextureCylindrical) *component -= size[axis] / 2;
      b = add(a, axis == 0 ? length : 0, axis == 1 ? length : 0, axis == 2 ? length : 0);
      // The third point must lie off the axis, so a map about Y steps along z where the others
      // step along y.
      c = (layer.flags & lwTextureAxisY) ? add(a, 0, 0, 1) : add(a, 0, -1, 0);
      // Around a cylinder the image repeats whatever the file's width mode says; only the height
      // mode is used. A sphere takes neither.
      flags = layer.kind == lwTextureCylindrical
                  ? TEXORIENT_CYLINDRICAL | lwWrapFlags(lwWrapRepeat, layer.wrapHeight)
                  : TEXORIENT_SPHERICAL;
      break;
    }
    default:  // planar and cubic
      // The first point is the low corner of the box, and b and c are its neighbours along the two
      // axes across the projection. Size (2, 3, 1) about the origin with axis Z gives a = (-1,
      // -1.5, -0.5), b with x = 1 and c with y = 1.5.
      a = {centre[0] - size[0] / 2, centre[1] - size[1] / 2, centre[2] - size[2] / 2};
      if (axis == 0) {
        b = add(a, 0, 0, size[2]);
        c = add(a, 0, size[1], 0);
      } else if (axis == 1) {
        b = add(a, size[0], 0, 0);
        c = add(a, 0, 0, size[2]);
      } else {
        b = add(a, size[0], 0, 0);
        c = add(a, 0, size[1], 0);
      }
      flags = lwWrapFlags(layer.wrapWidth, layer.wrapHeight);
      break;
  }

  mat4 M = scene.importMatrix;
  if (F) geomMat4Mul(&M, F, &scene.importMatrix);
  if (!layer.refObject.empty()) {
    // A reference name that matches no item is passed over silently, and the mapping stays as the
    // object alone gives it.
    if (LWItem *reference = scene.FindItemByName(layer.refObject.c_str())) {
      mat4 world;
      reference->WorldMatrix(&world);
      // The copy keeps the product's input apart from the matrix it is written to.
      const mat4 placed = M;
      geomMat4Mul(&M, &world, &placed);
    }
  }
  vec3 points[3];
  geomPointTransformV(&points[0], &a, &M);
  geomPointTransformV(&points[1], &b, &M);
  geomPointTransformV(&points[2], &c, &M);
  entitySetTextureOrientation(e, &m->orientations, &points[0], &points[1], &points[2], flags);
}
