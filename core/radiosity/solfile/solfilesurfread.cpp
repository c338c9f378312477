// Reading the surface records into the pools the header pre-sized. Every
// count is held against what the header announced and every number
// against the surface's own counts, so that a damaged file fails with
// 12812 instead of reaching outside the records read.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "attrtable.h"
#include "byteorder.h"
#include "layertable.h"
#include "lightlists.h"
#include "mappedread.h"
#include "mesh.h"
#include "meshranges.h"
#include "meshtree.h"
#include "qvmessage.h"
#include "solfile_private.h"
#include "surflistedit.h"
#include "texorientstore.h"
#include "texsurface.h"

using namespace solfile;

namespace {

ReadState state;
// Set by solReadSetPrepare.
bool prepareWhileReading = false;

// Marks a refinement vertex as not yet placed: the preparation of the
// surface places it from its parent element's corners. Never listed.
vertexRef unplaced{};

// The vertices and patches of a surface. A large surface of a regular file
// is read where it lies in the page cache, mapped, which spares copying
// it; any other through one buffer filled in large pieces. The reader's
// stream can seek, so the bytes read ahead go back to it at the end; a
// stream that cannot is read no further than asked.
class In {
 public:
  // records: the surface's vertices and patches.
  In(FILE *stream, uint64_t records) : stream_(stream) {
    const int saved = errno;
    const off_t here = ftello(stream);
    ahead_ = here >= 0;
    if (ahead_ && records >= kMappedRecords) map(here);
    errno = saved;
  }
  ~In() {
    if (mapped_) {
      munmap(mapped_, mappedSize_);
      fseeko(stream_, mappedFrom_ + static_cast<off_t>(at_), SEEK_SET);
    } else if (end_ > at_) {
      fseeko(stream_, -static_cast<off_t>(end_ - at_), SEEK_CUR);
    }
  }
  In(const In &) = delete;
  In &operator=(const In &) = delete;
  // The next n bytes (at most a buffer), null when the stream ends first.
  const unsigned char *take(size_t n) {
    if (end_ - at_ < n && !fill(n)) return nullptr;
    const unsigned char *bytes = data_ + at_;
    at_ += n;
    return bytes;
  }
  int byte() {
    const unsigned char *b = take(1);
    return b ? *b : EOF;
  }
  bool mapped() const { return mapped_ != nullptr; }

 private:
  // Below this a mapping costs more than the copy it spares.
  static constexpr uint64_t kMappedRecords = 1 << 16;

  // Maps the rest of the file from here; the buffer stays in use when the
  // stream is no regular file or the mapping fails.
  void map(off_t here) {
    struct stat st {};
    const int fd = fileno(stream_);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= here) return;
    const off_t start = here - here % static_cast<off_t>(sysconf(_SC_PAGESIZE));
    const size_t size = static_cast<size_t>(st.st_size - start);
    void *m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, start);
    if (m == MAP_FAILED) return;
    mapped_ = m;
    mappedSize_ = size;
    mappedFrom_ = here;
    data_ = static_cast<const unsigned char *>(m) + (here - start);
    end_ = static_cast<size_t>(st.st_size - here);
  }
  bool fill(size_t n) {
    if (mapped_) return false;  // the mapping reaches the end of the file
    const size_t rest = end_ - at_;
    std::memmove(buffer_, buffer_ + at_, rest);
    at_ = 0;
    end_ = rest;
    const size_t wanted = ahead_ ? sizeof buffer_ - end_ : n - end_;
    end_ += std::fread(buffer_ + end_, 1, wanted, stream_);
    return end_ >= n;
  }

  FILE *stream_;
  bool ahead_ = false;
  unsigned char buffer_[65536];
  const unsigned char *data_ = buffer_;  // the buffer or the mapped bytes
  size_t at_ = 0, end_ = 0;
  void *mapped_ = nullptr;
  size_t mappedSize_ = 0;
  off_t mappedFrom_ = 0;  // the stream position data_ starts at
};

// The surface in hand: its vertex runs and patches, to resolve numbers.
struct SurfaceInHand {
  elementVertex *refinedBase[VERTEX_KINDS] = {};
  elementVertex *cornerBase[VERTEX_KINDS] = {};
  int kind = 0;
  std::ptrdiff_t stride = 0;  // bytes of a vertex record of the kind
  uint32_t refinedCount = 0, total = 0, patchCount = 0;
  solPatch *patches = nullptr;
  // Where number 0 of each run would stand, so that a number's record is
  // one multiply away (addresses, not pointers: they may lie before a run).
  uintptr_t refinedOrigin = 0, cornerOrigin = 0;
};

