// What every entry point of a plug-in owes its host: no exception leaves
// it, and a failure reaches the user through the host's message box with
// the file and the reason. Running out of memory ends the operation with 0
// (or the dialog with 2) and "Cannot allocate memory" told; the host goes on.
#pragma once

#include <exception>
#include <new>
#include <string>

#include "cstring.h"
#include "modelcontents.h"
#include "module.h"
#include "qvapi.h"
#include "qvmessage.h"

// Records the failure of an operation on `file` as the last error, with the
// reason "Cannot allocate memory" when `noMemory` is set, else `what`.
// Never throws.
QV_API void qvPlugInRecordException(const char *file, bool noMemory, const char *what) noexcept;
// The same, and shows it in an error box.
QV_API void qvPlugInTellException(const char *file, bool noMemory, const char *what) noexcept;

// Shows a failure text (a pending error's, say) in an error box. Never throws.
QV_API void qvPlugInTellFailure(const char *text) noexcept;

// An importer's name: string `id` of `module`, loaded into `name` (the
// plug-in's own static) at the first call. A text that cannot be loaded
// (memory, say) reads "" and is tried again at the next call. Never throws.
QV_API const char *qvPlugInImporterName(CString &name, HINSTANCE module, unsigned id) noexcept;

// Tells in an error box why an import into `scene` failed and what of it
// stayed: the pending error's text (`fallback` when none is pending), then
// `separator` when that text is not empty, then `stayed(polygons, placements)`
// for what the import added since `before` was counted, or `nothing()`.
template <typename Stayed, typename Nothing>
void qvPlugInTellWhatStayed(model *scene, const QvModelContents &before, const std::string &fallback,
                            const char *separator, Stayed &&stayed, Nothing &&nothing) {
  const QvModelContents after = qvModelContents(scene);
  const long polygons = after.polygons - before.polygons, placements = after.instances - before.instances;
  std::string text = messageHasError() ? messageGetLastError() : fallback;
  if (!text.empty()) text += separator;
  text += polygons > 0 || placements > 0 ? stayed(polygons, placements) : nothing();
  qvPlugInTellFailure(text.c_str());
}

// The settings' documented defaults when the host never called solInit, so
// that what a plug-in writes or leaves in the model carries them.
QV_API void qvPlugInSettings() noexcept;

// Runs `body` (returning int); an exception it lets out is recorded (and
// told when `tell` is set) as above and `failed` returned instead.
template <typename Body>
int qvPlugInRun(const char *file, int failed, bool tell, Body &&body) noexcept {
  auto failure = tell ? qvPlugInTellException : qvPlugInRecordException;
  try {
    return body();
  } catch (const std::bad_alloc &) {
    failure(file, true, nullptr);
  } catch (const std::exception &e) {
    failure(file, false, e.what());
  } catch (...) {
    failure(file, false, nullptr);
  }
  return failed;
}

// An entry point: an exception is told and `failed` returned.
template <typename Body>
int qvPlugInEntry(const char *file, int failed, Body &&body) noexcept {
  return qvPlugInRun(file, failed, true, static_cast<Body &&>(body));
}

// The body of a plug-in's PlugInLoader: a new object, or null when memory
// or its constructor fails; no exception reaches the host.
template <typename PlugIn>
PlugIn *qvPlugInMake(int flag, HINSTANCE module) noexcept {
  try {
    return new PlugIn(flag, module);
  } catch (...) {
    return nullptr;
  }
}
