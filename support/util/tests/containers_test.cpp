// Array lists and hash tables: growth and shrinking, copies made through
// the derived classes, identity tables and iteration order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvarraylist.h"
#include "qvhashtable.h"

namespace {

// Copies made by IntList::copyObject and not yet deleted. The tests share it and compare it with
// absolute counts, so each must leave it at 0 for the next.
int liveInts = 0;

// An owning list of ints: each stored element is a copy.
class IntList : public QvArrayList {
 public:
  IntList() = default;
  IntList(const IntList &other) : QvArrayList(other) {}
  IntList &operator=(const IntList &other) {
    QvArrayList::operator=(other);
    return *this;
  }
  // Emptied here because, once the base destructor runs, a virtual call no longer reaches this
  // class's deleteObject and the ints would leak.
  ~IntList() override { empty(); }
  // `index` must be within the list: get returns null outside it, which would be dereferenced
  // here.
  int at(int i) const { return *static_cast<int *>(get(i)); }
  std::vector<int> values() const {
    std::vector<int> out;
    for (int i = 0; i < length(); ++i) out.push_back(at(i));
    return out;
  }

 protected:
  void *copyObject(void *element) const override {
    ++liveInts;
    return new int(*static_cast<int *>(element));
  }
  void deleteObject(void *stored) const override {
    --liveInts;
    delete static_cast<int *>(stored);
  }
};

// The list stores copies, so pointers into the parameter may die with it. IntList has no move
// constructor: the return is either elided or a full copy, and liveInts balances both ways.
IntList listOf(std::vector<int> values) {
  IntList list;
  for (int &v : values) list.append(&v);
  return list;
}

TEST(ArrayList, CapacityDoublesAndHalves) {
  {
    IntList list = listOf({1, 2, 3, 4, 5});
    EXPECT_EQ(list.length(), 5);
    // Capacity goes through powers of two, so five elements need 8.
    EXPECT_EQ(list.capacity(), 8);
    list.remove(1, 4);
    EXPECT_EQ(list.values(), std::vector<int>{1});
    EXPECT_EQ(list.capacity(), 4);  // 1 < 8/4 halves once; 1 is not below 4/4
    // Removing nothing, or starting past the end, changes nothing.
    list.remove(0, 0);
    list.remove(5, 1);
    EXPECT_EQ(list.length(), 1);
    list.remove(0, 9);  // more than there are: what there is
    EXPECT_EQ(list.length(), 0);
    // Removing the last element leaves a capacity of 1, whereas empty() brings it to 0, as the
    // next test shows.
    EXPECT_EQ(list.capacity(), 1);
    // Checked while the list still exists: remove itself must delete the elements, not leave them
    // to the destructor.
    EXPECT_EQ(liveInts, 0);
  }
  EXPECT_EQ(liveInts, 0);
}

TEST(ArrayList, InsertSetSwapAndListsOfLists) {
  IntList list = listOf({1, 4});
  int two = 2, three = 3, nine = 9;
  list.insert(1, &two);
  list.insert(2, &three);
  list.insert(7, &nine);  // beyond the end: nothing
  EXPECT_EQ(list.values(), (std::vector<int>{1, 2, 3, 4}));
  // The replaced 1 must be deleted by set, or the final liveInts would not be 0. The list goes
  // from 9 2 3 4 to 4 2 3 9 with the swap.
  list.set(0, &nine);
  list.swap(0, 3);
  EXPECT_EQ(list.values(), (std::vector<int>{4, 2, 3, 9}));
  // The source changes while it is being inserted, so its four elements must be taken as they were
  // before: 4 2, then 4 2 3 9, then the old tail 3 9.
  list.insert(2, list);  // a list into itself
  EXPECT_EQ(list.values(), (std::vector<int>{4, 2, 4, 2, 3, 9, 3, 9}));
  // The list now has eight elements, so 8 is the first index past the end.
  EXPECT_EQ(list.get(8), nullptr);
  EXPECT_EQ(list.get(-1), nullptr);
  list.empty();
  EXPECT_EQ(list.capacity(), 0);
  EXPECT_EQ(liveInts, 0);
}

TEST(ArrayList, CopiesOwnTheirElementsAndKeepTheCapacity) {
  IntList original = listOf({1, 2, 3, 4, 5});
  IntList copy(original);
  EXPECT_EQ(copy.capacity(), 8);
  EXPECT_NE(copy.get(0), original.get(0));
  int six = 6;
  // Five elements and three more fill the capacity of 8 exactly, so no growth may hide a copy
  // whose storage is smaller than it claims.
  for (int i = 0; i < 3; ++i) copy.insert(0, &six);  // within the copy's storage
  EXPECT_EQ(copy.capacity(), 8);
  EXPECT_EQ(copy.values(), (std::vector<int>{6, 6, 6, 1, 2, 3, 4, 5}));
  EXPECT_EQ(original.values(), (std::vector<int>{1, 2, 3, 4, 5}));
  original = copy;
  IntList &same = original;  // through a reference, so that clang does not refuse a self-assignment
  // Deleting the old elements before copying would destroy the source here.
  original = same;
  EXPECT_EQ(original.values(), copy.values());
  // Two lists of eight. If assignment leaked the five ints that `original` held before, this would
  // be 21.
  EXPECT_EQ(liveInts, 16);
}

TEST(ArrayList, PointerListsStoreThePointersThemselves) {
  int a = 1, b = 2;
  QvPArrayList list;
  list.append(&a);
  list.append(&b);
  // Both slots now hold &a, which is why the copy still yields &a after losing its first slot.
  list.get(1) = &a;  // the slot itself
  EXPECT_EQ(list.get(1), &a);
  QvPArrayList copy(list);
  // The pointers are shared but the slots are not: shortening the copy leaves `list` at two.
  copy.remove(0, 1);
  EXPECT_EQ(list.length(), 2);
  EXPECT_EQ(copy.get(0), &a);

  const int c = 3;
  QvCPArrayList constants;
  constants.append(&c);
  constants.insert(0, constants);
  EXPECT_EQ(constants.length(), 2);
  EXPECT_EQ(constants.get(1), &c);
}

TEST(ArrayList, IteratorsWalkBothWays) {
  IntList list = listOf({1, 2, 3});
  QvArrayListIterator it(list);
  std::vector<int> forward, backward;
  while (it.isValid()) forward.push_back(*static_cast<int *>(it.postInc()));
  // A nonzero argument restarts at the last element, index 2 here; the forward walk had left the
  // iterator past the end.
  it.reset(1);
  EXPECT_EQ(it.getIndex(), 2);
  while (it.isValid()) backward.push_back(*static_cast<int *>(it.postDec()));
  EXPECT_EQ(forward, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(backward, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(it.getElem(), nullptr);

  int a = 1, b = 2;
  QvPArrayList pointers;
  pointers.append(&a);
  QvPArrayListIterator slot(pointers);
  slot.getElem() = &b;  // writes the list's slot
  EXPECT_EQ(pointers.get(0), &b);
  QvPArrayListConstIterator copy(pointers);
  // The argument is a temporary, so the iterator must end up referring to `pointers` itself and
  // not to anything inside that temporary.
  copy.assign(QvPArrayListConstIterator(pointers));
  EXPECT_EQ(&copy.getList(), &pointers);
}

// Strings hashed by content; copies owned by the table.
class StringSet : public QvHashTable {
 public:
  explicit StringSet(int buckets = 83) : QvHashTable(buckets) {}
  StringSet(const StringSet &other) : QvHashTable(other) {}
  StringSet &operator=(const StringSet &other) {
    QvHashTable::operator=(other);
    return *this;
  }
  ~StringSet() override { empty(); }
  // Makes copyObject return null, to see insert fail. Copying or assigning a set does not carry
  // the flag over.
  bool refuseCopies = false;

 protected:
  // The length serves as the code, so that collisions and the walking order can be worked out by
  // hand. Equal strings have equal lengths, as equal() requires.
  unsigned hash(void *element) const override {
    return static_cast<unsigned>(static_cast<std::string *>(element)->size());
  }
  bool equal(void *element, void *stored) const override {
    return *static_cast<std::string *>(element) == *static_cast<std::string *>(stored);
  }
  void *copyObject(void *element) const override {
    return refuseCopies ? nullptr : new std::string(*static_cast<std::string *>(element));
  }
  void deleteObject(void *stored) const override { delete static_cast<std::string *>(stored); }
};

// Goes bucket by bucket, and within a bucket in order of insertion, so the result depends on the
// bucket count.
std::vector<std::string> walk(const StringSet &set) {
  std::vector<std::string> out;
  for (QvHashTableConstIterator it(set); it.isValid();)
    out.push_back(*static_cast<std::string *>(it.postInc()));
  return out;
}

TEST(HashTable, InsertRemoveHasAndStatistics) {
  // A count that is not positive falls back to 83, the default.
  for (int buckets : {0, -5}) EXPECT_EQ(StringSet(buckets).getNumBuckets(), 83);
  StringSet set(5);
  std::string words[] = {"a", "bb", "cc", "dddddd", "e"};
  for (std::string &w : words) EXPECT_EQ(set.insert(&w), 1) << w;
  std::string again = "bb";
  EXPECT_EQ(set.insert(&again), 0);
  EXPECT_EQ(set.insert(nullptr), 0);
  // has returns the table's own copy, not the string used to look it up.
  EXPECT_NE(set.has(&again), &again);
  EXPECT_EQ(*static_cast<std::string *>(set.has(&again)), "bb");
  // Codes 1, 2, 2, 6, 1 over 5 buckets: bucket 1 holds a, dddddd, e; bucket 2 bb, cc.
  EXPECT_EQ(walk(set), (std::vector<std::string>{"a", "dddddd", "e", "bb", "cc"}));
  EXPECT_EQ(set.getNumElements(), 5);
  EXPECT_EQ(set.getNumUsedBuckets(), 2);
  EXPECT_EQ(set.getNumUnusedBuckets(), 3);
  // Five elements in two used buckets. The lengths 3 and 2 each lie 0.5 from the mean, so the
  // variance is 0.25.
  EXPECT_DOUBLE_EQ(set.getMeanUsedBucketLength(), 2.5);
  EXPECT_DOUBLE_EQ(set.getVarianceUsedBucketLength(), 0.25);
  EXPECT_EQ(set.remove(&again), 1);
  EXPECT_EQ(set.remove(&again), 0);
  EXPECT_EQ(set.has(&again), nullptr);
  set.refuseCopies = true;
  std::string other = "zz";
  // A refused copy counts as not inserted, with the same result as a duplicate.
  EXPECT_EQ(set.insert(&other), 0);
  set.empty();
  EXPECT_EQ(set.getNumElements(), 0);
  // With no used bucket the mean is 0, not a division by zero.
  EXPECT_EQ(set.getMeanUsedBucketLength(), 0.0);
  EXPECT_EQ(set.getNumBuckets(), 5);
}

TEST(HashTable, CopiesKeepOrTakeTheBucketCount) {
  StringSet source(5);
  std::string words[] = {"a", "bb", "cccccc"};
  for (std::string &w : words) source.insert(&w);
  StringSet same(source);
  EXPECT_EQ(same.getNumBuckets(), 5);
  EXPECT_EQ(walk(same), walk(source));
  StringSet wider(7);
  // copyObjects keeps the target's bucket count and places the elements anew: codes 1, 2 and 6
  // take separate buckets of 7, while over 5 buckets 6 shares bucket 1 with code 1.
  wider.copyObjects(source);
  EXPECT_EQ(wider.getNumBuckets(), 7);
  EXPECT_EQ(walk(wider), (std::vector<std::string>{"a", "bb", "cccccc"}));
  StringSet assigned(3);
  assigned = source;
  // Unlike copyObjects, assignment takes the source's count: 3 becomes 5.
  EXPECT_EQ(assigned.getNumBuckets(), 5);
  std::string probe = "cccccc";
  EXPECT_NE(assigned.has(&probe), source.has(&probe));
}

TEST(HashTable, PointerTablesUseIdentity) {
  // Equal values at different addresses: both go in, since only the pointer is compared.
  int a = 1, b = 1;
  QvPHashTable table;
  EXPECT_EQ(table.insert(&a), 1);
  EXPECT_EQ(table.insert(&a), 0);
  EXPECT_EQ(table.insert(&b), 1);
  EXPECT_EQ(table.insert(nullptr), 0);
  EXPECT_EQ(table.has(&b), &b);
  QvPHashTable copy(table);
  EXPECT_EQ(copy.remove(&a), 1);
  EXPECT_EQ(table.getNumElements(), 2);
  const int c = 2;
  QvCPHashTable constants(1);
  constants.insert(&c);
  EXPECT_EQ(constants.has(&c), &c);
  QvCPHashTableConstIterator it(constants);
  EXPECT_EQ(it.postInc(), &c);
  EXPECT_FALSE(it.isValid());
  // The code from the pointer's low 32 bits.
  EXPECT_EQ(QvPHashTable::hash(reinterpret_cast<void *>(0x12345678)),
            ((((0x12345678u >> 10) & 0x3F0000u) ^ (0x12345678u & 0x3FFC000u)) >> 12 ^
             (0x12345678u & 0x3FFCu)) >> 2);
}

TEST(HashTable, IteratorsVisitEveryElementOnceInBothDirections) {
  // Forty elements in seven buckets put at least six in one, so walking backward must also reverse
  // the order inside a bucket.
  QvPHashTable table(7);
  // Sized once and never resized, because the table keeps the addresses of its elements.
  std::vector<int> values(40);
  for (int &v : values) table.insert(&v);
  std::vector<void *> forward, backward;
  QvPHashTableConstIterator it(table);
  while (it.isValid()) forward.push_back(it.postInc());
  it.reset(1);
  while (it.isValid()) backward.push_back(it.postDec());
  EXPECT_EQ(forward.size(), 40u);
  EXPECT_EQ(std::vector<void *>(backward.rbegin(), backward.rend()), forward);
  QvPHashTable empty;
  QvPHashTableConstIterator none(empty);
  EXPECT_FALSE(none.isValid());
  EXPECT_EQ(none.getElem(), nullptr);
}

}  // namespace
