// Writing one surface record: numbering its vertices, choosing the 16- or
// 32-bit forms, and writing the head, the orientation, the vertices and the
// patches with their element trees.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "attrtable.h"
#include "byteorder.h"
#include "layertable.h"
#include "solfile_private.h"
#include "texsurface.h"

using namespace solfile;

namespace {

// Vertices are numbered through their reference field, as the reference's
// flag: while a surface is numbered each of its vertices points at a mark of
// ours, and gets back the reference it had when the numbering is dropped.
// Marks are taken in numbering order, so they also hold that order.
class VertexMarks {
 public:
  // The vertex's number, 0 when it has none yet.
  static uint32_t find(const elementVertex *v) {
    const vertexRef *r = v->reference;
    return r && r->reserved == kStamp && r->vertex == v ? static_cast<uint32_t>(r->flag) : 0;
  }
  // Gives the vertex the next number.
  void add(elementVertex *v) {
    if (used_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<Mark[]>(kChunk));
    Mark &m = at(used_++);
    m.ref = vertexRef{};
    m.ref.flag = static_cast<int32_t>(used_);
    m.ref.reserved = kStamp;
    m.ref.vertex = v;
    m.saved = v->reference;
    v->reference = &m.ref;
  }
  // Every vertex gets back its own reference; the numbers are gone.
  void clear() {
    for (size_t i = used_; i-- > 0;) {
      Mark &m = at(i);
      m.ref.vertex->reference = m.saved;
    }
    used_ = 0;
  }
  size_t size() const { return used_; }
  // Gives the marks' storage back: a large surface's would otherwise stay
  // held from one write to the next, out of the reach of the steps.
  void release() {
    clear();
    chunks_.clear();
    chunks_.shrink_to_fit();
  }
  // The vertex numbered i + 1.
  elementVertex *vertex(size_t i) const { return at(i).ref.vertex; }

 private:
  struct Mark {
    vertexRef ref;
    vertexRef *saved;
  };
  static constexpr uint32_t kStamp = 0x4e554d42;  // tells a mark from a pass's reference
  static constexpr size_t kChunk = 4096;
  Mark &at(size_t i) const { return chunks_[i / kChunk][i % kChunk]; }

  std::vector<std::unique_ptr<Mark[]>> chunks_;
  size_t used_ = 0;
};

// Patches are numbered through their refinement field, which only a shot
// uses: while a surface is written it points into an array of ours at the
// patch's position, and gets its own value back afterwards.
class PatchMarks {
 public:
  // Marks the patches in order: the first is number 1.
  void add(const std::vector<solPatch *> &patches) {
    marks_.assign(patches.size() + 1, 0);
    saved_.clear();
    for (size_t i = 0; i < patches.size(); ++i) {
      saved_.push_back(patches[i]->refinement);
      patches[i]->refinement = &marks_[i];
    }
  }
  // The number of a marked patch, 0 for another one.
  uint32_t find(const solPatch *p) const {
    const uintptr_t mark = reinterpret_cast<uintptr_t>(p->refinement);
    const uintptr_t first = reinterpret_cast<uintptr_t>(marks_.data());
    if (mark < first || mark - first >= saved_.size()) return 0;
    return static_cast<uint32_t>(mark - first) + 1;
  }
  void clear(const std::vector<solPatch *> &patches) {
    for (size_t i = 0; i < saved_.size(); ++i) patches[i]->refinement = saved_[i];
    saved_.clear();
  }

 private:
  std::vector<unsigned char> marks_;
  std::vector<void *> saved_;
};

// A surface numbered as the file holds it: vertices in the order they were
// numbered (patch corners first), which the file reverses, and each patch's
// position and node count. Counting needs no patch numbers.
struct Numbering {
  const solSurface *surface = nullptr;  // the surface numbered, or null
  VertexMarks vertices;                 // number = order index + 1
  PatchMarks patchMarks;
  std::vector<solPatch *> patches;
  std::vector<uint32_t> nodeCounts;
  uint32_t corners = 0;
  uint32_t maxNodes = 0;

