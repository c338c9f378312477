// The VRML exporter plug-in: writes the solution loaded in the core library
// as a VRML 1.0 world through the VRML writer, with the choices of its
// dialogs kept between exports.
#pragma once

#include "plugintrans.h"
#include "vrmldialogs.h"

class QV_API QvPlugInTransVrml : public QvPlugInTrans {
 public:
  QvPlugInTransVrml(int flag, HINSTANCE module);
  ~QvPlugInTransVrml() override;
  QvPlugInTransVrml(const QvPlugInTransVrml &) = delete;
  QvPlugInTransVrml &operator=(const QvPlugInTransVrml &) = delete;

  int InitExport() override;
  int DoExportDlg(CString &fileName) override;
  int Export(model *scene, progressFunc progress, int updates) override;
  const char *GetExporterId() override;
  const char *GetSuffixList() override;

  CvrmlDlg *m_dlg = nullptr;

 private:
  // The bodies of DoExportDlg and Export, which keep exceptions from the host.
  int ExportDialog(CString &fileName);
  int ExportSolution(model *scene, progressFunc progress, int updates);
};

QV_EXTERN_C_BEGIN
QV_API QvPlugInTrans *PlugInLoader(int flag, HINSTANCE module);
QV_EXTERN_C_END
