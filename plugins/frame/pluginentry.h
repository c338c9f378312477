// What every entry point of a plug-in owes its host: no exception leaves
// it, and a failure reaches the user through the host's message box with
// the file and the reason. Running out of memory ends the operation with 0
// (or the dialog with 2) and "Cannot allocate memory" told; the host goes on.
#pragma once

#include <exception>
#include <new>

#include "module.h"
#include "qvapi.h"

// Records the failure of an operation on `file` as the last error, with the
// reason "Cannot allocate memory" when `noMemory` is set, else `what`.
// Never throws.
QV_API void qvPlugInRecordException(const char *file, bool noMemory, const char *what) noexcept;
// The same, and shows it in an error box.
QV_API void qvPlugInTellException(const char *file, bool noMemory, const char *what) noexcept;

// Shows a failure text (a pending error's, say) in an error box. Never throws.
QV_API void qvPlugInTellFailure(const char *text) noexcept;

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
