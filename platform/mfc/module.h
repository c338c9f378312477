// Modules and their resources, as the class library's module state gives
// them: a module handle is the handle dlopen returned for a library, and a
// module's string table is the message catalogue named after the library's
// file name without extension ("qvktb" for qvktb.so). The current resource
// module is process-wide; hosts set it to a plug-in while the plug-in's
// dialogs and operations run.
#pragma once

#include <string>

#include "qvapi.h"

typedef void *HINSTANCE;

// The path of the module's library file; "" for a null or unknown handle.
QV_API std::string moduleFileName(HINSTANCE module);
// The catalogue key of a module: its file name without directory and
// extension; "" for a null or unknown handle.
QV_API std::string moduleCatalogueKey(HINSTANCE module);
// String `id` of the module's table into text; false (text untouched) when
// the module or the string is missing.
QV_API bool moduleLoadString(HINSTANCE module, unsigned id, std::string &text);

// The current resource module (null until a host sets one).
QV_API HINSTANCE AfxGetResourceHandle();
QV_API void AfxSetResourceHandle(HINSTANCE module);

// Switches the current resource module for the life of the object.
class QV_API AfxResourceScope {
 public:
  explicit AfxResourceScope(HINSTANCE module) : saved_(AfxGetResourceHandle()) {
    AfxSetResourceHandle(module);
  }
  ~AfxResourceScope() { AfxSetResourceHandle(saved_); }
  AfxResourceScope(const AfxResourceScope &) = delete;
  AfxResourceScope &operator=(const AfxResourceScope &) = delete;

 private:
  HINSTANCE saved_;
};
