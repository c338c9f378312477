/*
 * Drives a pass over the solution file. QvReader forwards the importer's operations to the object
 * that attach obtained, so attach must succeed before they are used. mainPass checks the version
 * and runs the sections; prePass does the same through a second reader on a host of its own, then
 * copies what that reader gathered into the real one and rewinds the stream they share.
 */
#include "rdreader.h"

#include <cstdarg>
#include <new>

#include "rddefaulthost.h"
#include "rdmessages.h"

namespace rd {

namespace {

// The versions the sections are written for, by receiver kind.
const int kReceiverVersion[kReceiverKinds] = {100, 100, 100, 100, 100, 110, 110, 110};

QvReaderObject *hostReceiver(QvReaderHost *host, Kind kind) {
  switch (kind) {
    case kSolution: return host->SolutionReceiver();
    case kDefaults: return host->DefaultsReceiver();
    case kView: return host->ViewReceiver();
    case kTexture: return host->TextureReceiver();
    case kLayer: return host->LayerReceiver();
    case kLight: return host->LightReceiver();
    case kMaterial: return host->MaterialReceiver();
    case kSurface: return host->SurfaceReceiver();
    case kImporter: break;
  }
  return nullptr;
}

}  // namespace

// Releases the references that receiver() cached. The importer's own reference goes after them,
// because members are destroyed once this body has run.
QvReader::~QvReader() {
  static const Kind kReleaseOrder[] = {kSurface, kLight,    kLayer,    kMaterial,
                                       kTexture, kView,     kDefaults, kSolution};
  for (Kind kind : kReleaseOrder) {
    if (receivers_[kind]) receivers_[kind]->Release();
  }
}

bool QvReader::attach(QvReaderObject *host) {
  importer_.reset(static_cast<QvReaderHost *>(obtainInterface(host, kImporter, 100)));
  return bool(importer_);
}

int QvReader::Version() { return importer_->Version(); }

int QvReader::GetInterface(QvReaderObject **out, int wanted) {
  return importer_->GetInterface(out, wanted);
}

int QvReader::BeginImport() { return importer_->BeginImport(); }

int QvReader::EndImport() { return importer_->EndImport(); }

int QvReader::Report(int code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = importer_->ReportV(code, format, args);
  va_end(args);
  return result;
}

int QvReader::ReportV(int code, const char *format, va_list args) {
  return importer_->ReportV(code, format, args);
}

int QvReader::Progress(float fraction) { return importer_->Progress(fraction); }

QvReaderObject *QvReader::receiver(Kind kind) {
  // The importer is asked every time, even when the answer is cached.
  QvReaderObject *given = hostReceiver(importer_.get(), kind);
  // The flag is set whatever obtainInterface gives, so a receiver that could not be had stays null
  // and is not tried again. Only the obtained reference is kept for release; the pointer the
  // importer returned is not released here.
  if (!obtained_[kind]) {
    obtained_[kind] = true;
    receivers_[kind] = obtainInterface(given, kind, kReceiverVersion[kind]);
  }
  return receivers_[kind];
}

QvSolutionReceiver *QvReader::SolutionReceiver() {
  return static_cast<QvSolutionReceiver *>(receiver(kSolution));
}
QvDefaultsReceiver *QvReader::DefaultsReceiver() {
  return static_cast<QvDefaultsReceiver *>(receiver(kDefaults));
}
QvViewReceiver *QvReader::ViewReceiver() { return static_cast<QvViewReceiver *>(receiver(kView)); }
QvTextureReceiver *QvReader::TextureReceiver() {
  return static_cast<QvTextureReceiver *>(receiver(kTexture));
}
QvLayerReceiver *QvReader::LayerReceiver() { return static_cast<QvLayerReceiver *>(receiver(kLayer)); }
QvLightReceiver *QvReader::LightReceiver() { return static_cast<QvLightReceiver *>(receiver(kLight)); }
QvMaterialReceiver *QvReader::MaterialReceiver() {
  return static_cast<QvMaterialReceiver *>(receiver(kMaterial));
}
QvSurfaceReceiver *QvReader::SurfaceReceiver() {
  return static_cast<QvSurfaceReceiver *>(receiver(kSurface));
}

void QvReader::reportMessage(int code, int id, ...) {
  va_list args;
  va_start(args, id);
  const char *text = message(id);
  // An id without text still reports its code, with an empty format.
  ReportV(code, text ? text : "", args);
  va_end(args);
}

void QvReader::reportFileError(const Stream &stream, int id) {
  reportMessage(stream.hasError() ? 32 : -2, id);
}

// Returns 0 as soon as a section fails or memory runs out, and EndImport is then not called.
// Otherwise the result is whatever EndImport answers.
int QvReader::runSections(Stream &stream) {
  BeginImport();
  int cursor = 0;
  try {
    for (int i = 0; i < kSectionCount; i++) {
      // Asked again for every section, after the earlier ones have run.
      if (!kSections[i].IsWanted(*this)) continue;
      // Catches up from the first unread section to the wanted one, since each section starts
      // where the one before it ended. If only the view at index 3 is wanted besides the text
      // header, i = 0 reads section 0, i = 3 reads 1, 2 and 3, and the rest stay unread.
      for (; cursor <= i; cursor++) {
        if (!kSections[cursor].Read(*this, stream)) return 0;
      }
    }
  } catch (const std::bad_alloc &) {
    reportMessage(-8, kMsgOutOfMemory);
    return 0;
  }
  return EndImport();
}

int mainPass(QvReader &reader, Stream &stream) {
  if (reader.Version() != 100) {
    reader.reportMessage(-1, kMsgIncompatible);
    return 0;
  }
  // Success is the result: a report of it would be an empty one.
  return reader.runSections(stream);
}

// When neither the solution nor the defaults receiver wants data, the stream is not touched and
// the counts in the reader keep their values.
int prePass(QvReader &reader, Stream &stream) {
  if (reader.Version() != 100) {
    reader.reportMessage(-1, kMsgIncompatible);
    return 0;
  }
  int solutionWanted = wants(reader.SolutionReceiver());
  int defaultsWanted = wants(reader.DefaultsReceiver());
  if (solutionWanted || defaultsWanted) {
    // Declared before counter, so it is destroyed after it and can still be asked for its last
    // message below.
    Ref<QvReaderPrePassHost> host(new QvReaderPrePassHost(solutionWanted, defaultsWanted));
    QvReader counter(reader.path);
    int ok = counter.attach(host.get()) && mainPass(counter, stream);
    // The rewind is tried even after a failed pass; a stream that cannot return to its start makes
    // the pre-pass fail, as a later pass would begin in the wrong place.
    if (!stream.seek(0)) ok = 0;
    if (!ok) {
      // The text goes in as an argument, so a percent sign in it is not taken for a format.
      reader.Report(host->lastCode(), "%s", host->lastText());
      return 0;
    }
    reader.natural = counter.natural;
    reader.textureCount = counter.textureCount;
    reader.layerCount = counter.layerCount;
    reader.lightCount = counter.lightCount;
    reader.materialCount = counter.materialCount;
  }
  return 1;
}

}  // namespace rd
