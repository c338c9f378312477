// The solution file's header: its record in both sizes, the writer's
// counts, and the reader's checks, count lines and pool pre-sizing.
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "byteorder.h"
#include "layertable.h"
#include "lightlists.h"
#include "mesh.h"
#include "progressive.h"
#include "qvmessage.h"
#include "receiver.h"
#include "solfile_private.h"
#include "surflist.h"
#include "texsurface.h"

using namespace solfile;

namespace {

constexpr uint32_t kWrittenWords[4] = {1, 0, 2, 2};
constexpr char kProgramVersion[] = "3.2";
constexpr char kBuild[] = "104";

// The least a record of each kind takes in a file, to refuse counts that
// the rest of the file cannot hold before anything is allocated for them.
constexpr uint64_t kLeastSurface = kHeadSize16;
// The sizes are those of the smaller 16-bit forms, so the bound also holds for a file that uses
// the 32-bit ones.
constexpr uint64_t kLeastPatch = kPatchSize16;
constexpr uint64_t kLeastNode = 1;
constexpr uint64_t kLeastLeaf = kLeafSize16;
constexpr uint64_t kLeastCorner = 24;
constexpr uint64_t kLeastRefined = 12;

// Works out the fewest bytes the counted records could take and compares that with what is left of
// the stream. The products are 64-bit, so even counts near the 32-bit limit do not wrap. The table
// sections still to come are not counted in, which only makes the test milder.
bool plausible(const solHeader &h, uint64_t available) {
  // Every patch has its root node; each inner node has four children.
  if (h.nodes < h.patches) return false;
  // Each split adds four nodes to the roots: 2 patches and 10 nodes give (10 - 2) / 4 = 2 inner
  // nodes and 8 leaves. The test above keeps the subtraction from going below zero.
  const uint64_t inner = (uint64_t(h.nodes) - h.patches) / 4;
  const uint64_t leaves = h.nodes - inner;
  // One surface with one unsplit patch and 4 corners needs at least 32 + 16 + 1 + 28 + 4 * 24 =
  // 173 bytes.
  uint64_t least = h.surfaces * kLeastSurface + h.patches * kLeastPatch +
                   h.nodes * kLeastNode + leaves * kLeastLeaf;
  for (int k = 0; k < VERTEX_KINDS; ++k)
    least += h.corners[k] * kLeastCorner + h.refined[k] * kLeastRefined;
  if (least > available) return false;
  // The pools take their counts as int, so these three must survive the cast in presize.
  const uint32_t counts[] = {h.surfaces, h.patches, h.nodes};
  for (uint32_t c : counts)
    if (c > INT_MAX) return false;
  return true;
}

// A count of zero succeeds and leaves the run empty, so a null next is not by itself a failure.
// The number left is set only once the pool has delivered.
template <class Record>
bool presize(Run<Record> &run, uint32_t count, Record *(*alloc)(int)) {
  if (count == 0) return true;
  run.next = alloc(static_cast<int>(count));
  if (!run.next) return false;
  run.left = count;
  return true;
}

bool presizeVertices(Run<elementVertex> &run, uint32_t count, int kind,
                     elementVertex *(*alloc)(int, int)) {
  if (count == 0) return true;
  run.next = alloc(static_cast<int>(count), kind);
  if (!run.next) return false;
  run.left = count;
  return true;
}

// Stops at the first pool that fails. The runs filled until then stay in the read state, where
// solReadHeader has releaseRuns give them back.
bool presizePools(const solHeader &h) {
  ReadState &s = readState();
  // The header's node count includes the roots, which come from a pool of their own: 10 nodes with
  // 2 patches take 2 roots and 8 other nodes. plausible must have passed first, or the difference
  // could wrap.
  bool ok = presize(s.surfaces, h.surfaces, meshAllocSurfaces) &&
            presize(s.patches, h.patches, meshAllocPatches) &&
            presize(s.roots, h.patches, meshAllocRootNodes) &&
            presize(s.nodes, h.nodes - h.patches, meshAllocNodes);
  for (int k = 0; ok && k < VERTEX_KINDS; ++k)
    ok = presizeVertices(s.corners[k], h.corners[k], k, vertexAllocCorners) &&
         presizeVertices(s.refined[k], h.refined[k], k, vertexAllocRefined);
  s.verticesLeft = solHeaderVertexTotal(&h);
  return ok;
}

// What is printed as clusters is the surface count, and the top vertices are the corners of all
// kinds without the refined ones.
void printCounts(const solHeader &h) {
  unsigned long corners = 0;
  for (uint32_t c : h.corners) corners += c;
  std::fprintf(stderr, "%lu clusters, %lu patches, %lu nodes, %lu vertices\n",
               static_cast<unsigned long>(h.surfaces), static_cast<unsigned long>(h.patches),
               static_cast<unsigned long>(h.nodes),
               static_cast<unsigned long>(solHeaderVertexTotal(&h)));
  std::fprintf(stderr, "%lu patch root nodes, %lu top vertices\n",
               static_cast<unsigned long>(h.patches), corners);
  std::fprintf(stderr, "%lu iterations completed\n", static_cast<unsigned long>(h.iterations));
}

}  // namespace

