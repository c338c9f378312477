// A host application for the reader's tests: an importer and its eight
// receivers, which record every call as a line of text, keep what the
// surface receiver gets, and count their references.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qvreader.h"

namespace testhost {

struct Log {
  std::vector<std::string> events;
  void add(const std::string &event) { events.push_back(event); }
  // The events that begin with prefix, in order.
  std::vector<std::string> with(const std::string &prefix) const;
  bool has(const std::string &event) const;
  // The numbers of the first event that begins with prefix (empty when none).
  std::vector<float> numbers(const std::string &prefix) const;
};

// Reference counting of an object the test owns: Release never deletes.
template <class Interface>
class Counted : public Interface {
 public:
  explicit Counted(int version) : version_(version) {}
  int AddRef() override { return ++refs; }
  int Release() override { return --refs; }
  int Version() override { return version_; }
  int GetInterface(QvReaderObject **out, int wanted) override {
    // An older object answers for a newer version with itself.
    if (wanted >= version_) {
      AddRef();
      *out = this;
      return version_;
    }
    *out = nullptr;
    return 0;
  }
  int refs = 1;

 protected:
  int version_;
};

template <class Interface>
class Receiver : public Counted<Interface> {
 public:
  Receiver(Log &log, const char *name, int version) : Counted<Interface>(version), log(log), name(name) {}
  int IsWanted() override { return wanted; }
  void Begin() override { event("Begin"); }
  int Commit() override {
    event("Commit");
    return commitResult;
  }
  int wanted = 1;
  int commitResult = 1;

 protected:
  void event(const std::string &text) { log.add(name + "." + text); }
  Log &log;
  std::string name;
};

struct SurfaceCapture {
  std::string material, layer;
  float plane[4] = {};
  bool hasProjection = false;
  QvTextureProjection projection{};
  int flags = 0;
  std::vector<float> positions, colours, normals, texCoords;
  std::vector<int> elements;  // five words per record
};

struct Reports {
  std::vector<std::pair<int, std::string>> items;
};

class Host : public Counted<QvReaderHost> {
 public:
  // Versions of the light, material and surface receivers: 100 or 110.
  explicit Host(int lightVersion = 110, int materialVersion = 110, int surfaceVersion = 110);
  ~Host() override;

  int BeginImport() override;
  int EndImport() override;
  int Report(int code, const char *format, ...) override;
  int ReportV(int code, const char *format, va_list args) override;
  int Progress(float fraction) override;
  QvReaderObject *SolutionReceiver() override { return solution; }
  QvReaderObject *DefaultsReceiver() override { return defaults; }
  QvReaderObject *ViewReceiver() override { return view; }
  QvReaderObject *TextureReceiver() override { return texture; }
  QvReaderObject *LayerReceiver() override { return layer; }
  QvReaderObject *LightReceiver() override { return light; }
  QvReaderObject *MaterialReceiver() override { return material; }
  QvReaderObject *SurfaceReceiver() override { return surface; }

  // Sets every receiver's IsWanted answer.
  void wantAll(int wanted);
  // True when every object holds only the test's own reference again.
  bool referencesBalanced() const;

  Log log;
  Reports reports;
  std::vector<float> progress;
  int cancelAtProgress = -1;  // the progress call (0-based) that answers stop
  int endImportResult = 1;
  std::vector<SurfaceCapture> surfaces;

  // Receivers, as the interfaces they implement.
  Receiver<QvSolutionReceiver> *solution;
  Receiver<QvDefaultsReceiver> *defaults;
  Receiver<QvViewReceiver> *view;
  Receiver<QvTextureReceiver> *texture;
  Receiver<QvLayerReceiver> *layer;
  QvReaderReceiver *light;
  QvReaderReceiver *material;
  Receiver<QvSurfaceReceiver> *surface;

  int *lightWanted;
  int *materialWanted;

 private:
  std::vector<int *> wantedFlags_;
  std::vector<const int *> refCounts_;
  std::vector<std::function<void()>> deleters_;
};

}  // namespace testhost
