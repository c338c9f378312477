// The hidden corners' decisions after the last surface record: written only
// when a corner holds one, read back onto the same vertices, counted over
// the surfaces written, left unread when damaged, and passed over by the
// stand-alone reader.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "hiddenvertex.h"
#include "meshbudget.h"
#include "solfile_fixtures.h"
#include "testhost.h"
#include "zrrd.h"

using namespace solfix;

namespace {

// Every vertex of each listed surface, once, in the order the leaves meet them.
std::vector<std::vector<elementVertex *>> surfaceVertices() {
  std::vector<std::vector<elementVertex *>> out;
  for (solSurface *s = surfListNext(nullptr); s; s = surfListNext(s)) {
    std::vector<elementVertex *> list;
    std::set<elementVertex *> seen;
    std::vector<solElement *> nodes;
    for (solPatch *p = s->patches; p; p = p->next) collectNodes(p->root, nodes);
    for (solElement *node : nodes)
      if (node->kind == ELEMENT_LEAF)
        for (elementVertex *v : node->corners)
          if (v && seen.insert(v).second) list.push_back(v);
    out.push_back(list);
  }
  return out;
}

// A decided vertex: its surface's position in the list, where it is, its decision.
using Decided = std::tuple<size_t, float, float, float, int>;

std::set<Decided> decidedVertices() {
  std::set<Decided> out;
  const auto surfaces = surfaceVertices();
  for (size_t k = 0; k < surfaces.size(); ++k)
    for (const elementVertex *v : surfaces[k])
      if (int d = hiddenVertexDecision(v); d != HIDDEN_UNDECIDED)
        out.insert({k, v->position.x, v->position.y, v->position.z, d});
  return out;
}

constexpr size_t kSectionHead = 8, kEntry = 9;

}  // namespace

class SolFileDecisions : public SolFileTest {
 protected:
  // The lit room with three decided corners: a refinement vertex of the
  // floor, a patch corner of a wall, a corner of the ceiling's triangle.
  void decidedRoom() {
    ASSERT_NO_FATAL_FAILURE(litRoom());
    meshBudgetKeep(0.0);  // the decisions alone after the surfaces
    plain = written();
    auto surfaces = surfaceVertices();
    ASSERT_GE(surfaces.size(), 7u);
    elementVertex *refined = nullptr;
    for (elementVertex *v : surfaces[0])
      if (v->position.x != std::floor(v->position.x) || v->position.y != std::floor(v->position.y))
        refined = v;
    ASSERT_NE(refined, nullptr) << "the floor is refined";
    hiddenVertexSetDecision(refined, HIDDEN_TAKES_BESIDE);
    hiddenVertexSetDecision(surfaces[3][2], HIDDEN_KEEPS_OWN);
    hiddenVertexSetDecision(surfaces.back()[1], HIDDEN_TAKES_BESIDE);
    chosen = decidedVertices();
    ASSERT_EQ(chosen.size(), 3u);
  }

  std::string plain;  // the room's file before any corner was decided
  std::set<Decided> chosen;
};

TEST_F(SolFileDecisions, FollowTheSurfacesAndComeBackOnTheirVertices) {
  ASSERT_NO_FATAL_FAILURE(decidedRoom());
  const std::string withDecisions = written();
  // The surface records are as before; the decisions come after them.
  ASSERT_EQ(withDecisions.size(), plain.size() + kSectionHead + 3 * kEntry);
  EXPECT_EQ(withDecisions.compare(0, plain.size(), plain), 0);

  ASSERT_EQ(read(withDecisions), 1) << messageGetLastError();
  prepareSolution();
  EXPECT_EQ(decidedVertices(), chosen);
  EXPECT_TRUE(written() == withDecisions) << "read and written again";

  // A file without them (an older one) leaves every corner undecided.
  ASSERT_EQ(read(plain), 1) << messageGetLastError();
  prepareSolution();
  EXPECT_TRUE(decidedVertices().empty());
}

// With the visible layers only, the surfaces left out are not counted: the
// decision names the surface by its place among those written.
TEST_F(SolFileDecisions, CountOnlyTheSurfacesWritten) {
  layer *hidden = makeLayer("hidden", 0, 0), *shown = makeLayer("shown", 1, 1);
  grid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2, 2, grey, hidden);
  grid({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 2, 2, grey, shown);
  prepareSolution();
  elementVertex *corner = surfaceVertices()[1][4];
  hiddenVertexSetDecision(corner, HIDDEN_KEEPS_OWN);
  const vec3 at = corner->position;

  ASSERT_EQ(read(written(1)), 1) << messageGetLastError();
  prepareSolution();
  EXPECT_EQ(decidedVertices(), (std::set<Decided>{{0, at.x, at.y, at.z, HIDDEN_KEEPS_OWN}}));
}

// A section that does not fit the surfaces read is left unread as a whole;
// the solution itself reads as it would without it.
TEST_F(SolFileDecisions, DamagedDecisionsAreLeftUnread) {
  ASSERT_NO_FATAL_FAILURE(decidedRoom());
  const std::string whole = written();
  const size_t section = plain.size(), first = section + kSectionHead;
  struct Case {
    const char *name;
    std::function<void(std::string &)> damage;
  };
  const Case cases[] = {
      {"another tag", [&](std::string &b) { b[section] = 'X'; }},
      {"a count beyond the file", [&](std::string &b) { putU32At(b, section + 4, 4); }},
      {"cut short", [](std::string &b) { b.pop_back(); }},
      {"a surface the file does not hold", [&](std::string &b) { putU32At(b, first + 2 * kEntry, 7); }},
      {"a vertex number the surface does not hold",
       [&](std::string &b) { putU32At(b, first + 4, 100000); }},
      {"vertex number 0", [&](std::string &b) { putU32At(b, first + 4, 0); }},
      {"out of order",
       [&](std::string &b) {
         const std::string one = b.substr(first, kEntry);
         b.replace(first, kEntry, b.substr(first + kEntry, kEntry));
         b.replace(first + kEntry, kEntry, one);
       }},
      {"an unknown decision", [&](std::string &b) { b[first + 8] = 2; }},
  };
  for (const Case &c : cases) {
    std::string bytes = whole;
    c.damage(bytes);
    ASSERT_EQ(read(bytes), 1) << c.name << ": " << messageGetLastError();
    prepareSolution();
    EXPECT_TRUE(decidedVertices().empty()) << c.name;
    EXPECT_TRUE(written() == plain) << c.name;
  }
}

TEST_F(SolFileDecisions, StandAloneReaderStopsBeforeThem) {
  ASSERT_NO_FATAL_FAILURE(decidedRoom());
  struct Read {
    std::vector<std::string> events;
    size_t surfaces;
  };
  auto readAlone = [](const std::string &bytes) {
    const std::string path = tempPath("decisions.zr");
    writeFile(path, bytes);
    testhost::Host host;
    EXPECT_EQ(rdReadSolution(path.c_str(), &host), 1);
    EXPECT_TRUE(host.referencesBalanced());
    std::remove(path.c_str());
    return Read{host.log.events, host.surfaces.size()};
  };
  const Read without = readAlone(plain), with = readAlone(written());
  EXPECT_EQ(with.surfaces, 7u);
  EXPECT_EQ(with.surfaces, without.surfaces);
  EXPECT_EQ(with.events, without.events);
}
