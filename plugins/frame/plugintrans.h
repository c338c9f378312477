// The translator plug-in frame: the base class every plug-in derives from
// and the factory each plug-in library exports. A host loads a plug-in
// library with dlopen, finds "PlugInLoader", calls it once with a flag and
// the library's handle, asks the object which directions it offers, runs
// its dialog and, when that is confirmed, its Import or Export; finally it
// deletes the object through the virtual destructor before unloading.
#pragma once

#include "cstring.h"
#include "module.h"
#include "qvapi.h"
#include "scenetypes.h"

class QV_API QvPlugInTrans {
 public:
  // The kind of scene a plug-in works on; only the system's own model exists.
  enum ModelType { ModelKiv = 1 };

  QvPlugInTrans() = default;
  QvPlugInTrans(const QvPlugInTrans &other) = default;
  QvPlugInTrans &operator=(const QvPlugInTrans &other) = default;
  virtual ~QvPlugInTrans();

  // The operations in the order of the host's table; the base answers
  // "nothing offered".
  virtual int InitImport();                                 // 1 when it imports; 0
  virtual int DoImportDlg(CString &fileName, int *loadMode);  // 1 confirmed; 2
  virtual int Import(model *scene, progressFunc progress, int updates);  // 1 or 0; 0
  virtual const char *GetImporterId();                      // menu text; ""
  virtual int InitExport();                                 // 1 when it exports; 0
  virtual int DoExportDlg(CString &fileName);                 // 1 confirmed; 2
  virtual int Export(model *scene, progressFunc progress, int updates);  // 1 or 0; 0
  virtual const char *GetExporterId();                      // menu text; ""
  virtual const char *GetSuffixList();                      // "ext;ext"; ""
  virtual const char *GetVersion();                         // "0.00"
  virtual const char *GetCompatibleKivVersion();            // "0.00"
  virtual ModelType GetSupportedModelType();                // ModelKiv

  int m_flag = 0;                 // the loader's flag: nonzero offers merging
  HINSTANCE m_hInstance = nullptr;  // the plug-in library, for its resources
};

// The factory every plug-in library exports by this name with C linkage:
// a new plug-in object, or null when it cannot be made.
typedef QvPlugInTrans *(*PlugInLoaderFunc)(int flag, HINSTANCE module);
#define QV_PLUGIN_LOADER_NAME "PlugInLoader"
