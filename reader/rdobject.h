// The library's own protocol objects: reference counting, versions, the
// adapter tables that let an object of one interface version serve where
// another is wanted, and a holder that releases a reference.
#pragma once

#include "qvreader.h"

namespace rd {

// Receiver kinds in the order of the importer's receiver slots, then the
// importer itself.
enum Kind { kSolution, kDefaults, kView, kTexture, kLayer, kLight, kMaterial, kSurface, kImporter };
constexpr int kReceiverKinds = 8;

// One adapter: around an object of version `source` it makes a new object
// (holding its own reference to it) of version `target`.
struct QvReaderAdapterEntry {
  Kind kind;
  int target;
  int source;
  QvReaderObject *(*create)(QvReaderObject *wrapped);
};

// The adapter of that kind from source to target; null when there is none.
const QvReaderAdapterEntry *findAdapter(Kind kind, int source, int target);

// GetInterface of the library's own objects: themselves for a version not
// below their own, else a new adapter to the wanted version when the kind
// has one.
int ownGetInterface(QvReaderObject *self, int version, Kind kind, QvReaderObject **out, int wanted);

template <class Interface>
class Object : public Interface {
 public:
  Object(Kind kind, int version) : kind_(kind), version_(version) {}
  int AddRef() override { return ++refs_; }
  int Release() override {
    int count = --refs_;
    if (count == 0) delete this;
    return count;
  }
  int Version() override { return version_; }
  int GetInterface(QvReaderObject **out, int wanted) override {
    return ownGetInterface(this, version_, kind_, out, wanted);
  }

 private:
  Kind kind_;
  int version_;
  int refs_ = 1;
};

// Holds one reference and releases it when it goes.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T *object) : object_(object) {}
  ~Ref() { reset(); }
  Ref(const Ref &) = delete;
  Ref &operator=(const Ref &) = delete;
  void reset(T *object = nullptr) {
    if (object_) object_->Release();
    object_ = object;
  }
  T *get() const { return object_; }
  T *operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T *object_ = nullptr;
};

// The object for `wanted` of `given` (a caller's object of that kind), with
// one reference the caller owns: the object itself when it implements that
// version, an adapter around it when one exists, else null.
QvReaderObject *obtainInterface(QvReaderObject *given, Kind kind, int wanted);

}  // namespace rd
