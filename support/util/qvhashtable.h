// Chained hash sets of untyped element pointers. QvHashTable is abstract:
// a derived class hashes and compares elements and copies them in and
// deletes them (and empties the table in its own destructor).
// QvPHashTable and QvCPHashTable store the caller's pointers themselves,
// compare them by identity and never copy or delete what they point to.
// The bucket count is fixed when the table is made (83 when not given or
// not positive); an element's bucket is its hash code modulo that count,
// and each bucket keeps its elements in insertion order.
#pragma once

#include <vector>

#include "qvapi.h"

namespace qvdetail {
// Per bucket, the stored elements and, in parallel, their hash codes.
struct HashBuckets {
  std::vector<std::vector<void *>> elements;
  std::vector<std::vector<unsigned>> codes;
  int count() const { return static_cast<int>(elements.size()); }
  int bucketLength(int b) const { return static_cast<int>(elements[b].size()); }
};
template <typename Table, typename Elem>
class HashCursor;
}  // namespace qvdetail

class QV_API QvHashTable {
 public:
  explicit QvHashTable(int buckets = 83);
  QvHashTable(const QvHashTable &source);  // copies made by the source's copyObject
  // Empties this table and copies the source, taking its bucket count.
  QvHashTable &operator=(const QvHashTable &source);
  virtual ~QvHashTable();  // frees the buckets only

  // 1 when stored; 0 for null, an equal element already stored, or a
  // copyObject that refused.
  int insert(void *element);
  // 1 when an equal element was found, deleted and taken out, else 0.
  int remove(void *element);
  // The stored element equal to this one, or null.
  void *has(void *element) const;
  // Deletes every element; the bucket count stays.
  void empty();
  // Empties this table and copies the source, keeping this bucket count.
  void copyObjects(const QvHashTable &source);

  int getNumBuckets() const;
  int getNumElements() const;
  int getNumUsedBuckets() const;
  int getNumUnusedBuckets() const;
  double getMeanUsedBucketLength() const;      // 0.0 when no bucket is used
  double getVarianceUsedBucketLength() const;  // about that mean; 0.0 when none

 protected:
  virtual unsigned hash(void *element) const = 0;
  virtual bool equal(void *element, void *stored) const = 0;
  virtual void *copyObject(void *element) const = 0;  // the pointer to store, or null to refuse
  virtual void deleteObject(void *stored) const = 0;

 private:
  void copyFrom(const QvHashTable &source);
  template <typename Table, typename Elem>
  friend class qvdetail::HashCursor;
  qvdetail::HashBuckets buckets_;
};

class QV_API QvPHashTable {
 public:
  explicit QvPHashTable(int buckets = 83);
  QvPHashTable(const QvPHashTable &source);
  QvPHashTable &operator=(const QvPHashTable &source);
  virtual ~QvPHashTable();

  int insert(void *element);
  int remove(void *element);
  void *has(void *element) const;
  void empty();
  void copyObjects(const QvPHashTable &source);

  int getNumBuckets() const;
  int getNumElements() const;
  int getNumUsedBuckets() const;
  int getNumUnusedBuckets() const;
  double getMeanUsedBucketLength() const;
  double getVarianceUsedBucketLength() const;

  // The hash code of a pointer (from its low 32 bits).
  static unsigned hash(const void *pointer);

 private:
  template <typename Table, typename Elem>
  friend class qvdetail::HashCursor;
  qvdetail::HashBuckets buckets_;
};

class QV_API QvCPHashTable {
 public:
  explicit QvCPHashTable(int buckets = 83);
  QvCPHashTable(const QvCPHashTable &source);
  QvCPHashTable &operator=(const QvCPHashTable &source);
  virtual ~QvCPHashTable();

  int insert(const void *element);
  int remove(const void *element);
  const void *has(const void *element) const;
  void empty();
  void copyObjects(const QvCPHashTable &source);

  int getNumBuckets() const;
  int getNumElements() const;
  int getNumUsedBuckets() const;
  int getNumUnusedBuckets() const;
  double getMeanUsedBucketLength() const;
  double getVarianceUsedBucketLength() const;

 private:
  template <typename Table, typename Elem>
  friend class qvdetail::HashCursor;
  qvdetail::HashBuckets buckets_;
};

namespace qvdetail {
// A position in a hash table: a bucket and an index in it. The position is
// valid while the bucket lies inside the table; moving skips empty buckets.
template <typename Table, typename Elem>
class HashCursor {
 public:
  explicit HashCursor(Table &table) : table_(&table), bucket_(0), index_(0) { reset(0); }
  // To the first element, or the last when fromEnd is non-zero.
  void reset(int fromEnd = 0) {
    const HashBuckets &b = table_->buckets_;
    if (!fromEnd) {
      bucket_ = nextUsed(0);
      index_ = 0;
    } else {
      bucket_ = previousUsed(b.count() - 1);
      index_ = bucket_ >= 0 ? b.bucketLength(bucket_) - 1 : 0;
    }
  }
  int isValid() const { return bucket_ >= 0 && bucket_ < table_->buckets_.count(); }
  Elem getElem() const {
    return isValid() ? static_cast<Elem>(table_->buckets_.elements[bucket_][index_]) : nullptr;
  }
  // The element at the position; then one element on (or back).
  Elem postInc() {
    Elem element = getElem();
    if (isValid() && ++index_ >= table_->buckets_.bucketLength(bucket_)) {
      bucket_ = nextUsed(bucket_ + 1);
      index_ = 0;
    }
    return element;
  }
  Elem postDec() {
    Elem element = getElem();
    if (isValid() && --index_ < 0) {
      bucket_ = previousUsed(bucket_ - 1);
      index_ = bucket_ >= 0 ? table_->buckets_.bucketLength(bucket_) - 1 : 0;
    }
    return element;
  }
  Table &getTable() const { return *table_; }
  int getBucket() const { return bucket_; }
  int getIndex() const { return index_; }
  void assign(const HashCursor &other) { *this = other; }

 private:
  int nextUsed(int from) const {
    const HashBuckets &b = table_->buckets_;
    while (from < b.count() && b.bucketLength(from) == 0) ++from;
    return from;
  }
  int previousUsed(int from) const {
    const HashBuckets &b = table_->buckets_;
    while (from >= 0 && b.bucketLength(from) == 0) --from;
    return from;
  }
  Table *table_;
  int bucket_;
  int index_;
};
}  // namespace qvdetail

using QvHashTableIterator = qvdetail::HashCursor<QvHashTable, void *>;
using QvHashTableConstIterator = qvdetail::HashCursor<const QvHashTable, void *>;
using QvPHashTableConstIterator = qvdetail::HashCursor<const QvPHashTable, void *>;
using QvCPHashTableConstIterator = qvdetail::HashCursor<const QvCPHashTable, const void *>;