// ---- The record ----

void solHeaderEncode(const solHeader *h, unsigned char b[108]) {
  // Bytes 2 and 3 belong to no field, so clearing the record first keeps stray memory out of the
  // file.
  std::memset(b, 0, kHeaderSize);
  be::putU16(b, h->version);
  be::putU32(b + 4, h->surfaces);
  be::putU32(b + 8, h->patches);
  be::putU32(b + 12, h->nodes);
  // Corners and refined vertices form two separate blocks, not pairs: kind 1 has its corners at
  // byte 20 and its refined count at byte 36.
  for (int k = 0; k < VERTEX_KINDS; ++k) {
    be::putU32(b + 16 + 4 * k, h->corners[k]);
    be::putU32(b + 32 + 4 * k, h->refined[k]);
  }
  be::putU32(b + 48, h->iterations);
  for (int i = 0; i < 3; ++i) be::putF32(b + 52 + 4 * i, h->power[i]);
  be::putU32(b + 64, h->flags);
  for (int i = 0; i < 4; ++i) be::putU32(b + 68 + 4 * i, h->words[i]);
  std::memcpy(b + 84, h->program, sizeof h->program);
  std::memcpy(b + 92, h->build, sizeof h->build);
}

// Takes the fields from the offsets solHeaderEncode uses and checks nothing; solReadHeader judges
// the version and the counts.
void solHeaderDecode(const unsigned char b[108], solHeader *h) {
  *h = solHeader{};
  h->version = be::getU16(b);
  h->surfaces = be::getU32(b + 4);
  h->patches = be::getU32(b + 8);
  h->nodes = be::getU32(b + 12);
  for (int k = 0; k < VERTEX_KINDS; ++k) {
    h->corners[k] = be::getU32(b + 16 + 4 * k);
    h->refined[k] = be::getU32(b + 32 + 4 * k);
  }
  h->iterations = be::getU32(b + 48);
  for (int i = 0; i < 3; ++i) h->power[i] = be::getF32(b + 52 + 4 * i);
  h->flags = be::getU32(b + 64);
  for (int i = 0; i < 4; ++i) h->words[i] = be::getU32(b + 68 + 4 * i);
  std::memcpy(h->program, b + 84, sizeof h->program);
  std::memcpy(h->build, b + 92, sizeof h->build);
}

// The short record has no counts per vertex kind, so everything goes under kind 0. It gives the
// corners and the total of all vertices: 100 corners of 250 vertices leave 150 refined.
void solHeaderUpgrade(const unsigned char old[72], solHeader *h) {
  *h = solHeader{};
  h->version = be::getU16(old);
  h->surfaces = be::getU32(old + 4);
  h->patches = be::getU32(old + 8);
  h->nodes = be::getU32(old + 12);
  const uint32_t corners = be::getU32(old + 16), all = be::getU32(old + 20);
  h->corners[0] = corners;
  // A total below the corners is damage; the counts are checked later.
  h->refined[0] = all >= corners ? all - corners : 0;
  // From here on each field sits 24 bytes earlier than in the long record. Only two words are
  // taken; the other two stay zero.
  h->iterations = be::getU32(old + 24);
  for (int i = 0; i < 3; ++i) h->power[i] = be::getF32(old + 28 + 4 * i);
  h->flags = be::getU32(old + 40);
  h->words[0] = be::getU32(old + 44);
  h->words[1] = be::getU32(old + 48);
  h->program[0] = '0';
  h->build[0] = '0';
}

// Summed in 64 bits, since the 32-bit counts together can exceed 32 bits.
uint64_t solHeaderVertexTotal(const solHeader *h) {
  uint64_t total = 0;
  for (int k = 0; k < VERTEX_KINDS; ++k) total += uint64_t(h->corners[k]) + h->refined[k];
  return total;
}

// ---- Writing ----

