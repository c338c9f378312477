// The drawing-exchange importer as a translator plug-in: its dialog sets
// the reader's options, its Import loads the block libraries and the
// material map and reads the drawing into the host's model.
#pragma once

#include "ktbimportdlg.h"
#include "plugintrans.h"
#include "qvapi.h"

class QV_API QvPlugInTransKtb : public QvPlugInTrans {
 public:
  QvPlugInTransKtb(int flag, HINSTANCE module);
  QvPlugInTransKtb(const QvPlugInTransKtb &other);
  QvPlugInTransKtb &operator=(const QvPlugInTransKtb &other);
  ~QvPlugInTransKtb() override;

  int InitImport() override;
  int DoImportDlg(CString &fileName, int *loadMode) override;
  int Import(model *scene, progressFunc progress, int updates) override;
  const char *GetImporterId() override;
  const char *GetSuffixList() override;

  CimportDlg *Dialog() const { return m_dlg; }

 private:
  int ImportDialog(CString &fileName, int *loadMode);
  int ReadDrawing(model *scene, progressFunc progress, int updates);

  CimportDlg *m_dlg = nullptr;  // owned; null when it could not be made
};
