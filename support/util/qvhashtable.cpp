// Chained hash sets: bucket storage and statistics shared by the three
// table classes.
#include "qvhashtable.h"

#include <cstdint>

using qvdetail::HashBuckets;

namespace {

const int kDefaultBuckets = 83;

// Replaces both vectors with the same number of empty buckets. Pointers held before are dropped
// without being deleted, so an owning table must be emptied first. The count is never 0, which
// bucketOf relies on for its modulo.
void makeBuckets(HashBuckets &b, int count) {
  if (count <= 0) count = kDefaultBuckets;
  b.elements.assign(static_cast<std::size_t>(count), {});
  b.codes.assign(static_cast<std::size_t>(count), {});
}

// With 83 buckets, code 200 falls in bucket 34, as does code 117.
std::size_t bucketOf(const HashBuckets &b, unsigned code) { return code % b.elements.size(); }

// Index of the stored element matching `element` with this code in its bucket, or -1.
template <typename Equal>
long findIn(const HashBuckets &b, unsigned code, Equal equal) {
  // The full codes are compared before equal is called, so codes 200 and 117 sharing a bucket cost
  // no element comparison. It also means equal elements must have equal hash codes, or they will
  // not be found.
  std::size_t bucket = bucketOf(b, code);
  for (std::size_t i = 0; i < b.elements[bucket].size(); ++i)
    if (b.codes[bucket][i] == code && equal(b.elements[bucket][i])) return static_cast<long>(i);
  return -1;
}

// Does not look for duplicates; the insert functions call findIn first. Both vectors grow together
// so that one index serves the element and its code.
void store(HashBuckets &b, unsigned code, void *element) {
  std::size_t bucket = bucketOf(b, code);
  b.elements[bucket].push_back(element);
  b.codes[bucket].push_back(code);
}

// The index must come from findIn with the same code. Later entries move down one place in both
// vectors, which keeps them paired and in insertion order.
void erase(HashBuckets &b, unsigned code, long index) {
  std::size_t bucket = bucketOf(b, code);
  b.elements[bucket].erase(b.elements[bucket].begin() + index);
  b.codes[bucket].erase(b.codes[bucket].begin() + index);
}

// Fills `to` (emptied) from `from`: buckets as they are when the counts
// agree, otherwise each element goes to its stored code's new bucket.
template <typename Copy>
void copyBuckets(HashBuckets &to, const HashBuckets &from, Copy copy) {
  // The old pointers are dropped, not deleted, so an owning table has to be emptied before this.
  for (auto &bucket : to.elements) bucket.clear();
  for (auto &bucket : to.codes) bucket.clear();
  for (std::size_t k = 0; k < from.elements.size(); ++k)
    for (std::size_t i = 0; i < from.elements[k].size(); ++i) {
      void *element = copy(from.elements[k][i]);
      // A copy function may refuse an element by returning null; the result then holds fewer
      // elements than the source.
      if (!element) continue;
      unsigned code = from.codes[k][i];
      // The stored code saves hashing again: code 200 sits in bucket 34 of 83 but goes to bucket 0
      // of 10.
      std::size_t bucket = to.elements.size() == from.elements.size() ? k : bucketOf(to, code);
      to.elements[bucket].push_back(element);
      to.codes[bucket].push_back(code);
    }
}

void clearBuckets(HashBuckets &b) {
  for (auto &bucket : b.elements) bucket.clear();
  for (auto &bucket : b.codes) bucket.clear();
}

// The buckets are walked while deleteObject runs, so it must not insert into or remove from this
// table. They are cleared only afterwards.
template <typename Delete>
void deleteAll(HashBuckets &b, Delete deleteObject) {
  for (auto &bucket : b.elements)
    for (void *element : bucket) deleteObject(element);
  clearBuckets(b);
}

int numElements(const HashBuckets &b) {
  int n = 0;
  for (const auto &bucket : b.elements) n += static_cast<int>(bucket.size());
  return n;
}

int numUsed(const HashBuckets &b) {
  int n = 0;
  for (const auto &bucket : b.elements) n += bucket.empty() ? 0 : 1;
  return n;
}

// Empty buckets do not count: lengths 3, 1 and 0 give 4 / 2 = 2.0.
double meanUsed(const HashBuckets &b) {
  int used = numUsed(b);
  return used ? static_cast<double>(numElements(b)) / used : 0.0;
}

// Divides by the number of used buckets, not one less. Lengths 3, 1 and 0 have mean 2.0 and
// variance (1 + 1) / 2 = 1.0.
double varianceUsed(const HashBuckets &b) {
  int used = numUsed(b);
  if (!used) return 0.0;
  double mean = meanUsed(b), sum = 0.0;
  for (const auto &bucket : b.elements)
    if (!bucket.empty()) sum += (bucket.size() - mean) * (bucket.size() - mean);
  return sum / used;
}

// The pointer tables: identity, and the pointer hash.
int insertPointer(HashBuckets &b, void *element) {
  // Null is never stored, because the lookup returns null for an element that is absent.
  if (!element) return 0;
  unsigned code = QvPHashTable::hash(element);
  if (findIn(b, code, [&](void *stored) { return stored == element; }) >= 0) return 0;
  store(b, code, element);
  return 1;
}

int removePointer(HashBuckets &b, const void *element) {
  if (!element) return 0;
  unsigned code = QvPHashTable::hash(element);
  long index = findIn(b, code, [&](void *stored) { return stored == element; });
  if (index < 0) return 0;
  erase(b, code, index);
  return 1;
}

void *findPointer(const HashBuckets &b, const void *element) {
  if (!element) return nullptr;
  unsigned code = QvPHashTable::hash(element);
  long index = findIn(b, code, [&](void *stored) { return stored == element; });
  return index < 0 ? nullptr : b.elements[bucketOf(b, code)][index];
}

// The copy function for the pointer tables: it passes the pointer through, and as null is never
// stored, copyBuckets skips nothing.
void *same(void *element) { return element; }

}  // namespace