  void number(elementVertex *v) {
    if (v && !VertexMarks::find(v)) vertices.add(v);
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
  void build(const solSurface *numbered, bool numberPatches) {
    clear();
    surface = numbered;
    // A root that is a leaf is its patch's only node, its corners numbered
    // with the patch corners; the others count their nodes afterwards.
    for (solPatch *p = numbered->patches; p; p = p->next) {
      patches.push_back(p);
      for (elementVertex *v : p->root->corners) number(v);
      nodeCounts.push_back(p->root->kind == ELEMENT_LEAF ? 1 : 0);
    }
    corners = total();
    for (size_t i = 0; i < patches.size(); ++i) {
      if (!nodeCounts[i]) nodeCounts[i] = leafCorners(patches[i]->root);
      if (nodeCounts[i] > maxNodes) maxNodes = nodeCounts[i];
    }
    if (numberPatches) patchMarks.add(patches);
  }
  // The vertices and patches get their own fields back.
  void clear() {
    surface = nullptr;
    vertices.clear();
    patchMarks.clear(patches);
    patches.clear();
    nodeCounts.clear();
    maxNodes = 0;
    corners = 0;
  }
  uint32_t total() const { return static_cast<uint32_t>(vertices.size()); }
  // The file reverses the numbering: the vertex numbered last is number 1.
  uint32_t fileNumber(const elementVertex *v) const {
    const uint32_t n = v ? VertexMarks::find(v) : 0;
    return n ? total() - n + 1 : 0;
  }
  uint32_t patchNumber(const solPatch *p) const { return p ? patchMarks.find(p) : 0; }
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

int32_t layerIndex(const solFileTables *tables, const solSurface *surface, int visibleLayers) {
  layer *l = surface->layer;
  if (l && visibleLayers) {
    layerTableSort(tables->layers);
    l = layerTableFind(tables->layers, l->base.name);
  }
  return l ? layerGetIndex(tables->layers, l) : -1;
}

}  // namespace

int solfile::surfaceVertexKind(const solSurface *surface) {
  return (surface->flags & SURF_NORMALS ? VERTEX_HAS_NORMAL : 0) |
         (surface->flags & SURF_UVS ? VERTEX_HAS_UVW : 0);
}

void solfile::dropNumbering() {
  numbering.clear();
  numbering.vertices.release();
  numbering.patches.shrink_to_fit();
  numbering.nodeCounts.shrink_to_fit();
}

void solfile::eachFileVertex(const solSurface *surface, FileVertexFunc visit, void *user) {
  numbering.build(surface, false);
  struct Dropped {
    ~Dropped() { numbering.clear(); }
  } dropped;
  const uint32_t total = numbering.total();
  for (uint32_t number = 1; number <= total; ++number)
    visit(number, numbering.vertices.vertex(total - number), user);
}

SurfaceCounts solfile::countSurface(const solSurface *surface, bool keep) {
  numbering.build(surface, false);
  SurfaceCounts counts;
  counts.patches = static_cast<uint32_t>(numbering.patches.size());
  for (uint32_t n : numbering.nodeCounts) counts.nodes += n;
  counts.corners = numbering.corners;
  counts.refined = numbering.total() - numbering.corners;
  if (!keep) numbering.clear();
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
  // The header's count may have left this surface numbered.
  if (numbering.surface == surface)
    numbering.patchMarks.add(numbering.patches);
  else
    numbering.build(surface, true);
  struct Dropped {
    ~Dropped() { numbering.clear(); }
  } dropped;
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
  // The stream's writer has made sure that every position fits 16 bits.
  const int32_t attrIndex = attrGetIndex(tables->attrs, surface->attr);
  const int32_t layerIdx = layerIndex(tables, surface, visibleLayers);
  const uint32_t patchCount = static_cast<uint32_t>(numbering.patches.size());
  if (wide) {
    out.u32(static_cast<uint32_t>(attrIndex));
    out.u32(static_cast<uint32_t>(layerIdx));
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
    const elementVertex *v = numbering.vertices.vertex(i);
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
