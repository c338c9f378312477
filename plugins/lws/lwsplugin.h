// The scene importer as a translator plug-in: the frame's importer
// operations on the scene object. The options sheet reads the scene; Import
// converts what it read into the host's model.
#pragma once

#include "lwscene.h"
#include "module.h"
#include "plugintrans.h"
#include "qvapi.h"

class QV_API QvPlugInTransLws : public QvPlugInTrans, public LWScene {
 public:
  QvPlugInTransLws(int flag, HINSTANCE module);
  ~QvPlugInTransLws() override;

  int InitImport() override;               // 1
  // The options sheet (general and daylight pages), which reads the scene;
  // name and load mode come back whatever the result. 1 confirmed.
  int DoImportDlg(CString &name, int *loadMode) override;
  // ImportScene of what the last confirmed sheet read; a failure or stop is
  // told with what stayed in the model.
  int Import(model *m, progressFunc progress, int steps) override;
  const char *GetImporterId() override;    // string 8 of the plug-in's table
  const char *GetSuffixList() override;    // "lws"

 private:
  int ImportDialog(CString &name, int *loadMode);
};

QV_EXTERN_C_BEGIN

// A new importer object, or null when it cannot be made.
QV_API QvPlugInTrans *PlugInLoader(int flag, HINSTANCE module);

// The SGI image reader's error texts go to the host's status bar on one
// line: newlines and tabs in the text become blanks (in place).
QV_API void imageSgiErrorToStatusBar(char *text);

QV_EXTERN_C_END
