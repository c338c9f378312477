// Element vertices: the record layout of each kind, the two sets of pools
// with their counters, and the constructors.
#include "vertex.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "geomvec.h"
#include "pool.h"
#include "qvcolor.h"
#include "qvmessage.h"

namespace {

// Vertices are kept as records of varying length: a fixed header, then a normal, texture
// coordinates, both or neither, as the two bits of the kind say. A layout table gives each kind
// its record size and offsets, and allocation, array stepping and the part accessors go by it.
// Corners and refinement vertices live in separate sets of pools, so refinement can be dropped in
// bulk while the corners stay. Constructors take a record from one set, count it and fill it in.
// They must write the kind before touching a part, because the accessors look the offset up by it.
static_assert(sizeof(elementVertex) == 40, "the parts follow a 40-byte header");

constexpr uint32_t kHeaderSize = sizeof(elementVertex);
constexpr uint32_t kPartSize = sizeof(vec3);

// Records stay 8-byte aligned so that the pointer in the header of the next
// record of a run is aligned too.
constexpr uint32_t alignRecord(uint32_t bytes) { return (bytes + 7) & ~uint32_t{7}; }

struct KindLayout {
  uint32_t size;            // bytes of one record, parts included
  uint32_t normalOffset;    // 0: the kind has no normal
  uint32_t texCoordOffset;  // 0: the kind has no texture coordinates
  int cornersPerBlock;
  int refinedPerBlock;
};

// The index is the kind itself, so the order of the rows has to match the bit values. An offset of
// 0 can mean a missing part because the header occupies the start of every record.
constexpr KindLayout kLayouts[VERTEX_KINDS] = {
    {alignRecord(kHeaderSize), 0, 0, 128, 1024},
    {alignRecord(kHeaderSize + kPartSize), kHeaderSize, 0, 64, 512},
    {alignRecord(kHeaderSize + kPartSize), 0, kHeaderSize, 64, 512},
    {alignRecord(kHeaderSize + 2 * kPartSize), kHeaderSize, kHeaderSize + kPartSize, 64, 512},
};

struct VertexSet {
  pool pools[VERTEX_KINDS];
  // Kept apart from the pools' own state: the counts can be adjusted without an allocation, and a
  // released corner lowers its count while its slot stays taken.
  int counts[VERTEX_KINDS];
};

VertexSet corners;
VertexSet refined;
// Stays true once set. Freeing a set empties its pools but leaves them initialised, so they can be
// used again without another poolInit.
bool poolsReady = false;

void ensurePools() {
  if (poolsReady) return;
  for (int k = 0; k < VERTEX_KINDS; ++k) {
    poolInit(&corners.pools[k], kLayouts[k].size, kLayouts[k].cornersPerBlock);
    poolInit(&refined.pools[k], kLayouts[k].size, kLayouts[k].refinedPerBlock);
  }
  poolsReady = true;
}

// Gives back all blocks of one set, after which every pointer to its vertices is dangling. The
// counts are cleared even before the pools exist, since they can be raised without them.
void freeSet(VertexSet &set) {
  for (int k = 0; k < VERTEX_KINDS; ++k) {
    if (poolsReady) poolFreeAll(&set.pools[k]);
    set.counts[k] = 0;
  }
}

bool validKind(int kind) { return kind >= 0 && kind < VERTEX_KINDS; }

// Returns a writable pointer even for a const vertex, so that one accessor serves both the code
// that reads a part and the code that fills it in.
vec3 *partAt(const elementVertex *v, uint32_t offset) {
  if (!v || !offset) return nullptr;
  auto *bytes = reinterpret_cast<const unsigned char *>(v) + offset;
  return const_cast<vec3 *>(reinterpret_cast<const vec3 *>(bytes));
}

// The kind is used as an index unchecked, so callers have to validate it or mask it to the two
// part bits. The count rises only when a record was obtained, and a failure also sets the last
// error with the record size.
elementVertex *allocOne(VertexSet &set, int kind) {
  ensurePools();
  auto *v = static_cast<elementVertex *>(poolAlloc(&set.pools[kind]));
  if (!v) {
    messageSetLastError("qvmsg", 4912, static_cast<int>(kLayouts[kind].size));
    return nullptr;
  }
  ++set.counts[kind];
  return v;
}

// Reserves consecutive records and counts the whole run at once. A count below 1 or an invalid
// kind gives null and changes nothing. The kind fields are not written here, so the part accessors
// cannot be relied on until the caller sets them.
elementVertex *allocRun(VertexSet &set, int count, int kind) {
  if (count < 1 || !validKind(kind)) return nullptr;
  ensurePools();
  auto *run = static_cast<elementVertex *>(poolAllocArray(&set.pools[kind], count));
  if (run) set.counts[kind] += count;
  return run;
}

void clearBookkeeping(elementVertex *v) {
  v->reference = nullptr;
  v->displayColor = 0;
  v->displayFlags = 0;
}

}  // namespace

