// The panorama exporter plug-in: renders the loaded solution around an eye
// point and writes an image, an IVR viewer file, a VRML 2.0 background or a
// PanoramIX file.
#pragma once

#include "geomtypes.h"
#include "pandialogs.h"
#include "pangenerate.h"
#include "plugintrans.h"

class QV_API QvPlugInTransPanoramic : public QvPlugInTrans {
 public:
  QvPlugInTransPanoramic(int flag, HINSTANCE module);
  ~QvPlugInTransPanoramic() override;
  QvPlugInTransPanoramic(const QvPlugInTransPanoramic &) = delete;
  QvPlugInTransPanoramic &operator=(const QvPlugInTransPanoramic &) = delete;

  int InitExport() override;
  int DoExportDlg(CString &fileName) override;
  int Export(model *scene, progressFunc progress, int updates) override;
  const char *GetExporterId() override;
  const char *GetSuffixList() override;

  // The dialogs' choices.
  int GetTexWidth() const;
  int GetTexHeight() const;
  CString GetTexOutputName() const;
  int GetImageBitDepth() const;
  int GetImageFormat() const;
  int GetAASamples() const;
  int GetRayBounces() const;
  int GetPanFormat() const;
  int GetOpenGLCompatible() const;
  int GetSoftShadows() const;
  int GetRefineShadows() const;
  int GetProjectionType() const;
  // Eye and focus in metres.
  void GetLookAt(vec3 &eye, vec3 &focus) const;

  // Passes progress on to the host, dropping small steps; polls Escape on
  // every tenth call. 0 asks to stop.
  static int ReportProgress(void *context, float fraction);
  static void ReportError(const char *text);
  // 1 when the solution's view is a perspective one.
  static int IsPerspectiveView();
  // Renders and writes the files; 1 when they were written.
  int GeneratePanoramicImage();
  // Whether the job's eye shows anything: a sphere or a cylinder needs a
  // focus apart from the eye, and some surface must face the eye. Tells
  // what is wrong.
  bool EyeSeesTheSolution(const PanoramaJob &job) const;

  CpanoramaDlg *m_dlg = nullptr;
  progressFunc m_progress = nullptr;
  float m_lastProgress = -1.0f;
  int m_calls = 0;

 private:
  // The bodies of DoExportDlg and Export, which keep exceptions from the host.
  int ExportDialog(CString &fileName);
  int ExportSolution(model *scene, progressFunc progress, int updates);
};

QV_EXTERN_C_BEGIN
QV_API QvPlugInTrans *PlugInLoader(int flag, HINSTANCE module);
QV_EXTERN_C_END
