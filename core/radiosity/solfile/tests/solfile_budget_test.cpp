// The mesh budget after the surfaces and their decisions: written while a
// budget is in force, read back for the next run's first shot, absent from
// older files and from damaged ones, and passed over by the stand-alone
// reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hiddenvertex.h"
#include "meshbudget.h"
#include "solfile_fixtures.h"
#include "testhost.h"
#include "zrrd.h"

using namespace solfix;

namespace {

constexpr double MB = 1048576.0;
constexpr size_t kSection = 12;

// The section as the format gives it: the tag, then the bytes as a
// big-endian IEEE double.
std::string section(double bytes) {
  uint64_t bits;
  std::memcpy(&bits, &bytes, sizeof bits);
  std::string out = "MBDG";
  for (int shift = 56; shift >= 0; shift -= 8) out += char((bits >> shift) & 0xff);
  return out;
}

}  // namespace

class SolFileBudget : public SolFileTest {
 protected:
  void SetUp() override {
    SolFileTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(litRoom());
    meshBudgetKeep(0.0);
    plain = written();
  }
  void TearDown() override {
    meshBudgetKeep(0.0);
    SolFileTest::TearDown();
  }
  std::string plain;  // the lit room without a budget
};

TEST_F(SolFileBudget, FollowsTheSurfacesAndIsKeptForTheNextRun) {
  meshBudgetKeep(123.25 * MB);
  const std::string kept = written();
  EXPECT_TRUE(kept == plain + section(123.25 * MB));
  meshBudgetKeep(0.0);
  ASSERT_EQ(read(kept), 1) << messageGetLastError();
  EXPECT_EQ(meshBudgetKept(), 123.25 * MB);
  prepareSolution();
  EXPECT_TRUE(written() == kept) << "read and written again";

  // A file without it (an older one) keeps none, until a shot takes one.
  ASSERT_EQ(read(plain), 1) << messageGetLastError();
  EXPECT_EQ(meshBudgetKept(), 0.0);
  prepareSolution();
  EXPECT_EQ(radStep(), 1);
  EXPECT_GT(meshBudgetKept(), 0.0);
}

// After hidden-corner decisions, both come back; readers that know only
// the decisions stop after them.
TEST_F(SolFileBudget, FollowsTheDecisions) {
  solSurface *floor = surfListNext(nullptr);
  hiddenVertexSetDecision(floor->patches->root->corners[0], HIDDEN_KEEPS_OWN);
  const std::string decided = written();
  ASSERT_GT(decided.size(), plain.size());
  meshBudgetKeep(64 * MB);
  const std::string both = written();
  EXPECT_TRUE(both == decided + section(64 * MB));
  meshBudgetKeep(0.0);
  ASSERT_EQ(read(both), 1) << messageGetLastError();
  EXPECT_EQ(meshBudgetKept(), 64 * MB);
  prepareSolution();
  EXPECT_EQ(hiddenVertexDecision(surfListNext(nullptr)->patches->root->corners[0]), HIDDEN_KEEPS_OWN);
}

// A section that is not a budget is left unread; the solution reads as
// without it.
TEST_F(SolFileBudget, DamagedBudgetsAreLeftUnread) {
  struct Case {
    const char *name;
    std::string trail;
  } cases[] = {
      {"another tag", "MBDX" + section(64 * MB).substr(4)},
      {"cut short", section(64 * MB).substr(0, kSection - 1)},
      {"zero", section(0.0)},
      {"below zero", section(-64 * MB)},
      {"not a number", section(std::nan(""))},
      {"infinite", section(HUGE_VAL)},
  };
  for (const Case &c : cases) {
    meshBudgetKeep(32 * MB);
    ASSERT_EQ(read(plain + c.trail), 1) << c.name << ": " << messageGetLastError();
    EXPECT_EQ(meshBudgetKept(), 0.0) << c.name;
    prepareSolution();
    EXPECT_TRUE(written() == plain) << c.name;
  }
}

TEST_F(SolFileBudget, StandAloneReaderStopsBeforeIt) {
  auto readAlone = [](const std::string &bytes) {
    const std::string path = tempPath("budget.zr");
    writeFile(path, bytes);
    testhost::Host host;
    EXPECT_EQ(rdReadSolution(path.c_str(), &host), 1);
    EXPECT_TRUE(host.referencesBalanced());
    std::remove(path.c_str());
    return host.log.events;
  };
  const std::vector<std::string> without = readAlone(plain);
  EXPECT_FALSE(without.empty());
  EXPECT_EQ(readAlone(plain + section(64 * MB)), without);
}
