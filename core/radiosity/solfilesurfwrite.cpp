// Writing one surface record: numbering its vertices, choosing the 16- or
// 32-bit forms, and writing the head, the orientation, the vertices and the
// patches with their element trees.
#include <cstring>
#include <vector>

#include "attrtable.h"
#include "byteorder.h"
#include "layertable.h"
#include "solfile_private.h"
#include "texsurface.h"

using namespace solfile;

namespace {

// Numbers of pointers (vertices, patches) within one surface: open
// addressing, cleared for the next surface by a new generation rather
// than by touching every slot.
class PointerNumbers {
 public:
  void clear() {
    if (++generation_ == 0) {
      for (Slot &slot : slots_) slot.generation = 0;
      generation_ = 1;
    }
    size_ = 0;
  }
  // The number of a pointer, 0 when it has none.
  uint32_t find(const void *key) const {
    if (slots_.empty()) return 0;
    for (size_t i = hash(key);; i = (i + 1) & mask()) {
      const Slot &slot = slots_[i];
      if (slot.generation != generation_) return 0;
      if (slot.key == key) return slot.number;
    }
  }
  // Gives a pointer without a number the number; false when it had one.
  bool add(const void *key, uint32_t number) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    for (size_t i = hash(key);; i = (i + 1) & mask()) {
      Slot &slot = slots_[i];
      if (slot.generation != generation_) {
        slot = {key, number, generation_};
        ++size_;
        return true;
      }
      if (slot.key == key) return false;
    }
  }

 private:
  struct Slot {
    const void *key;
    uint32_t number;
    uint32_t generation;
  };
  size_t mask() const { return slots_.size() - 1; }
  size_t hash(const void *key) const {
    uint64_t bits = reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(bits >> 32) & mask();
  }
  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{nullptr, 0, 0});
    const uint32_t current = generation_;
    generation_ = 1;
    size_ = 0;
    for (const Slot &slot : old)
      if (slot.generation == current) add(slot.key, slot.number);
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
  uint32_t generation_ = 1;
};

// A surface numbered as the file holds it: vertices in the order they were
// numbered (patch corners first), which the file reverses, and each patch's
// position and node count.
struct Numbering {
  PointerNumbers vertexNumbers;  // order index + 1
  PointerNumbers patchNumbers;   // 1-based position in the surface
  std::vector<elementVertex *> order;
  std::vector<solPatch *> patches;
  std::vector<uint32_t> nodeCounts;
  uint32_t corners = 0;
  uint32_t maxNodes = 0;

  void number(elementVertex *v) {
    if (v && vertexNumbers.add(v, static_cast<uint32_t>(order.size() + 1))) order.push_back(v);
  }
  uint32_t leafCorners(solElement *node) {
    uint32_t count = 1;
    if (node->kind == ELEMENT_LEAF) {
      for (elementVertex *v : node->corners) number(v);
      return count;
    }
    for (solElement *child : node->children)
      if (child) count += leafCorners(child);
    return count;
  }
  void build(const solSurface *surface) {
    vertexNumbers.clear();
    patchNumbers.clear();
    order.clear();
    patches.clear();
    nodeCounts.clear();
    maxNodes = 0;
    for (solPatch *p = surface->patches; p; p = p->next) {
      patches.push_back(p);
      patchNumbers.add(p, static_cast<uint32_t>(patches.size()));
      for (elementVertex *v : p->root->corners) number(v);
    }
    corners = static_cast<uint32_t>(order.size());
    for (solPatch *p : patches) {
      nodeCounts.push_back(leafCorners(p->root));
      if (nodeCounts.back() > maxNodes) maxNodes = nodeCounts.back();
    }
  }
  uint32_t total() const { return static_cast<uint32_t>(order.size()); }
  // The file reverses the numbering: the vertex numbered last is number 1.
  uint32_t fileNumber(const elementVertex *v) const {
    const uint32_t n = v ? vertexNumbers.find(v) : 0;
    return n ? total() - n + 1 : 0;
  }
  uint32_t patchNumber(const solPatch *p) const { return p ? patchNumbers.find(p) : 0; }
  bool needsWideForm() const {
    return total() > kMax16 || patches.size() > kMax16 || maxNodes > kMax16;
  }
};

Numbering numbering;

// Records gathered into one buffer and written in large pieces.
class Out {
 public:
  explicit Out(FILE *stream) : stream_(stream) {}
  ~Out() { flush(); }
  unsigned char *take(size_t n) {
    if (used_ + n > sizeof buffer_) flush();
    unsigned char *at = buffer_ + used_;
    used_ += n;
    return at;
  }
  void u8(int v) { *take(1) = static_cast<unsigned char>(v); }
  void u16(uint32_t v) { be::putU16(take(2), static_cast<uint16_t>(v)); }
  void u32(uint32_t v) { be::putU32(take(4), v); }
  void number(uint32_t v, bool wide) { wide ? u32(v) : u16(v); }
  void f32(float v) { be::putF32(take(4), v); }
  void vec(const vec3 &v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
  }
  void rgb(const color &c) {
    f32(c.r);
    f32(c.g);
    f32(c.b);
  }
  bool flush() {
    if (used_ && !put(stream_, buffer_, used_)) ok_ = false;
    used_ = 0;
    return ok_;
  }

