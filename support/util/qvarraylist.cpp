// Growable arrays: the storage rules shared by the three list classes.
#include "qvarraylist.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The three classes share their fields' meaning; these work on them.
struct Store {
  // References to the list's own fields, so a temporary Store changes the list directly and
  // nothing has to be copied back.
  int &length;
  int &capacity;
  void **&array;

  bool valid(int i) const { return i >= 0 && i < length; }

  // Room for `count` slots at `at`: the capacity doubles (from 1) until the
  // new length fits, into a new array with the gap left open.
  void openGap(int at, int count) {
    // With length 4 and capacity 4, inserting 5 slots needs 9, so the capacity goes 4, 8, 16.
    int newLength = length + count;
    if (newLength > capacity) {
      int newCapacity = capacity > 0 ? capacity : 1;
      while (newCapacity < newLength) newCapacity *= 2;
      // The trailing parentheses zero the new slots, so those past the length start out null.
      void **grown = new void *[newCapacity]();
      if (array) {
        // The two parts are copied to either side of the gap, so a move to a larger array needs no
        // second shift.
        std::copy(array, array + at, grown);
        std::copy(array + at, array + length, grown + at + count);
      }
      delete[] array;
      array = grown;
      capacity = newCapacity;
    } else {
      // The ranges overlap and the elements move up, so the last must be copied first. The gap
      // keeps its old pointers until the caller overwrites them.
      std::copy_backward(array + at, array + length, array + newLength);
    }
    length = newLength;
  }

  // Takes `count` slots out at `at`; below a quarter full the capacity
  // halves until the length is a quarter of it again, or it is 1.
  void closeGap(int at, int count) {
    // The elements move down over the removed slots, so an overlapping forward copy is correct
    // here. The removed pointers are simply overwritten; an owning list must have deleted them
    // already.
    std::copy(array + at + count, array + length, array + at);
    length -= count;
    // At capacity 16 a length of 4 changes nothing, while 3 halves it to 8, where 3 * 4 is enough.
    // Removing the last element leaves capacity 1, not 0; only release gives the array up
    // entirely.
    if (length * 4 >= capacity || capacity <= 1) return;
    int newCapacity = capacity;
    while (length * 4 < newCapacity && newCapacity > 1) newCapacity /= 2;
    void **shrunk = new void *[newCapacity]();
    std::copy(array, array + length, shrunk);
    delete[] array;
    array = shrunk;
    capacity = newCapacity;
  }

  void release() {
    delete[] array;
    array = nullptr;
    length = capacity = 0;
  }

  // Storage for `sourceCapacity` slots holding copies of the source's slots.
  void copyFrom(int sourceLength, int sourceCapacity, void *const *source) {
    // The old array goes before the source is read, so the source must not be this same list; the
    // assignment operators check for that. Elements are not deleted here either.
    release();
    if (sourceCapacity > 0) array = new void *[sourceCapacity]();
    std::copy(source, source + sourceLength, array);
    length = sourceLength;
    capacity = sourceCapacity;
  }

  // n clamped to what lies from i on; false when nothing is to be removed.
  bool clampRemoval(int i, int &n) const {
    if (i < 0 || i >= length || n <= 0) return false;
    // n is the caller's variable: with length 5, i 3 and n 10 it becomes 2, and the caller then
    // deletes and closes up just those.
    n = std::min(n, length - i);
    return true;
  }
};

// Shared by all QvPArrayList objects: the non-const get must return a reference even when the
// index names no slot.
void *scratchSlot = nullptr;

}  // namespace

// QvArrayList

QvArrayList::QvArrayList() : length_(0), capacity_(0), array_(nullptr) {}

// dup calls copyObject on the source because the derived part of this object does not exist yet
// during base construction.
QvArrayList::QvArrayList(const QvArrayList &source) : length_(0), capacity_(0), array_(nullptr) {
  dup(source);
}

QvArrayList &QvArrayList::operator=(const QvArrayList &source) {
  if (&source == this) return *this;
  // The old elements must go through deleteObject first, since dup frees the array without looking
  // at them. This is also why self-assignment has to return early.
  empty();
  dup(source);
  return *this;
}

// The derived part is already gone here, so deleteObject can no longer be reached; that is why the
// derived destructor has to empty the list.
QvArrayList::~QvArrayList() { delete[] array_; }

void QvArrayList::dup(const QvArrayList &source) {
  Store store{length_, capacity_, array_};
  // A length of 0 asks for the storage alone; the slots are then filled with copies rather than
  // the source's own pointers.
  store.copyFrom(0, source.capacity_, source.array_);
  for (int i = 0; i < source.length_; ++i) array_[i] = source.copyObject(source.array_[i]);
  length_ = source.length_;
}

void *QvArrayList::get(int i) const { return i >= 0 && i < length_ ? array_[i] : nullptr; }

void QvArrayList::set(int i, void *element) {
  if (i < 0 || i >= length_) return;
  // The old element is deleted before the new one is copied, so the new one must not depend on it.
  deleteObject(array_[i]);
  array_[i] = copyObject(element);
}

void QvArrayList::insert(int i, void *element) {
  if (i < 0 || i > length_) return;
  Store{length_, capacity_, array_}.openGap(i, 1);
  // The length has already grown, so whatever copyObject returns is stored, null included.
  array_[i] = copyObject(element);
}

void QvArrayList::insert(int i, const QvArrayList &list) {
  if (i < 0 || i > length_ || list.length_ == 0) return;
  std::vector<void *> elements(list.array_, list.array_ + list.length_);  // list may be this one
  Store{length_, capacity_, array_}.openGap(i, static_cast<int>(elements.size()));
  // Here this list's copyObject makes the copies, whereas dup uses the source's.
  for (std::size_t k = 0; k < elements.size(); ++k) array_[i + k] = copyObject(elements[k]);
}

