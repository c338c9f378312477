// The library's two entry points.
#include <cerrno>
#include <cstdio>
#include <new>

#include "rdmessages.h"
#include "rdreader.h"
#include "zrrd.h"

namespace {

// Must agree with the constant of the same name in rdheader.cpp, which decides what is really
// accepted.
constexpr int kNewestVersion = 11;

// The open failure goes straight to the importer: no reader exists yet.
void reportOpenFailure(QvReaderObject *host, int error) {
  // The importer is used only if it answers with exactly version 100, but is released whenever one
  // was handed out.
  QvReaderObject *importer = nullptr;
  int version = host->GetInterface(&importer, 100);
  if (!importer) return;
  if (version == 100) static_cast<QvReaderHost *>(importer)->Report(error, rd::message(rd::kMsgCannotOpen));
  importer->Release();
}

int readSolution(const char *path, QvReaderObject *host) {
  FILE *file = path ? fopen(path, "rb") : stdin;
  if (!file) {
    reportOpenFailure(host, errno);
    return 0;
  }
  rd::Stream stream(file, file != stdin);
  if (!stream.ok()) {
    // errno may still be 0 here, and an error code of 0 would not read as a failure.
    reportOpenFailure(host, errno ? errno : EIO);
    return 0;
  }
  rd::QvReader reader(path);
  if (!reader.attach(host)) return 0;
  // The main pass runs only after the pre-pass has succeeded on the same stream.
  return rd::prePass(reader, stream) && rd::mainPass(reader, stream) ? 1 : 0;
}

}  // namespace

int rdReadSolution(const char *path, QvReaderObject *host) {
  if (!host) return 0;
  try {
    return readSolution(path, host);
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

int rdNewestVersion(void) { return kNewestVersion; }
