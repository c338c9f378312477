// The scene importer as a translator plug-in: the frame's importer
// operations on the scene object. The option pages that read the scene and
// the conversion into the host's model come with the import driver; until
// then the frame's DoImportDlg and Import answer.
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
  const char *GetImporterId() override;    // string 8 of the plug-in's table
  const char *GetSuffixList() override;    // "lws"
};

QV_EXTERN_C_BEGIN

// A new importer object, or null when it cannot be made.
QV_API QvPlugInTrans *PlugInLoader(int flag, HINSTANCE module);

// The SGI image reader's error texts go to the host's status bar on one
// line: newlines and tabs in the text become blanks (in place).
QV_API void imageSgiErrorToStatusBar(char *text);

QV_EXTERN_C_END