void QvArrayList::append(void *element) { insert(length_, element); }

void QvArrayList::append(const QvArrayList &list) { insert(length_, list); }

void QvArrayList::remove(int i, int n) {
  Store store{length_, capacity_, array_};
  if (!store.clampRemoval(i, n)) return;
  // Deleting comes before closeGap, which overwrites these slots.
  for (int k = i; k < i + n; ++k) deleteObject(array_[k]);
  store.closeGap(i, n);
}

void QvArrayList::empty() {
  for (int k = 0; k < length_; ++k) deleteObject(array_[k]);
  Store{length_, capacity_, array_}.release();
}

void QvArrayList::swap(int i, int j) {
  if (i >= 0 && i < length_ && j >= 0 && j < length_) std::swap(array_[i], array_[j]);
}

// QvPArrayList

QvPArrayList::QvPArrayList() : length_(0), capacity_(0), array_(nullptr) {}

QvPArrayList::QvPArrayList(const QvPArrayList &source) : length_(0), capacity_(0), array_(nullptr) {
  Store{length_, capacity_, array_}.copyFrom(source.length_, source.capacity_, source.array_);
}

QvPArrayList &QvPArrayList::operator=(const QvPArrayList &source) {
  if (&source != this)
    Store{length_, capacity_, array_}.copyFrom(source.length_, source.capacity_, source.array_);
  return *this;
}

QvPArrayList::~QvPArrayList() { delete[] array_; }

void *&QvPArrayList::get(int i) {
  if (i >= 0 && i < length_) return array_[i];
  // Cleared on each bad index, so a value written through an earlier reference is not read back as
  // an element.
  scratchSlot = nullptr;
  return scratchSlot;
}

void *QvPArrayList::get(int i) const { return i >= 0 && i < length_ ? array_[i] : nullptr; }

void QvPArrayList::set(int i, void *element) {
  if (i >= 0 && i < length_) array_[i] = element;
}

void QvPArrayList::insert(int i, void *element) {
  if (i < 0 || i > length_) return;
  Store{length_, capacity_, array_}.openGap(i, 1);
  array_[i] = element;
}

void QvPArrayList::insert(int i, const QvPArrayList &list) {
  if (i < 0 || i > length_ || list.length_ == 0) return;
  // The pointers are copied out first because list may be this one, and openGap may then move or
  // free the array being read.
  std::vector<void *> elements(list.array_, list.array_ + list.length_);
  Store{length_, capacity_, array_}.openGap(i, static_cast<int>(elements.size()));
  std::copy(elements.begin(), elements.end(), array_ + i);
}

void QvPArrayList::append(void *element) { insert(length_, element); }

void QvPArrayList::append(const QvPArrayList &list) { insert(length_, list); }

void QvPArrayList::remove(int i, int n) {
  Store store{length_, capacity_, array_};
  // clampRemoval has to run first, as it cuts n down to what closeGap may take out.
  if (store.clampRemoval(i, n)) store.closeGap(i, n);
}

void QvPArrayList::empty() { Store{length_, capacity_, array_}.release(); }

void QvPArrayList::swap(int i, int j) {
  if (i >= 0 && i < length_ && j >= 0 && j < length_) std::swap(array_[i], array_[j]);
}

// QvCPArrayList: const pointers kept in the same untyped slots.

QvCPArrayList::QvCPArrayList() : length_(0), capacity_(0), array_(nullptr) {}

QvCPArrayList::QvCPArrayList(const QvCPArrayList &source)
    : length_(0), capacity_(0), array_(nullptr) {
  Store{length_, capacity_, array_}.copyFrom(source.length_, source.capacity_, source.array_);
}

QvCPArrayList &QvCPArrayList::operator=(const QvCPArrayList &source) {
  if (&source != this)
    Store{length_, capacity_, array_}.copyFrom(source.length_, source.capacity_, source.array_);
  return *this;
}

QvCPArrayList::~QvCPArrayList() { delete[] array_; }

const void *QvCPArrayList::get(int i) const { return i >= 0 && i < length_ ? array_[i] : nullptr; }

void QvCPArrayList::set(int i, const void *element) {
  // The const is cast away only to fit the untyped slot; get hands the pointer out as const again.
  if (i >= 0 && i < length_) array_[i] = const_cast<void *>(element);
}

void QvCPArrayList::insert(int i, const void *element) {
  if (i < 0 || i > length_) return;
  Store{length_, capacity_, array_}.openGap(i, 1);
  array_[i] = const_cast<void *>(element);
}

void QvCPArrayList::insert(int i, const QvCPArrayList &list) {
  if (i < 0 || i > length_ || list.length_ == 0) return;
  std::vector<void *> elements(list.array_, list.array_ + list.length_);
  Store{length_, capacity_, array_}.openGap(i, static_cast<int>(elements.size()));
  std::copy(elements.begin(), elements.end(), array_ + i);
}

void QvCPArrayList::append(const void *element) { insert(length_, element); }

void QvCPArrayList::append(const QvCPArrayList &list) { insert(length_, list); }

void QvCPArrayList::remove(int i, int n) {
  Store store{length_, capacity_, array_};
  if (store.clampRemoval(i, n)) store.closeGap(i, n);
}

// Only the array is freed; the objects pointed to stay with the caller.
void QvCPArrayList::empty() { Store{length_, capacity_, array_}.release(); }

void QvCPArrayList::swap(int i, int j) {
  if (i >= 0 && i < length_ && j >= 0 && j < length_) std::swap(array_[i], array_[j]);
}
