// The named-table core: ring order, lazy index, names cut and generated.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "named_table.h"

namespace {

// base comes first, so the address of a namedRecord in the table is also that of its sampleRecord.
struct sampleRecord {
  namedRecord base;
  int payload;
};

class NamedTableTest : public ::testing::Test {
 protected:
  // The record size covers the payload as well as the base; the format gives generated names an S
  // and at least eight hex digits.
  void SetUp() override { namedTableInit(&table_, sizeof(sampleRecord), 4, "S%08x"); }
  void TearDown() override { namedTableFree(&table_); }
  namedRecord *add(const char *name) { return namedTableAdd(&table_, name, nullptr); }
  namedTable table_;
};

TEST_F(NamedTableTest, RingIsNewestFirstAndIndexIsSorted) {
  for (const char *name : {"beta", "alpha", "gamma"}) add(name);
  std::vector<std::string> ring;
  namedRecord *r = table_.head;
  do {
    ring.push_back(r->name);
    r = r->next;
  } while (r != table_.head);
  // Added as beta, alpha, gamma, so the ring is the reverse of that and differs from the sorted
  // order checked below.
  EXPECT_EQ(ring, (std::vector<std::string>{"gamma", "alpha", "beta"}));
  // Adding and walking the ring leave the index unsorted; the positions below follow the names'
  // order all the same.
  EXPECT_FALSE(table_.sortedValid);
  EXPECT_EQ(namedTableCount(&table_), 3);
  EXPECT_STREQ(namedTableGet(&table_, 0)->name, "alpha");
  EXPECT_STREQ(namedTableGet(&table_, 2)->name, "gamma");
  EXPECT_EQ(namedTableGet(&table_, 3), nullptr);
  EXPECT_EQ(namedTableIndexOf(&table_, namedTableFind(&table_, "beta")), 1);
}

TEST_F(NamedTableTest, FindWorksWithAndWithoutIndex) {
  const char *names[] = {"d", "b", "a", "c", "e", "f", "g"};
  for (const char *name : names) add(name);
  // The first pass searches before namedTableSort is called, the second after it, and both must
  // give the same answers.
  for (int pass = 0; pass < 2; ++pass) {
    for (const char *name : names) EXPECT_STREQ(namedTableFind(&table_, name)->name, name);
    EXPECT_EQ(namedTableFind(&table_, "zz"), nullptr);
    EXPECT_EQ(namedTableFind(&table_, ""), nullptr);
    EXPECT_EQ(namedTableFind(&table_, nullptr), nullptr);
    namedTableSort(&table_);
  }
}

TEST_F(NamedTableTest, AddFindsExistingAndGeneratesNames) {
  int created = 0;
  namedRecord *a = namedTableAdd(&table_, "x", &created);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(namedTableAdd(&table_, "x", &created), a);
  EXPECT_EQ(created, 0);
  namedRecord *generated = add("");
  // Nine bytes are the S and the eight digits of "S%08x".
  ASSERT_EQ(std::strlen(generated->name), 9u);
  EXPECT_EQ(generated->name[0], 'S');
  // Null asks for a generated name just as "" does, and the second one must differ from the first.
  EXPECT_NE(std::string(add(nullptr)->name), generated->name);
  EXPECT_EQ(generated->index, -1);
}

TEST_F(NamedTableTest, LongNamesAreCutBeforeFindAddAndRename) {
  std::string longName(200, 'n');
  namedRecord *r = add(longName.c_str());
  EXPECT_EQ(std::strlen(r->name), 127u);
  EXPECT_EQ(add(longName.c_str()), r);  // the same stored name: no second record
  EXPECT_EQ(namedTableFind(&table_, longName.c_str()), r);
  // A multibyte character across the limit is dropped whole.
  std::string accented = std::string(126, 'a') + "\xc3\xa9" + "tail";
  // Under this locale \xc3\xa9 is one character. After 126 bytes its first byte would fit the
  // limit of 127 but its second would not, so both go and 126 remain.
  setlocale(LC_CTYPE, "C.UTF-8");
  EXPECT_EQ(std::strlen(add(accented.c_str())->name), 126u);
}

TEST_F(NamedTableTest, RenameRefusesTakenNames) {
  namedRecord *a = add("a");
  add("b");
  EXPECT_EQ(namedTableRename(&table_, a, "b"), 0);
  EXPECT_EQ(namedTableRename(&table_, a, "c"), 1);
  EXPECT_STREQ(a->name, "c");
  EXPECT_EQ(namedTableFind(&table_, "a"), nullptr);
  // A record's own name does not count as taken, so renaming it to itself succeeds.
  EXPECT_EQ(namedTableRename(&table_, a, "c"), 1);
}

TEST_F(NamedTableTest, RemoveKeepsTheRing) {
  namedRecord *a = add("a");
  namedRecord *b = add("b");
  namedRecord *c = add("c");
  namedTableRemove(&table_, c);  // the head
  // Removing the head moves it on to the next newest record, and the two left must link to each
  // other in both directions of the walk.
  EXPECT_EQ(table_.head, b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(namedTableCount(&table_), 2);
  namedTableRemove(&table_, a);
  namedTableRemove(&table_, b);
  // A lone record is its own neighbour, so removing it has to null the head rather than move it
  // on.
  EXPECT_EQ(table_.head, nullptr);
  EXPECT_EQ(namedTableCount(&table_), 0);
  EXPECT_EQ(namedTableGet(&table_, 0), nullptr);
}

}  // namespace

// Positions are not cut to 16 bits: past 32,767 records they still count
// on. Names of five digits sort in numeric order, so a name's position is
// its number.
TEST_F(NamedTableTest, PositionsGoOnPastSixteenBits) {
  char name[16];
  for (int i = 0; i < 40000; ++i) {
    std::snprintf(name, sizeof name, "r%05d", i);
    ASSERT_NE(add(name), nullptr) << name;
  }
  EXPECT_EQ(namedTableCount(&table_), 40000);
  // The first and last positions, and the pair on either side of the signed 16-bit limit.
  for (int i : {0, 32767, 32768, 39999}) {
    std::snprintf(name, sizeof name, "r%05d", i);
    namedRecord *r = namedTableFind(&table_, name);
    ASSERT_NE(r, nullptr) << name;
    EXPECT_EQ(namedTableIndexOf(&table_, r), i) << name;
    EXPECT_EQ(namedTableGet(&table_, i), r) << name;
  }
}

// Adds, removes, renames and finds in a random order, each find checked
// against a map of the same names: exact bytes (case counts), one record
// per name, nothing found after its removal or rename.
TEST_F(NamedTableTest, FindsAgreeWithAMapThroughAddsRemovesAndRenames) {
  // The fixed seed repeats the same sequence on each run, so a failing step can be reproduced.
  std::mt19937 random(48);
  std::map<std::string, namedRecord *> expected;
  // Draws from 5 * 300 = 1500 names, few enough that 6000 steps often meet existing ones. For
  // example 7 gives stem 7 % 5 = 2 and number 7 / 5 = 1: "LAYER1".
  auto nameOf = [&](unsigned n) {
    static const char *const kStems[] = {"Layer", "layer", "LAYER", "block", "ätz"};
    return std::string(kStems[n % 5]) + std::to_string(n / 5 % 300);
  };
  for (int step = 0; step < 6000; ++step) {
    const std::string name = nameOf(random());
    auto found = expected.find(name);
    switch (random() % 4) {
      // Two of the four cases add, so the table tends to fill despite the removals.
      case 0:
      case 1: {
        // Starts at neither 0 nor 1, so a call that leaves it unset fails the check.
        int created = -1;
        namedRecord *r = namedTableAdd(&table_, name.c_str(), &created);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(created, found == expected.end() ? 1 : 0) << name;
        if (found != expected.end()) {
          EXPECT_EQ(r, found->second) << name;
        }
        expected[name] = r;
        break;
      }
      case 2:
        if (found == expected.end()) break;
        namedTableRemove(&table_, found->second);
        expected.erase(found);
        break;
      default: {
        if (found == expected.end()) break;
        const std::string other = nameOf(random());
        // The record's own name is in the map too, but must not count as taken.
        const bool taken = expected.count(other) && other != name;
        EXPECT_EQ(namedTableRename(&table_, found->second, other.c_str()), taken ? 0 : 1) << name << " to " << other;
        // With other equal to name, the erase below would drop the entry of a record that is still
        // in the table.
        if (taken || other == name) break;
        expected[other] = found->second;
        expected.erase(name);
        break;
      }
    }
    if (step % 50 == 0) namedTableSort(&table_);  // finds with and without a current index
    // Probes the name just worked on, where a stale entry would show, and a random one that may be
    // absent.
    for (const std::string &probe : {name, nameOf(random())}) {
      auto want = expected.find(probe);
      EXPECT_EQ(namedTableFind(&table_, probe.c_str()), want == expected.end() ? nullptr : want->second)
          << "step " << step << ": " << probe;
    }
  }
  // The count also catches leftover or duplicate records, which finds by name could miss.
  EXPECT_EQ(namedTableCount(&table_), static_cast<int>(expected.size()));
  for (const auto &[name, record] : expected) EXPECT_EQ(namedTableFind(&table_, name.c_str()), record) << name;
}
