// The hidden corners' decisions after the last surface record. Whether a
// corner under furniture takes the light beside it is decided by the first
// shot that lights the place and kept for every later shot; a solution
// read back without them would decide again from other light, and a run
// continued from it would not be the run made straight through.
//
// The section: the tag, a u32 count, then per decided vertex a u32 surface
// position (0 for the first surface record), a u32 vertex number as the
// surface's leaf records give it, and a byte, 1 (keeps its own light) or 3
// (takes the light beside), in rising order of surface and vertex.
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "byteorder.h"
#include "hiddenvertex.h"
#include "solfile_private.h"
#include "surflist.h"

using namespace solfile;

namespace {

constexpr unsigned char kTag[4] = {'H', 'C', 'D', 'N'};
constexpr size_t kEntrySize = 9;

struct Decision {
  uint32_t surface;
  uint32_t vertex;
  unsigned char decision;
};

bool decidedBelow(const solElement *node) {
  for (const elementVertex *v : node->corners)
    if (v && hiddenVertexDecision(v) != HIDDEN_UNDECIDED) return true;
  if (node->kind == ELEMENT_LEAF) return false;
  for (const solElement *child : node->children)
    if (child && decidedBelow(child)) return true;
  return false;
}

bool holdsDecisions(const solSurface *surface) {
  for (const solPatch *p = surface->patches; p; p = p->next)
    if (p->root && decidedBelow(p->root)) return true;
  return false;
}

struct Collecting {
  std::vector<Decision> *out;
  uint32_t surface;
};

void collect(uint32_t number, elementVertex *v, void *user) {
  const int decision = hiddenVertexDecision(v);
  if (decision == HIDDEN_UNDECIDED) return;
  auto *c = static_cast<Collecting *>(user);
  c->out->push_back({c->surface, number, static_cast<unsigned char>(decision)});
}

bool validDecision(unsigned char d) {
  return d == HIDDEN_KEEPS_OWN || d == HIDDEN_TAKES_BESIDE;
}

// The entries of one surface, matched to its vertices in rising order.
struct Matching {
  const Decision *next, *end;
  std::vector<std::pair<elementVertex *, int>> *found;
};

void match(uint32_t number, elementVertex *v, void *user) {
  auto *m = static_cast<Matching *>(user);
  if (m->next == m->end || m->next->vertex != number) return;
  m->found->emplace_back(v, m->next->decision);
  ++m->next;
}

}  // namespace

bool solfile::writeDecisions(FILE *stream, int visibleLayers) {
  std::vector<Decision> decisions;
  uint32_t position = 0;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    if (!isWritten(s, visibleLayers)) continue;
    if (holdsDecisions(s)) {
      Collecting c{&decisions, position};
      eachFileVertex(s, collect, &c);
    }
    ++position;
  }
  if (decisions.empty()) return true;
  std::vector<unsigned char> bytes(8 + kEntrySize * decisions.size());
  std::memcpy(bytes.data(), kTag, sizeof kTag);
  be::putU32(bytes.data() + 4, static_cast<uint32_t>(decisions.size()));
  unsigned char *at = bytes.data() + 8;
  for (const Decision &d : decisions) {
    be::putU32(at, d.surface);
    be::putU32(at + 4, d.vertex);
    at[8] = d.decision;
    at += kEntrySize;
  }
  return put(stream, bytes.data(), bytes.size());
}

void solfile::readDecisions(FILE *stream, const solSurface *const *surfaces, size_t count) {
  unsigned char head[8];
  const long at = std::ftell(stream);
  if (!get(stream, head, sizeof head) || std::memcmp(head, kTag, sizeof kTag) != 0) {
    // Another section, or none: read from where it starts.
    if (at >= 0) std::fseek(stream, at, SEEK_SET);
    return;
  }
  const uint32_t entries = be::getU32(head + 4);
  if (entries == 0 || bytesLeft(stream) / kEntrySize < entries) return;
  std::vector<unsigned char> bytes(size_t(entries) * kEntrySize);
  if (!get(stream, bytes.data(), bytes.size())) return;
  std::vector<Decision> decisions(entries);
  for (uint32_t i = 0; i < entries; ++i) {
    const unsigned char *at = bytes.data() + size_t(i) * kEntrySize;
    Decision &d = decisions[i];
    d = {be::getU32(at), be::getU32(at + 4), at[8]};
    const bool rising = i == 0 || d.surface > decisions[i - 1].surface ||
                        (d.surface == decisions[i - 1].surface && d.vertex > decisions[i - 1].vertex);
    if (!rising || d.surface >= count || !validDecision(d.decision)) return;
  }
  // Every entry finds its vertex before any is given its decision.
  std::vector<std::pair<elementVertex *, int>> found;
  found.reserve(entries);
  for (size_t first = 0; first < decisions.size();) {
    size_t last = first;
    while (last < decisions.size() && decisions[last].surface == decisions[first].surface) ++last;
    Matching m{decisions.data() + first, decisions.data() + last, &found};
    eachFileVertex(surfaces[decisions[first].surface], match, &m);
    if (m.next != m.end) return;
    first = last;
  }
  for (const auto &[vertex, decision] : found) hiddenVertexSetDecision(vertex, decision);
  hiddenVerticesKeepDecisions();
}