void vertexPoolsInit(void) {
  if (!poolsReady) {
    ensurePools();
  } else {
    freeSet(corners);
    freeSet(refined);
  }
  // Needed on the first call, where ensurePools sets up the pools without touching the counts. On
  // later calls freeSet has already cleared them.
  std::fill(std::begin(corners.counts), std::end(corners.counts), 0);
  std::fill(std::begin(refined.counts), std::end(refined.counts), 0);
}

void vertexPoolsRestart(void) { vertexPoolsInit(); }

void vertexPoolsEnd(void) {
  freeSet(corners);
  freeSet(refined);
}

void vertexRefineReset(void) { freeSet(refined); }

int vertexPoolsMemSize(void) {
  if (!poolsReady) return 0;
  unsigned bytes = 0;
  for (int k = 0; k < VERTEX_KINDS; ++k)
    bytes += poolMemSize(&corners.pools[k]) + poolMemSize(&refined.pools[k]);
  return static_cast<int>(bytes);
}

double vertexPoolsEstimate(const double counts[VERTEX_KINDS]) {
  double total = 0.0;
  for (int k = 0; k < VERTEX_KINDS; ++k) {
    double held = poolsReady ? double(poolMemSize(&corners.pools[k])) +
                                   double(poolMemSize(&refined.pools[k]))
                             : 0.0;
    double needed = double(kLayouts[k].size) * (counts ? counts[k] : 0.0);
    // The larger figure is chosen per kind and not for the totals, as spare room in one pool
    // cannot hold another kind. If one kind holds 1000 bytes and needs 400, and another holds 0
    // and needs 6400, the result is 7400.
    total += std::max(held, needed);
  }
  return total;
}

int vertexCount(int kind) { return vertexCornerCount(kind) + vertexRefinedCount(kind); }
int vertexCornerCount(int kind) { return validKind(kind) ? corners.counts[kind] : 0; }
int vertexRefinedCount(int kind) { return validKind(kind) ? refined.counts[kind] : 0; }

elementVertex *vertexNew(const vec3 *position, const vec3 *normal, const vec3 *texCoords) {
  // The kind follows from which pointers were passed: a normal alone gives 1, texture coordinates
  // alone 2, both 3.
  int kind = (normal ? VERTEX_HAS_NORMAL : 0) | (texCoords ? VERTEX_HAS_UVW : 0);
  elementVertex *v = allocOne(corners, kind);
  if (!v) return nullptr;
  v->position = position ? *position : vec3{0, 0, 0};
  colorSetGray(&v->colour, 0.0f);
  clearBookkeeping(v);
  // Must come before the two lines below, which find the parts through the kind stored in the
  // record.
  v->kind = static_cast<uint16_t>(kind);
  if (normal) geomVec3NormalizeTo(vertexNormalPart(v), normal);
  if (texCoords) *vertexTexCoordPart(v) = *texCoords;
  return v;
}

elementVertex *vertexAllocCorners(int count, int kind) { return allocRun(corners, count, kind); }
elementVertex *vertexAllocRefined(int count, int kind) { return allocRun(refined, count, kind); }

// Adjusts the count alone and allocates nothing. A negative number lowers it.
void vertexCountCorners(int count, int kind) {
  if (validKind(kind)) corners.counts[kind] += count;
}

void vertexCountRefined(int count, int kind) {
  if (validKind(kind)) refined.counts[kind] += count;
}

elementVertex *vertexArrayAt(elementVertex *const bases[VERTEX_KINDS], int kind, int index) {
  if (!validKind(kind) || !bases[kind]) return nullptr;
  auto *bytes = reinterpret_cast<unsigned char *>(bases[kind]);
  // The step is made in bytes, because plain pointer arithmetic would move by the 40-byte header.
  // For kind 3, index 2 lies 128 bytes on. The index is not compared with the length of the run.
  return reinterpret_cast<elementVertex *>(bytes + std::ptrdiff_t(index) * kLayouts[kind].size);
}

void vertexArrayAdvance(elementVertex *bases[VERTEX_KINDS], int kind, int count) {
  if (validKind(kind) && bases[kind]) bases[kind] = vertexArrayAt(bases, kind, count);
}

// Blackens the vertex and drops its reference and display state, while position, kind and parts
// stay, so the geometry survives an energy reset.
void vertexReset(elementVertex *v) {
  if (!v) return;
  colorSetGray(&v->colour, 0.0f);
  clearBookkeeping(v);
}

void vertexRelease(elementVertex *v, int corner) {
  if (!v || !validKind(v->kind)) return;
  // The record does not say which set it came from, so the caller has to pass the right flag. A
  // corner is only counted down and its slot stays taken until the whole set is freed, whereas a
  // refinement vertex goes back to its pool for reuse.
  if (corner) {
    --corners.counts[v->kind];
    return;
  }
  --refined.counts[v->kind];
  if (poolsReady) poolFree(&refined.pools[v->kind], v);
}