elementVertex *recordAt(elementVertex *base, std::ptrdiff_t stride, uint32_t index) {
  return reinterpret_cast<elementVertex *>(reinterpret_cast<unsigned char *>(base) +
                                           std::ptrdiff_t(index) * stride);
}

// The vertex of a number of the file (1..I refinement, I+1..I+T corners).
elementVertex *vertexOf(const SurfaceInHand &in, uint32_t number) {
  const uintptr_t origin = number <= in.refinedCount ? in.refinedOrigin : in.cornerOrigin;
  return reinterpret_cast<elementVertex *>(origin + uintptr_t(number) * uintptr_t(in.stride));
}

// The record size of the runs' kind, stepped once through vertexArrayAt.
std::ptrdiff_t strideOf(const SurfaceInHand &in) {
  elementVertex *const *bases = in.refinedBase[in.kind] ? in.refinedBase : in.cornerBase;
  if (!bases[in.kind]) return 0;
  return reinterpret_cast<unsigned char *>(vertexArrayAt(bases, in.kind, 1)) -
         reinterpret_cast<unsigned char *>(bases[in.kind]);
}

// Where a part of a vertex of the kind starts; -1 when the kind has none.
std::ptrdiff_t partOffset(const elementVertex *v, const vec3 *part) {
  return part ? reinterpret_cast<const unsigned char *>(part) -
                    reinterpret_cast<const unsigned char *>(v)
              : -1;
}

// The records of a vertex run left over go back: refinement vertices to
// their pool, corners only from their counter (that pool frees nothing
// one by one).
void giveBackVertices(Run<elementVertex> &run, int kind, bool corner) {
  if (corner) {
    vertexCountCorners(-int(run.left), kind);
  } else {
    elementVertex *bases[VERTEX_KINDS] = {};
    bases[kind] = run.next;
    for (uint32_t i = 0; i < run.left; ++i) {
      elementVertex *v = vertexArrayAt(bases, kind, int(i));
      v->kind = static_cast<uint16_t>(kind);
      vertexRelease(v, 0);
    }
  }
  run = {};
}

// Room for count vertices of the kind in the run, grown by a new run when
// the pre-sized one falls short (files before version 9 count every kind
// as kind 0). The start of the count records, or null after message 12816.
elementVertex *takeVertices(Run<elementVertex> &run, uint32_t count, int kind, bool corner) {
  if (count == 0) return nullptr;
  if (run.left < count) {
    giveBackVertices(run, kind, corner);
    run.next = corner ? vertexAllocCorners(int(count), kind)
                      : vertexAllocRefined(int(count), kind);
    if (!run.next) {
      errno = 0;
      messageSetLastError("qvmsg", 12816);
      return nullptr;
    }
    run.left = count;
  }
  elementVertex *start = run.next;
  elementVertex *bases[VERTEX_KINDS] = {};
  bases[kind] = run.next;
  vertexArrayAdvance(bases, kind, int(count));
  run.next = bases[kind];
  run.left -= count;
  return start;
}

bool readVertices(In &input, SurfaceInHand &in, uint32_t count, bool corner) {
  if (count == 0) return true;
  // Version 6 carried a second colour that nothing reads.
  const bool secondColour = state.version == 6;
  elementVertex *base = (corner ? in.cornerBase : in.refinedBase)[in.kind];
  // The parts stand at the same places in every vertex of the kind.
  base->kind = static_cast<uint16_t>(in.kind);
  const std::ptrdiff_t normalAt = partOffset(base, vertexNormalPart(base));
  const std::ptrdiff_t texCoordAt = partOffset(base, vertexTexCoordPart(base));
  const size_t size = (corner ? 24 : 12) + (secondColour ? 12 : 0);
  const size_t recordSize = size + (normalAt >= 0 ? 12 : 0) + (texCoordAt >= 0 ? 12 : 0);
  for (uint32_t i = 0; i < count; ++i) {
    elementVertex *v = recordAt(base, in.stride, i);
    const unsigned char *b = input.take(recordSize);
    if (!b) return false;
    const unsigned char *c = b;
    if (corner) {
      v->position = {be::getF32(b), be::getF32(b + 4), be::getF32(b + 8)};
      c += 12;
    } else {
      v->position = {0.0f, 0.0f, 0.0f};
    }
    v->colour = {be::getF32(c), be::getF32(c + 4), be::getF32(c + 8)};
    v->reference = corner ? nullptr : &unplaced;
    v->displayColor = 0;
    v->displayFlags = 0;
    v->kind = static_cast<uint16_t>(in.kind);
    const unsigned char *p = b + size;
    for (std::ptrdiff_t at : {normalAt, texCoordAt}) {
      if (at < 0) continue;
      *reinterpret_cast<vec3 *>(reinterpret_cast<unsigned char *>(v) + at) = {
          be::getF32(p), be::getF32(p + 4), be::getF32(p + 8)};
      p += 12;
    }
  }
  return true;
}

