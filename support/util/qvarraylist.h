// Growable arrays of untyped element pointers. QvArrayList is abstract: a
// derived class says how an element is copied in (copyObject) and deleted
// (deleteObject), and empties the list in its own destructor. QvPArrayList
// and QvCPArrayList store the caller's pointers themselves and never copy
// or delete what they point to. The capacity doubles when an insertion
// needs room and halves when a removal leaves the list below a quarter full.
// Indices outside 0..length-1 read as null and are not written.
#pragma once

#include "qvapi.h"

class QV_API QvArrayList {
 public:
  QvArrayList();
  QvArrayList(const QvArrayList &source);  // copies made by the source's copyObject
  QvArrayList &operator=(const QvArrayList &source);
  virtual ~QvArrayList();  // frees the array only

  int length() const { return length_; }
  int capacity() const { return capacity_; }
  void *get(int i) const;
  // Replaces element i: deleteObject on the old, copyObject of the new.
  void set(int i, void *element);
  // Stores copies at i (0 to length), moving later elements up.
  void insert(int i, void *element);
  void insert(int i, const QvArrayList &list);
  void append(void *element);
  void append(const QvArrayList &list);
  // Deletes n elements from i on and moves the rest down.
  void remove(int i, int n);
  // Deletes every element and frees the array.
  void empty();
  // Exchanges two slots (no copying).
  void swap(int i, int j);

 protected:
  virtual void *copyObject(void *element) const = 0;  // the pointer to store
  virtual void deleteObject(void *stored) const = 0;
  // Becomes a copy of the source (length, capacity, copied elements).
  void dup(const QvArrayList &source);

 private:
  int length_;
  int capacity_;
  void **array_;
};

// Pointers stored as they are; get gives the slot itself.
class QV_API QvPArrayList {
 public:
  QvPArrayList();
  QvPArrayList(const QvPArrayList &source);
  QvPArrayList &operator=(const QvPArrayList &source);
  virtual ~QvPArrayList();

  int length() const { return length_; }
  int capacity() const { return capacity_; }
  // The slot of element i (a scratch slot holding null for a bad index).
  void *&get(int i);
  void *get(int i) const;
  void set(int i, void *element);
  void insert(int i, void *element);
  void insert(int i, const QvPArrayList &list);
  void append(void *element);
  void append(const QvPArrayList &list);
  void remove(int i, int n);
  void empty();
  void swap(int i, int j);

 private:
  int length_;
  int capacity_;
  void **array_;
};

// Const pointers stored as they are.
class QV_API QvCPArrayList {
 public:
  QvCPArrayList();
  QvCPArrayList(const QvCPArrayList &source);
  QvCPArrayList &operator=(const QvCPArrayList &source);
  virtual ~QvCPArrayList();

  int length() const { return length_; }
  int capacity() const { return capacity_; }
  const void *get(int i) const;
  void set(int i, const void *element);
  void insert(int i, const void *element);
  void insert(int i, const QvCPArrayList &list);
  void append(const void *element);
  void append(const QvCPArrayList &list);
  void remove(int i, int n);
  void empty();
  void swap(int i, int j);

 private:
  int length_;
  int capacity_;
  void **array_;
};

namespace qvdetail {
// A position in an array list: an index from 0 (or from the end).
template <typename List, typename Elem>
class ArrayCursor {
 public:
  explicit ArrayCursor(List &list) : list_(&list), index_(0) {}
  // To the first element, or the last when fromEnd is non-zero.
  void reset(int fromEnd = 0) { index_ = fromEnd ? list_->length() - 1 : 0; }
  int isValid() const { return index_ >= 0 && index_ < list_->length(); }
  Elem getElem() const { return list_->get(index_); }
  // The element at the position; then one step on (or back).
  Elem postInc() { return list_->get(index_++); }
  Elem postDec() { return list_->get(index_--); }
  int getIndex() const { return index_; }
  List &getList() const { return *list_; }
  void assign(const ArrayCursor &other) { *this = other; }

 protected:
  List *list_;
  int index_;
};
}  // namespace qvdetail

using QvArrayListIterator = qvdetail::ArrayCursor<QvArrayList, void *>;
using QvArrayListConstIterator = qvdetail::ArrayCursor<const QvArrayList, void *>;
using QvPArrayListIterator = qvdetail::ArrayCursor<QvPArrayList, void *&>;
using QvPArrayListConstIterator = qvdetail::ArrayCursor<const QvPArrayList, void *>;
using QvCPArrayListIterator = qvdetail::ArrayCursor<QvCPArrayList, const void *>;
using QvCPArrayListConstIterator = qvdetail::ArrayCursor<const QvCPArrayList, const void *>;