// QvHashTable

QvHashTable::QvHashTable(int buckets) { makeBuckets(buckets_, buckets); }

QvHashTable::QvHashTable(const QvHashTable &source) {
  makeBuckets(buckets_, source.buckets_.count());
  copyFrom(source);
}

QvHashTable &QvHashTable::operator=(const QvHashTable &source) {
  if (&source == this) return *this;
  // Must precede makeBuckets, which would discard the old pointers without calling deleteObject.
  empty();
  makeBuckets(buckets_, source.buckets_.count());
  copyFrom(source);
  return *this;
}

QvHashTable::~QvHashTable() = default;

void QvHashTable::copyFrom(const QvHashTable &source) {
  copyBuckets(buckets_, source.buckets_, [&](void *element) { return source.copyObject(element); });
}

void QvHashTable::copyObjects(const QvHashTable &source) {
  // Without this test, empty would delete the very elements about to be copied.
  if (&source == this) return;
  empty();
  copyFrom(source);
}

int QvHashTable::insert(void *element) {
  if (!element) return 0;
  unsigned code = hash(element);
  // The element sought is passed first and the stored one second, matching the parameters of
  // equal. The copy is made only after this test, so a duplicate is never copied.
  if (findIn(buckets_, code, [&](void *stored) { return equal(element, stored); }) >= 0) return 0;
  void *copy = copyObject(element);
  if (!copy) return 0;
  // The code was computed from the caller's element but is kept for the copy, so copyObject must
  // preserve whatever hash and equal depend on.
  store(buckets_, code, copy);
  return 1;
}

int QvHashTable::remove(void *element) {
  if (!element) return 0;
  unsigned code = hash(element);
  long index = findIn(buckets_, code, [&](void *stored) { return equal(element, stored); });
  if (index < 0) return 0;
  deleteObject(buckets_.elements[bucketOf(buckets_, code)][index]);
  // Works from the code computed earlier and does not look at the element, so remove may be given
  // the stored pointer itself.
  erase(buckets_, code, index);
  return 1;
}

void *QvHashTable::has(void *element) const {
  if (!element) return nullptr;
  unsigned code = hash(element);
  long index = findIn(buckets_, code, [&](void *stored) { return equal(element, stored); });
  return index < 0 ? nullptr : buckets_.elements[bucketOf(buckets_, code)][index];
}

// The buckets themselves remain, so the table can be filled again at once.
void QvHashTable::empty() {
  deleteAll(buckets_, [&](void *element) { deleteObject(element); });
}

int QvHashTable::getNumBuckets() const { return buckets_.count(); }
int QvHashTable::getNumElements() const { return numElements(buckets_); }
int QvHashTable::getNumUsedBuckets() const { return numUsed(buckets_); }
int QvHashTable::getNumUnusedBuckets() const { return buckets_.count() - numUsed(buckets_); }
double QvHashTable::getMeanUsedBucketLength() const { return meanUsed(buckets_); }
double QvHashTable::getVarianceUsedBucketLength() const { return varianceUsed(buckets_); }