// The result must have been allocated with room for the parts common to a and b. The kind written
// here decides where those parts are placed.
void vertexSetMidpoint(elementVertex *result, const elementVertex *a, const elementVertex *b) {
  clearBookkeeping(result);
  int kind = a->kind & b->kind;
  result->kind = static_cast<uint16_t>(kind);
  result->position = {(a->position.x + b->position.x) * 0.5f,
                      (a->position.y + b->position.y) * 0.5f,
                      (a->position.z + b->position.z) * 0.5f};
  colorAverage2(&result->colour, &a->colour, &b->colour);
  if (kind & VERTEX_HAS_NORMAL) {
    const vec3 *na = vertexNormalPart(a), *nb = vertexNormalPart(b);
    // The sum is not halved, since normalising removes the length anyway: (1, 0, 0) and (0, 1, 0)
    // give about (0.707, 0.707, 0).
    vec3 sum = {na->x + nb->x, na->y + nb->y, na->z + nb->z};
    geomVec3NormalizeTo(vertexNormalPart(result), &sum);
  }
  if (kind & VERTEX_HAS_UVW) {
    const vec3 *ta = vertexTexCoordPart(a), *tb = vertexTexCoordPart(b);
    *vertexTexCoordPart(result) = {(ta->x + tb->x) * 0.5f, (ta->y + tb->y) * 0.5f,
                                   (ta->z + tb->z) * 0.5f};
  }
}

elementVertex *vertexMidpoint(const elementVertex *a, const elementVertex *b) {
  elementVertex *v = allocOne(refined, a->kind & b->kind & 3);
  if (v) vertexSetMidpoint(v, a, b);
  return v;
}

elementVertex *vertexCentroid(const elementVertex *a, const elementVertex *b,
                              const elementVertex *c, const elementVertex *d) {
  elementVertex *v = allocOne(refined, a->kind & b->kind & c->kind & d->kind & 3);
  if (v) vertexSetCentroid(v, a, b, c, d);
  return v;
}

// Hands out a counted refinement record without filling it in, not even its kind. Passing it to
// vertexSetMidpoint or vertexSetCentroid completes it.
elementVertex *vertexTakeRefined(int kind) {
  return validKind(kind) ? allocOne(refined, kind) : nullptr;
}

void vertexSetCentroid(elementVertex *v, const elementVertex *a, const elementVertex *b,
                       const elementVertex *c, const elementVertex *d) {
  // Only parts present in all four corners survive, so the loop below can read them without null
  // checks. The record must have room for this kind.
  int kind = a->kind & b->kind & c->kind & d->kind & 3;
  clearBookkeeping(v);
  v->kind = static_cast<uint16_t>(kind);
  const elementVertex *four[4] = {a, b, c, d};
  vec3 normal{0, 0, 0}, texCoords{0, 0, 0};
  for (const elementVertex *corner : four) {
    if (kind & VERTEX_HAS_NORMAL) {
      const vec3 *n = vertexNormalPart(corner);
      normal = {normal.x + n->x, normal.y + n->y, normal.z + n->z};
    }
    if (kind & VERTEX_HAS_UVW) {
      const vec3 *t = vertexTexCoordPart(corner);
      texCoords = {texCoords.x + t->x, texCoords.y + t->y, texCoords.z + t->z};
    }
  }
  v->position = vertexCentroidPosition(a, b, c, d);
  colorAverage4(&v->colour, &a->colour, &b->colour, &c->colour, &d->colour);
  if (kind & VERTEX_HAS_NORMAL) geomVec3NormalizeTo(vertexNormalPart(v), &normal);
  if (kind & VERTEX_HAS_UVW)
    *vertexTexCoordPart(v) = {texCoords.x * 0.25f, texCoords.y * 0.25f, texCoords.z * 0.25f};
}

// Adds first and scales once at the end: corners (0, 0), (2, 0), (2, 2) and (0, 2) add up to (4,
// 4) and give (1, 1). vertexSetCentroid calls this too, so both yield the same position.
vec3 vertexCentroidPosition(const elementVertex *a, const elementVertex *b,
                            const elementVertex *c, const elementVertex *d) {
  vec3 sum{0, 0, 0};
  for (const elementVertex *corner : {a, b, c, d})
    sum = {sum.x + corner->position.x, sum.y + corner->position.y, sum.z + corner->position.z};
  return {sum.x * 0.25f, sum.y * 0.25f, sum.z * 0.25f};
}

// Null means a null vertex, an invalid kind or a kind without a normal. Otherwise the pointer
// leads into the record itself and lives no longer than the vertex does.
vec3 *vertexNormalPart(const elementVertex *v) {
  return v && validKind(v->kind) ? partAt(v, kLayouts[v->kind].normalOffset) : nullptr;
}

vec3 *vertexTexCoordPart(const elementVertex *v) {
  return v && validKind(v->kind) ? partAt(v, kLayouts[v->kind].texCoordOffset) : nullptr;
}