bool solfile::isWritten(const solSurface *surface, int visibleLayers) {
  // writeDecisions numbers surfaces by this same test, so header, records and decisions must agree
  // on it or a stored position names another surface.
  if (surface->removed) return false;
  return !visibleLayers || !surface->layer ||
         (surface->layer->flags & (LAYER_VISIBLE | LAYER_ON));
}

void solfile::buildHeader(int visibleLayers, solHeader *h, bool keepFirst) {
  *h = solHeader{};
  h->version = kNewestVersion;
  // The sums do not depend on the order: the last surface counted is the
  // first one written.
  std::vector<const solSurface *> written;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s))
    if (isWritten(s, visibleLayers)) written.push_back(s);
  // Three surfaces are visited as 2, 1, 0; the test before the decrement lets the unsigned index
  // end at zero and skips an empty list.
  for (size_t i = written.size(); i-- > 0;) {
    const solSurface *s = written[i];
    const SurfaceCounts counts = countSurface(s, keepFirst && i == 0);
    const int kind = surfaceVertexKind(s);
    h->surfaces++;
    h->patches += counts.patches;
    h->nodes += counts.nodes;
    h->corners[kind] += counts.corners;
    h->refined[kind] += counts.refined;
  }
  h->iterations = static_cast<uint32_t>(radGetIterationCount());
  color net, gross;
  lightListsTotalPower(&net, &gross);
  h->power[0] = net.r;
  h->power[1] = net.g;
  h->power[2] = net.b;
  // The flag is stored inverted, so a header with the bit clear means cumulative subdivision is
  // on; solReadHeader turns it back.
  h->flags = receiverGetCumulativeSubdivision() ? 0 : SOL_HEADER_NO_CUMULATIVE;
  for (int i = 0; i < 4; ++i) h->words[i] = kWrittenWords[i];
  // "3.2" without its dots.
  int n = 0;
  for (const char *c = kProgramVersion; *c; ++c)
    if (*c != '.') h->program[n++] = *c;
  std::memcpy(h->build, kBuild, sizeof kBuild);
}

int solWriteHeader(FILE *stream, int visibleLayers) {
  solHeader h;
  buildHeader(visibleLayers, &h, false);
  unsigned char bytes[kHeaderSize];
  solHeaderEncode(&h, bytes);
  return put(stream, bytes, sizeof bytes) ? 1 : 0;
}

// ---- Reading ----

int solReadHeader(FILE *stream, int steps, uint64_t *totalVertices, int merge) {
  ReadState &s = readState();
  unsigned char bytes[kHeaderSize];
  solHeader h;
  // Both records start with the version and are at least 72 bytes long. Asking for 108 at once
  // would swallow 36 bytes of the next section in an older file.
  if (!get(stream, bytes, kOldHeaderSize)) return failRead(stream, 12804);
  if (be::getU16(bytes) >= kFirstLongHeader) {
    if (!get(stream, bytes + kOldHeaderSize, kHeaderSize - kOldHeaderSize))
      return failRead(stream, 12804);
    solHeaderDecode(bytes, &h);
  } else {
    solHeaderUpgrade(bytes, &h);
  }

  const int version = h.version;
  errno = 0;
  if (version > kNewestVersion) {
    messageSetLastError("qvmsg", 12813);
    return 0;
  }
  // An older version only leaves a message and the read goes on; version 0 is refused just below.
  if (version < kNewestVersion) messageSetLastError("qvmsg", 12814, version);
  if (version < 1) {
    messageSetLastError("qvmsg", 12815, version);
    return 0;
  }
  s.version = version;
  s.surfaceCount = h.surfaces;
  texOrientSetSolutionVersion(version);
  lightFileSetVersion(version);

  // Any negative steps prints the counts, but only -1 ends here, before pools or the iteration
  // count are touched and without setting totalVertices.
  if (steps < 0) printCounts(h);
  if (steps == -1) return 1;

  // Must come before presizePools, so that a damaged count is refused instead of allocated.
  if (!plausible(h, bytesLeft(stream))) return failRead(stream, 12812);
  radSetIterationCount(static_cast<int>(merge ? radGetIterationCount() + h.iterations
                                              : h.iterations));
  if (!presizePools(h)) {
    // Only what this read took goes back: a merge keeps the loaded mesh.
    releaseRuns();
    errno = 0;
    messageSetLastError("qvmsg", 12816);
    return 0;
  }
  if (totalVertices) *totalVertices = solHeaderVertexTotal(&h);
  receiverSetCumulativeSubdivision(!(h.flags & SOL_HEADER_NO_CUMULATIVE));
  return 1;
}