// QvPHashTable

unsigned QvPHashTable::hash(const void *pointer) {
  // Truncating to 32 bits can give different pointers the same code, which is harmless because the
  // lookups compare whole pointers.
  uint32_t p = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
  // Folds the upper bits onto bits 2 to 13 and drops the lowest two, so codes run from 0 to 4095
  // and buckets beyond 4096 would stay empty. For 0x12345678 the upper part gives 0x2304, the
  // lower part 0x1678, their exclusive or 0x357C, and the code 0xD5F, or 3423: bucket 20 of 83.
  return ((((p >> 10) & 0x3F0000u) ^ (p & 0x3FFC000u)) >> 12 ^ (p & 0x3FFCu)) >> 2;
}

QvPHashTable::QvPHashTable(int buckets) { makeBuckets(buckets_, buckets); }

QvPHashTable::QvPHashTable(const QvPHashTable &source) {
  makeBuckets(buckets_, source.buckets_.count());
  copyBuckets(buckets_, source.buckets_, same);
}

QvPHashTable &QvPHashTable::operator=(const QvPHashTable &source) {
  if (&source == this) return *this;
  // No emptying is needed first, since this table does not own what its pointers refer to.
  makeBuckets(buckets_, source.buckets_.count());
  copyBuckets(buckets_, source.buckets_, same);
  return *this;
}

QvPHashTable::~QvPHashTable() = default;

void QvPHashTable::copyObjects(const QvPHashTable &source) {
  // copyBuckets clears the destination before reading, so copying a table onto itself would lose
  // everything. The bucket count here is kept, and elements are spread anew if the counts differ.
  if (&source != this) copyBuckets(buckets_, source.buckets_, same);
}

int QvPHashTable::insert(void *element) { return insertPointer(buckets_, element); }
int QvPHashTable::remove(void *element) { return removePointer(buckets_, element); }
void *QvPHashTable::has(void *element) const { return findPointer(buckets_, element); }
void QvPHashTable::empty() { clearBuckets(buckets_); }
int QvPHashTable::getNumBuckets() const { return buckets_.count(); }
int QvPHashTable::getNumElements() const { return numElements(buckets_); }
int QvPHashTable::getNumUsedBuckets() const { return numUsed(buckets_); }
int QvPHashTable::getNumUnusedBuckets() const { return buckets_.count() - numUsed(buckets_); }
double QvPHashTable::getMeanUsedBucketLength() const { return meanUsed(buckets_); }
double QvPHashTable::getVarianceUsedBucketLength() const { return varianceUsed(buckets_); }

// QvCPHashTable

QvCPHashTable::QvCPHashTable(int buckets) { makeBuckets(buckets_, buckets); }

QvCPHashTable::QvCPHashTable(const QvCPHashTable &source) {
  makeBuckets(buckets_, source.buckets_.count());
  copyBuckets(buckets_, source.buckets_, same);
}

QvCPHashTable &QvCPHashTable::operator=(const QvCPHashTable &source) {
  if (&source == this) return *this;
  makeBuckets(buckets_, source.buckets_.count());
  copyBuckets(buckets_, source.buckets_, same);
  return *this;
}

QvCPHashTable::~QvCPHashTable() = default;

void QvCPHashTable::copyObjects(const QvCPHashTable &source) {
  if (&source != this) copyBuckets(buckets_, source.buckets_, same);
}

int QvCPHashTable::insert(const void *element) {
  // The cast only fits the shared untyped storage; has returns the pointer as const again.
  return insertPointer(buckets_, const_cast<void *>(element));
}
int QvCPHashTable::remove(const void *element) { return removePointer(buckets_, element); }
const void *QvCPHashTable::has(const void *element) const { return findPointer(buckets_, element); }
void QvCPHashTable::empty() { clearBuckets(buckets_); }
int QvCPHashTable::getNumBuckets() const { return buckets_.count(); }
int QvCPHashTable::getNumElements() const { return numElements(buckets_); }
int QvCPHashTable::getNumUsedBuckets() const { return numUsed(buckets_); }
int QvCPHashTable::getNumUnusedBuckets() const { return buckets_.count() - numUsed(buckets_); }
double QvCPHashTable::getMeanUsedBucketLength() const { return meanUsed(buckets_); }
double QvCPHashTable::getVarianceUsedBucketLength() const { return varianceUsed(buckets_); }
