// The reader object: one per pass over the solution file. It implements the
// reader interface that every section reader talks through, caches the
// receivers it obtained, and keeps what one section leaves for a later one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rdmesh.h"
#include "rdobject.h"
#include "rdstream.h"

namespace rd {

// The reader interface: the importer's operations as the sections use them,
// and the receivers at the versions the sections are written for.
class QvReaderInterface {
 public:
  virtual int Version() = 0;
  virtual int GetInterface(QvReaderObject **out, int wanted) = 0;
  virtual int BeginImport() = 0;
  virtual int EndImport() = 0;
  virtual int Report(int code, const char *format, ...) = 0;
  virtual int ReportV(int code, const char *format, va_list args) = 0;
  virtual int Progress(float fraction) = 0;
  virtual QvSolutionReceiver *SolutionReceiver() = 0;  // version 100
  virtual QvDefaultsReceiver *DefaultsReceiver() = 0;  // 100
  virtual QvViewReceiver *ViewReceiver() = 0;          // 100
  virtual QvTextureReceiver *TextureReceiver() = 0;    // 100
  virtual QvLayerReceiver *LayerReceiver() = 0;        // 100
  virtual QvLightReceiver *LightReceiver() = 0;        // 110
  virtual QvMaterialReceiver *MaterialReceiver() = 0;  // 110
  virtual QvSurfaceReceiver *SurfaceReceiver() = 0;    // 110

 protected:
  ~QvReaderInterface() = default;
};

// A list whose room is fixed by the count its table announced.
template <class T>
struct BoundedList {
  std::vector<T> items;
  size_t capacity = 0;

  void reset(size_t room) {
    items.clear();
    items.reserve(room);
    capacity = room;
  }
  bool add(T item) {
    if (items.size() >= capacity) return false;
    items.push_back(std::move(item));
    return true;
  }
  // The entry at a file index, or null outside the list.
  const T *at(int64_t index) const {
    return index >= 0 && uint64_t(index) < items.size() ? &items[size_t(index)] : nullptr;
  }
};

struct MaterialEntry {
  std::string name;
  unsigned flags = 0;
  float tileWidth = 1.0f;
  float tileHeight = 1.0f;
};

// Sun and sky as the natural-light section leaves them for the defaults and
// lights sections.
struct NaturalLightState {
  int on = 0;
  int exterior = 0;
  float sunColour[3] = {};
  float skyColour[3] = {};
  float directIlluminance = 0;
  float negatedSunDirection[3] = {};
  int sunFlags = 0;
  int skyFlags = 0;
};

class QvReader;

// A section handler: Read parses the section (nonzero = success); IsWanted
// is nonzero when a receiver wants what it delivers.
struct QvReaderSection {
  const char *name;
  int (*Read)(QvReader &reader, Stream &stream);
  int (*IsWanted)(QvReader &reader);
};

// The sections in file order.
extern const QvReaderSection kSections[];
extern const int kSectionCount;

class QvReader final : public QvReaderInterface {
 public:
  explicit QvReader(const char *path) : path(path) {}
  ~QvReader();
  QvReader(const QvReader &) = delete;
  QvReader &operator=(const QvReader &) = delete;

  // Obtains the importer interface of version 100; false when the object
  // gives none.
  bool attach(QvReaderObject *host);

  int Version() override;
  int GetInterface(QvReaderObject **out, int wanted) override;
  int BeginImport() override;
  int EndImport() override;
  int Report(int code, const char *format, ...) override;
  int ReportV(int code, const char *format, va_list args) override;
  int Progress(float fraction) override;
  QvSolutionReceiver *SolutionReceiver() override;
  QvDefaultsReceiver *DefaultsReceiver() override;
  QvViewReceiver *ViewReceiver() override;
  QvTextureReceiver *TextureReceiver() override;
  QvLayerReceiver *LayerReceiver() override;
  QvLightReceiver *LightReceiver() override;
  QvMaterialReceiver *MaterialReceiver() override;
  QvSurfaceReceiver *SurfaceReceiver() override;

  // Reports message `id` of the string table with its arguments.
  void reportMessage(int code, int id, ...);
  // A failed read: code 32 after a stream error, else -2 (end of file).
  void reportFileError(const Stream &stream, int id);

  // Runs the sections in order up to the last wanted one, between
  // BeginImport and EndImport; 1 on success.
  int runSections(Stream &stream);

  const char *path;  // as given, may be null
  int version = 0;   // of the file, from the binary header
  uint32_t surfaceCount = 0;
  uint64_t vertexTotal = 0;

  BoundedList<std::string> textureNames;  // sorted by name after the table
  BoundedList<MaterialEntry> materials;   // sorted by name after the table
  BoundedList<std::string> layerNames;    // sorted by name after the table
  NaturalLightState natural;
  int textureCount = 0;
  int layerCount = 0;
  int lightCount = 0;
  int materialCount = 0;
  std::optional<std::string> texturePath;
  std::optional<std::string> distributionPath;

  MeshScratch mesh;  // surface arrays, kept and grown across surfaces

 private:
  QvReaderObject *receiver(Kind kind);

  Ref<QvReaderHost> importer_;
  QvReaderObject *receivers_[kReceiverKinds] = {};
  bool obtained_[kReceiverKinds] = {};
};

// True when the receiver exists and wants data.
template <class R>
bool wants(R *receiver) {
  return receiver && receiver->IsWanted();
}

// The two passes of rdReadSolution over an open stream; 1 on success.
int prePass(QvReader &reader, Stream &stream);
int mainPass(QvReader &reader, Stream &stream);

}  // namespace rd