solElement *takeNode(bool root) {
  Run<solElement> &run = root ? state.roots : state.nodes;
  if (run.left == 0) return nullptr;
  --run.left;
  return run.next++;
}

// The 16-bit and 32-bit forms differ only in the width of the numbers.
template <bool Wide>
uint32_t numberAt(const unsigned char *b, int k) {
  return Wide ? be::getU32(b + 4 * k) : be::getU16(b + 2 * k);
}

template <bool Wide>
bool readLeaf(In &input, const SurfaceInHand &in, solElement *leaf) {
  const unsigned char *b = input.take(Wide ? kLeafSize32 : kLeafSize16);
  if (!b) return false;
  uint32_t numbers[8];
  // Corners 0 to 2 name a vertex; the fourth corner and the mid-edge slots
  // may be empty. One test for the record.
  bool inRange = true;
  for (int k = 0; k < 8; ++k) {
    numbers[k] = numberAt<Wide>(b, k);
    inRange &= numbers[k] <= in.total;
  }
  if (!inRange || !numbers[0] || !numbers[1] || !numbers[2]) return false;
  leaf->kind = ELEMENT_LEAF;
  for (int k = 0; k < 4; ++k) {
    leaf->corners[k] = numbers[k] ? vertexOf(in, numbers[k]) : nullptr;
    leaf->midEdge[k] = numbers[4 + k] ? vertexOf(in, numbers[4 + k]) : nullptr;
  }
  const unsigned char *c = b + 4 * (Wide ? 8 : 4);
  leaf->unshot = {be::getF32(c), be::getF32(c + 4), be::getF32(c + 8)};
  return true;
}

// A node and its subtree in pre-order; null when the tree is damaged or
// uses more nodes than the header announced.
template <bool Wide>
solElement *readNode(In &input, const SurfaceInHand &in, int depth) {
  const int marker = input.byte();
  solElement *node = takeNode(depth == 0);
  if (!node) return nullptr;
  if (marker == 'l') return readLeaf<Wide>(input, in, node) ? node : nullptr;
  if (marker != 'i' || depth >= kMaxTreeDepth) return nullptr;
  node->kind = ELEMENT_INNER;
  colorSetGray(&node->unshot, 0.0f);
  for (solElement *&child : node->children) {
    child = readNode<Wide>(input, in, depth + 1);
    if (!child) return nullptr;
    colorAdd(&node->unshot, &node->unshot, &child->unshot);
  }
  // A split keeps the shape: four triangles or four quadrilaterals, which
  // the preparation relies on when it places the new vertices.
  const bool triangle = !node->children[0]->corners[3];
  for (const solElement *child : node->children)
    if (!child->corners[3] != triangle) return nullptr;
  for (int k = 0; k < 4; ++k) node->corners[k] = node->children[k]->corners[k];
  if (triangle) node->corners[3] = nullptr;
  return node;
}

// The last of the patch and its neighbours in the run of the surface in hand.
const solPatch *furthestNeighbour(const solPatch *patch) {
  const solPatch *furthest = patch;
  for (const solPatch *n : patch->neighbours)
    if (n && n > furthest) furthest = n;
  return furthest;
}

// With a preparation, each patch is prepared as soon as it is read, while
// its records are in the cache.
template <bool Wide>
bool readPatches(In &input, SurfaceInHand &in, surfPreparation *preparation) {
  // Links are checked once every patch they name is read: on a grid, about
  // a row behind. The next patch to check and the last patch it names.
  solPatch *checked = in.patches;
  const solPatch *awaited = nullptr;
  for (uint32_t i = 0; i < in.patchCount; ++i) {
    solPatch *p = in.patches + i;
    const unsigned char *b = input.take(Wide ? kPatchSize32 : kPatchSize16);
    if (!b) return false;
    // Field by field: zeroing the whole record first takes a string store
    // that costs more than the fields.
    bool linksOk = true;
    for (int k = 0; k < 4; ++k) {
      const uint32_t n = numberAt<Wide>(b, k);
      const bool inRange = n <= in.patchCount;
      linksOk &= inRange;
      // A patch is never its own neighbour.
      p->neighbours[k] = inRange && n && n - 1 != i ? in.patches + (n - 1) : nullptr;
    }
    p->intersection = nullptr;
    p->longestEdge = p->area = p->unshot = 0.0f;
    p->root = nullptr;
    p->refinement = nullptr;
    p->resolution = be::getF32(b + 4 * (Wide ? 4 : 2));
    p->next = i + 1 < in.patchCount ? p + 1 : nullptr;
    if (!linksOk || !meshResolutionInRange(p->resolution)) return false;
    p->root = readNode<Wide>(input, in, 0);
    if (!p->root) return false;
    if (!preparation) continue;
    surfPreparePatch(preparation, p);
    while (checked <= p) {
      if (!awaited) awaited = furthestNeighbour(checked);
      if (awaited > p) break;
      patchCheckNeighbours(checked++);
      awaited = nullptr;
    }
  }
  if (preparation)
    for (; checked < in.patches + in.patchCount; ++checked) patchCheckNeighbours(checked);
  return true;
}

