/*
 * Matches the interface version an object offers with the one a caller wants, through a fixed
 * table of adapters. ownGetInterface answers for the library's own objects; obtainInterface
 * questions a given object and wraps the answer when its version differs.
 */
#include "rdobject.h"

namespace rd {

QvReaderObject *createLightOver100(QvReaderObject *wrapped);
QvReaderObject *createLight100Over110(QvReaderObject *wrapped);
QvReaderObject *createMaterialOver100(QvReaderObject *wrapped);
QvReaderObject *createMaterial100Over110(QvReaderObject *wrapped);
QvReaderObject *createSurfaceOver100(QvReaderObject *wrapped);
QvReaderObject *createSurface100Over110(QvReaderObject *wrapped);

namespace {

// The other kinds, the importer among them, have no adapters.
const QvReaderAdapterEntry kAdapters[] = {
    {kLight, 110, 100, createLightOver100},
    {kLight, 100, 110, createLight100Over110},
    {kMaterial, 110, 100, createMaterialOver100},
    {kMaterial, 100, 110, createMaterial100Over110},
    {kSurface, 110, 100, createSurfaceOver100},
    {kSurface, 100, 110, createSurface100Over110},
};

}  // namespace

const QvReaderAdapterEntry *findAdapter(Kind kind, int source, int target) {
  for (const QvReaderAdapterEntry &entry : kAdapters) {
    if (entry.kind == kind && entry.source == source && entry.target == target) return &entry;
  }
  return nullptr;
}

int ownGetInterface(QvReaderObject *self, int version, Kind kind, QvReaderObject **out, int wanted) {
  // An object of a lower version is handed out as it is, with its own version as the result, so
  // the caller still has to adapt it: a version 100 light asked for 110 returns 100, and
  // obtainInterface then wraps it with createLightOver100.
  if (wanted >= version) {
    self->AddRef();
    *out = self;
    return version;
  }
  const QvReaderAdapterEntry *adapter = findAdapter(kind, version, wanted);
  *out = adapter ? adapter->create(self) : nullptr;
  return *out ? wanted : 0;
}

QvReaderObject *obtainInterface(QvReaderObject *given, Kind kind, int wanted) {
  if (!given) return nullptr;
  QvReaderObject *got = nullptr;
  int version = given->GetInterface(&got, wanted);
  if (!got) return nullptr;
  if (version == 0) {
    got->Release();
    return nullptr;
  }
  // The returned number and the object's own Version must both agree. If only the number does, the
  // lookup runs from wanted to wanted, finds no entry and gives null.
  if (version == wanted && got->Version() == wanted) return got;
  const QvReaderAdapterEntry *adapter = findAdapter(kind, version, wanted);
  QvReaderObject *result = adapter ? adapter->create(got) : nullptr;
  // The adapter holds a reference of its own.
  got->Release();
  return result;
}

}  // namespace rd
