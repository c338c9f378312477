// The library's own importer, which the pre-pass reads through, and the
// built-in receivers that want nothing (or what they are told) and drop
// every value.
#pragma once

#include "rdobject.h"

namespace rd {

// A receiver of that kind at the version the reader asks for, whose
// IsWanted answers `wanted` and whose setters do nothing.
QvReaderReceiver *newNullReceiver(Kind kind, int wanted);

class QvReaderDefaultHost : public Object<QvReaderHost> {
 public:
  QvReaderDefaultHost();
  ~QvReaderDefaultHost() override;

  int BeginImport() override;
  int EndImport() override { return 1; }
  int Report(int code, const char *format, ...) override;
  int ReportV(int code, const char *format, va_list args) override;
  int Progress(float) override { return 0; }
  QvReaderObject *SolutionReceiver() override { return receiver(kSolution); }
  QvReaderObject *DefaultsReceiver() override { return receiver(kDefaults); }
  QvReaderObject *ViewReceiver() override { return receiver(kView); }
  QvReaderObject *TextureReceiver() override { return receiver(kTexture); }
  QvReaderObject *LayerReceiver() override { return receiver(kLayer); }
  QvReaderObject *LightReceiver() override { return receiver(kLight); }
  QvReaderObject *MaterialReceiver() override { return receiver(kMaterial); }
  QvReaderObject *SurfaceReceiver() override { return receiver(kSurface); }

  // The code and text of the last report (0 and "" before any).
  int lastCode() const { return lastCode_; }
  const char *lastText() const { return lastText_; }

 protected:
  // Creator hook: a new receiver of that kind, or null for the built-in one.
  virtual QvReaderReceiver *CreateReceiver(Kind) { return nullptr; }

 private:
  QvReaderObject *receiver(Kind kind);

  QvReaderReceiver *receivers_[kReceiverKinds] = {};
  int lastCode_ = 0;
  char lastText_[512] = "";
};

// The pre-pass importer: its solution and defaults receivers want what the
// caller's did; nothing else is wanted.
class QvReaderPrePassHost : public QvReaderDefaultHost {
 public:
  QvReaderPrePassHost(int solutionWanted, int defaultsWanted)
      : solutionWanted_(solutionWanted), defaultsWanted_(defaultsWanted) {}

 protected:
  QvReaderReceiver *CreateReceiver(Kind kind) override;

 private:
  int solutionWanted_;
  int defaultsWanted_;
};

}  // namespace rd