 private:
  FILE *stream_;
  unsigned char buffer_[65536];
  size_t used_ = 0;
  bool ok_ = true;
};

constexpr vec3 kNoPart{0.0f, 0.0f, 0.0f};

// The optional parts the surface's kind asks for; a vertex without one
// writes zeros so that every record has the surface's size.
void writeParts(Out &out, const elementVertex *v, int kind) {
  if (kind & VERTEX_HAS_NORMAL) {
    const vec3 *n = vertexNormalPart(v);
    out.vec(n ? *n : kNoPart);
  }
  if (kind & VERTEX_HAS_UVW) {
    const vec3 *uvw = vertexTexCoordPart(v);
    out.vec(uvw ? *uvw : kNoPart);
  }
}

void writeTree(Out &out, const solElement *node, bool wide) {
  if (node->kind != ELEMENT_LEAF) {
    out.u8('i');
    for (const solElement *child : node->children) writeTree(out, child, wide);
    return;
  }
  out.u8('l');
  const bool triangle = !node->corners[3];
  for (int k = 0; k < 4; ++k) out.number(numbering.fileNumber(node->corners[k]), wide);
  for (int k = 0; k < 4; ++k)
    out.number(triangle && k == 3 ? 0 : numbering.fileNumber(node->midEdge[k]), wide);
  out.rgb(node->unshot);
}

int16_t layerIndex(const solFileTables *tables, const solSurface *surface, int visibleLayers) {
  layer *l = surface->layer;
  if (l && visibleLayers) {
    layerTableSort(tables->layers);
    l = layerTableFind(tables->layers, l->base.name);
  }
  return l ? layerGetIndex(tables->layers, l) : int16_t{-1};
}

}  // namespace

int solfile::surfaceVertexKind(const solSurface *surface) {
  return (surface->flags & SURF_NORMALS ? VERTEX_HAS_NORMAL : 0) |
         (surface->flags & SURF_UVS ? VERTEX_HAS_UVW : 0);
}

SurfaceCounts solfile::countSurface(const solSurface *surface) {
  numbering.build(surface);
  SurfaceCounts counts;
  counts.patches = static_cast<uint32_t>(numbering.patches.size());
  for (uint32_t n : numbering.nodeCounts) counts.nodes += n;
  counts.corners = numbering.corners;
  counts.refined = numbering.total() - numbering.corners;
  return counts;
}

int solWriteSurface(FILE *stream, const solFileTables *tables, solSurface *surface,
                    uint32_t *vertexCount, int visibleLayers) {
  if (vertexCount) *vertexCount = 0;
  if (!stream || !tables || !surface) return 0;
  // The head announces the orientation record, so a flag without a record
  // goes first.
  if ((surface->flags & SURF_HAS_ORIENT) && !texOrientOf(surface))
    surface->flags &= static_cast<uint16_t>(~SURF_HAS_ORIENT);
  numbering.build(surface);
  const bool wide = numbering.needsWideForm();
  const uint32_t total = numbering.total(), corners = numbering.corners;
  const int kind = surfaceVertexKind(surface);

  Out out(stream);
  uint16_t flags = static_cast<uint16_t>(surface->flags & ~kWideForm);
  if (wide) flags |= kWideForm;
  out.u16(flags);
  out.u16(0);
  out.vec(surface->normal);
  out.f32(surface->offset);
  const int16_t attrIndex = attrGetIndex(tables->attrs, surface->attr);
  const int16_t layerIdx = layerIndex(tables, surface, visibleLayers);
  const uint32_t patchCount = static_cast<uint32_t>(numbering.patches.size());
  if (wide) {
    out.u32(static_cast<uint32_t>(int32_t{attrIndex}));
    out.u32(static_cast<uint32_t>(int32_t{layerIdx}));
    out.u32(patchCount);
    out.u32(corners);
    out.u32(total);
  } else {
    out.u16(static_cast<uint16_t>(attrIndex));
    out.u16(static_cast<uint16_t>(layerIdx));
    out.u16(patchCount);
    out.u16(corners);
    out.u16(total);
    out.u16(0);
  }
  if (surface->flags & SURF_HAS_ORIENT) {
    if (!out.flush() || !texOrientWrite(stream, surface)) return 0;
  }

  // Last numbered first: the refinement vertices, then the patch corners.
  for (uint32_t i = total; i-- > 0;) {
    const elementVertex *v = numbering.order[i];
    if (i >= corners) {
      out.rgb(v->colour);
    } else {
      out.vec(v->position);
      out.rgb(v->colour);
    }
    writeParts(out, v, kind);
  }

  for (size_t i = 0; i < numbering.patches.size(); ++i) {
    const solPatch *p = numbering.patches[i];
    const bool triangle = !p->root->corners[3];
    for (int k = 0; k < 4; ++k)
      out.number(triangle && k == 3 ? 0 : numbering.patchNumber(p->neighbours[k]), wide);
    out.f32(p->resolution);
    out.number(numbering.nodeCounts[i], wide);
    if (!wide) out.u16(0);
    writeTree(out, p->root, wide);
  }
  if (!out.flush()) return 0;
  if (vertexCount) *vertexCount = total;
  return 1;
}