struct Head {
  uint16_t flags;
  vec3 normal;
  float offset;
  int32_t attrIndex, layerIndex;
  uint32_t patches, corners, total;
};

bool readHead(FILE *stream, Head &h) {
  unsigned char b[kHeadSize32];
  if (!get(stream, b, kHeadSize16)) return false;
  h.flags = be::getU16(b);
  state.wide = (h.flags & kWideForm) != 0;
  if (state.wide && !get(stream, b + kHeadSize16, kHeadSize32 - kHeadSize16)) return false;
  h.normal = {be::getF32(b + 4), be::getF32(b + 8), be::getF32(b + 12)};
  h.offset = be::getF32(b + 16);
  if (state.wide) {
    h.attrIndex = be::getI32(b + 20);
    h.layerIndex = be::getI32(b + 24);
    h.patches = be::getU32(b + 28);
    h.corners = be::getU32(b + 32);
    h.total = be::getU32(b + 36);
  } else {
    h.attrIndex = be::getI16(b + 20);
    h.layerIndex = be::getI16(b + 22);
    h.patches = be::getU16(b + 24);
    h.corners = be::getU16(b + 26);
    h.total = be::getU16(b + 28);
  }
  return true;
}

// The surface's attr and layer: entries of the file's tables, copied into
// the solution's during a merge. False for an index that names none.
bool resolveTables(const Head &h, const solFileTables *tables, bool merge, attr **a,
                   layer **l) {
  const solFileTables *source = merge ? state.mergeSource : tables;
  if (!source) return false;
  *a = attrTableGet(source->attrs, h.attrIndex);
  *l = h.layerIndex == -1 ? nullptr : layerTableGet(source->layers, h.layerIndex);
  if (!*a || (h.layerIndex != -1 && !*l)) return false;
  if (merge) {
    *a = attrCopy(tables->attrs, *a, tables->textures);
    if (*l) *l = layerCopy(*l, tables->layers, tables->attrs, tables->textures);
    if (!*a || (h.layerIndex != -1 && !*l)) return false;
  }
  return true;
}

solSurface *failSurface(FILE *stream) {
  failRead(stream, 12812);
  return nullptr;
}

template <class Record, class Free>
void giveBack(Run<Record> &run, Free release) {
  for (; run.left > 0; --run.left) release(run.next++);
  run.next = nullptr;
}

}  // namespace

ReadState &solfile::readState() { return state; }

void solReadSetPrepare(int prepare) { prepareWhileReading = prepare != 0; }

bool solfile::failRead(FILE *stream, int number) {
  if (!stream || !std::ferror(stream)) errno = 0;
  messageSetLastError("qvmsg", number);
  return false;
}

void solfile::releaseRuns() {
  giveBack(state.surfaces, meshFreeSurface);
  giveBack(state.patches, meshFreePatch);
  giveBack(state.roots, meshFreeRootNode);
  giveBack(state.nodes, meshFreeNode);
  for (int k = 0; k < VERTEX_KINDS; ++k) {
    giveBackVertices(state.corners[k], k, true);
    giveBackVertices(state.refined[k], k, false);
  }
  state.verticesLeft = 0;
}

