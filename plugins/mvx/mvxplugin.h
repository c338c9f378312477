// The mesh-file importer as a translator plug-in: its dialog sets the
// process-wide options, its Import reads the chosen file into the host's
// model and leaves the toolkit's errors in a log for the user.
#pragma once

#include "mvximportdlg.h"
#include "plugintrans.h"
#include "qvapi.h"

class QV_API QvPlugInTransMvx : public QvPlugInTrans {
 public:
  QvPlugInTransMvx(int flag, HINSTANCE module);
  QvPlugInTransMvx(const QvPlugInTransMvx &other);
  QvPlugInTransMvx &operator=(const QvPlugInTransMvx &other);
  ~QvPlugInTransMvx() override;

  int InitImport() override;
  int DoImportDlg(CString &fileName, int *loadMode) override;
  int Import(model *scene, progressFunc progress, int updates) override;
  const char *GetImporterId() override;
  const char *GetSuffixList() override;

 private:
  int ImportDialog(CString &fileName, int *loadMode);

  CimportDlg *m_pImportDlg = nullptr;  // owned; null when it could not be made
};

QV_EXTERN_C_BEGIN

// A new importer object, or null when it cannot be made.
QV_API QvPlugInTrans *PlugInLoader(int flag, HINSTANCE module);

QV_EXTERN_C_END