solSurface *solReadSurface(FILE *stream, const solFileTables *tables, uint32_t *vertexCount,
                           int merge) {
  if (vertexCount) *vertexCount = 0;
  if (!stream || !tables) return nullptr;
  Head h;
  if (!readHead(stream, h)) return failSurface(stream);
  if (h.total < h.corners || h.total > state.verticesLeft || h.patches > state.patches.left ||
      h.patches > state.roots.left || state.surfaces.left == 0 || h.total > INT_MAX)
    return failSurface(stream);
  attr *a = nullptr;
  layer *l = nullptr;
  if (!resolveTables(h, tables, merge != 0, &a, &l)) return failSurface(stream);

  solSurface *surface = state.surfaces.next++;
  --state.surfaces.left;
  solSurfaceInit(surface, &h.normal, h.offset, a, l);
  surface->flags = h.flags & kReadFlags;
  if (state.version >= 5 && (surface->flags & SURF_HAS_ORIENT) &&
      !texOrientRead(stream, surface))
    return failSurface(stream);

  // An orientation is derived from the patch corners as the file gives
  // them, before the preparation places any.
  const bool preparing = prepareWhileReading && !texOrientOf(surface);
  surfPreparation preparation;
  if (preparing) {
    surfPrepareBegin(&preparation, surface);
    preparation.displayClear = 1;  // readVertices clears them
  }

  SurfaceInHand in;
  in.kind = surfaceVertexKind(surface);
  in.refinedCount = h.total - h.corners;
  in.total = h.total;
  in.refinedBase[in.kind] = takeVertices(state.refined[in.kind], in.refinedCount, in.kind, false);
  in.cornerBase[in.kind] = takeVertices(state.corners[in.kind], h.corners, in.kind, true);
  if ((in.refinedCount && !in.refinedBase[in.kind]) || (h.corners && !in.cornerBase[in.kind]))
    return nullptr;
  in.stride = strideOf(in);
  in.refinedOrigin = reinterpret_cast<uintptr_t>(in.refinedBase[in.kind]) - uintptr_t(in.stride);
  in.cornerOrigin = reinterpret_cast<uintptr_t>(in.cornerBase[in.kind]) -
                    uintptr_t(in.refinedCount + 1) * uintptr_t(in.stride);
  state.verticesLeft -= h.total;
  In input(stream, uint64_t(h.total) + h.patches);
  surfPreparation *prepare = preparing ? &preparation : nullptr;
  auto readRecords = [&] {
    if (!readVertices(input, in, in.refinedCount, false) ||
        !readVertices(input, in, h.corners, true))
      return false;
    in.patchCount = h.patches;
    in.patches = h.patches ? state.patches.next : nullptr;
    state.patches.next += h.patches;
    state.patches.left -= h.patches;
    return state.wide ? readPatches<true>(input, in, prepare) : readPatches<false>(input, in, prepare);
  };
  // Another process may cut a mapped file short meanwhile: that is a
  // damaged file too, not the end of the process.
  if ((input.mapped() ? mappedReadRunWith(readRecords) : int(readRecords())) != 1)
    return failSurface(stream);
  surface->patches = in.patches;
  if (textureOrientation *own = texOrientOf(surface)) texOrientDerive(own, surface);

  surfListAdd(surface);
  if (preparing) {
    box3 bounds{};
    surfPrepareEnd(&preparation, &bounds);
    surfListNotePrepared(surface, &bounds, preparation.tolerance);
  }
  if ((h.flags & SURF_WINDOW) &&
      !lightListsAddWindow(surface, (h.flags & SURF_WINDOW2) != 0, (h.flags & SURF_WINDOW3) != 0))
    return failSurface(stream);
  if (vertexCount) *vertexCount = h.total;
  return surface;
}

int solReadSurfaces(FILE *stream, const solFileTables *tables, progressFunc progress, int steps,
                    uint64_t totalVertices, int merge) {
  const bool reporting = steps >= 1 && progress;
  const double interval = double(totalVertices) / (steps >= 1 ? steps : 1);
  if (reporting) progress(0.0f);
  if (!merge) texOrientFree();
  uint64_t running = 0;
  uint32_t reports = 0;
  // A merge's surfaces join a solution whose own decisions are not in the
  // file: the occluders changed for them, and so they are decided again.
  std::vector<const solSurface *> read;
  if (!merge) read.reserve(state.surfaceCount);
  for (uint32_t i = 0; i < state.surfaceCount; ++i) {
    uint32_t count = 0;
    const solSurface *surface = solReadSurface(stream, tables, &count, merge);
    if (!surface) {
      if (progress) progress(1.0f);
      releaseRuns();
      return 0;
    }
    if (!merge) read.push_back(surface);
    running += count;
    if (reporting && double(running) > double(uint64_t(reports * interval))) {
      ++reports;
      progress(float(double(running) * 0.9 / double(totalVertices)));
    }
  }
  releaseRuns();
  if (!merge) {
    readDecisions(stream, read.data(), read.size());
    readBudget(stream);
  }
  return 1;
}
