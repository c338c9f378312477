/*
 * Joins the panorama renderer to the host's exporter interface. DoExportDlg collects the user's
 * choices in the dialog object m_dlg, which keeps them for the later Export call; Export reads
 * them back through the getters, fills a PanoramaJob and runs it. Progress and errors return
 * through static callbacks, with the plug-in itself as the progress context. The dialog therefore
 * has to come before the export, and the host's progress function is held only while an export
 * runs.
 */
#include "panplugin.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dialogtext.h"
#include "hostservices.h"
#include "pluginentry.h"
#include "panfiles.h"
#include "pangenerate.h"
#include "qvmessage.h"
#include "displaysettings.h"
#include "solapi.h"
#include "texturecheck.h"
#include "units.h"
#include "view.h"

QvPlugInTransPanoramic::QvPlugInTransPanoramic(int flag, HINSTANCE module) {
  m_dlg = new (std::nothrow) CpanoramaDlg(module);
  // Without a dialog object the plug-in still exists, but its dialog answers 2 and its export 0.
  if (!m_dlg) return;
  m_flag = flag;
  m_hInstance = module;
}

QvPlugInTransPanoramic::~QvPlugInTransPanoramic() { delete m_dlg; }

int QvPlugInTransPanoramic::InitExport() { return 1; }

const char *QvPlugInTransPanoramic::GetExporterId() {
  static char id[32];
  // Loaded on first use into a static buffer, so later calls return the same pointer and the host
  // may keep it. A load that leaves the buffer empty is tried again on the next call.
  if (!id[0]) dialogLoadStringInto(m_hInstance, 8, id, sizeof id);
  return id;
}

const char *QvPlugInTransPanoramic::GetSuffixList() {
  static char suffixes[32];
  if (!suffixes[0]) dialogLoadStringInto(m_hInstance, 9, suffixes, sizeof suffixes);
  return suffixes;
}

int QvPlugInTransPanoramic::IsPerspectiveView() {
  view *current = solGetView();
  // No open view counts as not perspective.
  return current && current->kind == VIEW_KIND_PERSPECTIVE ? 1 : 0;
}

int QvPlugInTransPanoramic::DoExportDlg(CString &fileName) {
  // The 2 equals IDCANCEL, the same answer ExportDialog gives when it refuses.
  return qvPlugInEntry(fileName, 2, [&] { return ExportDialog(fileName); });
}

int QvPlugInTransPanoramic::Export(model *scene, progressFunc progress, int updates) {
  return qvPlugInEntry(m_dlg ? m_dlg->m_fileName.GetString() : "", 0,
                       [&] { return ExportSolution(scene, progress, updates); });
}

int QvPlugInTransPanoramic::ExportDialog(CString &) {
  if (!m_dlg) return 2;
  if (!IsPerspectiveView()) {
    // Message 10 is looked up in the plug-in's own resources, so the scope must stay open around
    // the box.
    AfxResourceScope resources(m_hInstance);
    AfxMessageBox(10, MB_ICONERROR);
    return 2;
  }
  // The eye belongs to the solution open now: a host may have made the
  // plug-in before any was open, or opened another since.
  m_dlg->m_position.TakeView();
  return m_dlg->DoModal();
}

int QvPlugInTransPanoramic::ExportSolution(model *, progressFunc progress, int) {
  if (!m_dlg) return 0;
  // ReportProgress reads this member during the run; it is cleared at the end so that no later
  // call reaches a host function that may be gone.
  m_progress = progress;
  if (progress) progress(0.0f);
  // Textures shown as the display shows them: a file not found leaves its
  // faces plain, which the user could take for the picture's own.
  const std::vector<std::string> texturesMissing =
      displayGetTextures() ? qvPlugInTexturesNotFound() : std::vector<std::string>{};
  int result = 0;
  {
    CWaitCursor wait;
    result = GeneratePanoramicImage();
    // The missing textures were gathered before the render but are told only after a success,
    // since the message names the written file.
    if (result && !texturesMissing.empty()) {
      std::string reasons;
      for (const std::string &reason : texturesMissing) reasons += "\n" + reason;
      AfxMessageBox(messageFormat("qvpan", 48, GetTexOutputName().GetString(),
                                  static_cast<int>(texturesMissing.size()), reasons.c_str()),
                    MB_OK | MB_ICONWARNING);
    }
    // Sent after a failed run too: it marks the end, not success.
    if (progress) progress(1.0f);
    solSelectNone();
  }
  m_progress = nullptr;
  return result;
}

// This and the getters below read m_dlg unchecked; ExportSolution tests it before the job is
// built.
int QvPlugInTransPanoramic::GetTexWidth() const { return m_dlg->m_width; }
int QvPlugInTransPanoramic::GetTexHeight() const { return m_dlg->m_height; }
CString QvPlugInTransPanoramic::GetTexOutputName() const { return m_dlg->m_fileName; }
int QvPlugInTransPanoramic::GetImageBitDepth() const { return m_dlg->BitDepth(); }
int QvPlugInTransPanoramic::GetImageFormat() const { return m_dlg->ImageFormat(); }
// The dialog's value starts at 0 while the renderer counts samples from 1, so 0 means one sample.
int QvPlugInTransPanoramic::GetAASamples() const { return m_dlg->m_render.m_antialias + 1; }
int QvPlugInTransPanoramic::GetRayBounces() const { return m_dlg->m_render.m_rayBounces; }
int QvPlugInTransPanoramic::GetPanFormat() const { return m_dlg->PanFormat(); }
int QvPlugInTransPanoramic::GetOpenGLCompatible() const { return m_dlg->m_render.m_openGL; }
int QvPlugInTransPanoramic::GetSoftShadows() const { return m_dlg->m_render.m_softShadows; }
int QvPlugInTransPanoramic::GetRefineShadows() const { return m_dlg->m_render.m_directLight; }
int QvPlugInTransPanoramic::GetProjectionType() const { return m_dlg->Projection(); }

void QvPlugInTransPanoramic::GetLookAt(vec3 &eye, vec3 &focus) const {
  // Converts from the display unit, in which the position dialog keeps its points: with
  // centimetres, 150 becomes 1.5.
  const double factor = unitsCurrentLengthFactor(0);
  const double *from[2] = {m_dlg->m_position.m_eye, m_dlg->m_position.m_focus};
  vec3 *to[2] = {&eye, &focus};
  for (int i = 0; i < 2; ++i)
    *to[i] = {static_cast<float>(from[i][0] * factor), static_cast<float>(from[i][1] * factor),
              static_cast<float>(from[i][2] * factor)};
}

int QvPlugInTransPanoramic::ReportProgress(void *context, float fraction) {
  auto *plugIn = static_cast<QvPlugInTransPanoramic *>(context);
  // Steps are measured from the last fraction passed on, not the last one received: after 0.10,
  // 0.11 is dropped and 0.13 goes through. Near both ends everything passes.
  if (plugIn->m_progress &&
      (fraction - plugIn->m_lastProgress >= 0.02f || fraction > 0.9f || fraction < 0.05f)) {
    plugIn->m_progress(fraction);
    plugIn->m_lastProgress = fraction;
  }
  // Counted even when the host gave no progress function, so Escape still works. After an Escape
  // the count stays at 10 and later calls answer 1 again, so the renderers must remember the stop
  // themselves, as BakeState and CubeTrace do.
  if (++plugIn->m_calls == 10) {
    if (qvHost().EscapePressed()) return 0;
    plugIn->m_calls = 0;
  }
  return 1;
}

void QvPlugInTransPanoramic::ReportError(const char *text) { AfxMessageBox(text, MB_ICONERROR); }

int QvPlugInTransPanoramic::GeneratePanoramicImage() {
  PanoramaJob job;
  job.projection = GetProjectionType();
  job.height = GetTexHeight();
  job.width = GetTexWidth();
  job.bitDepth = GetImageBitDepth();
  job.imageFormat = GetImageFormat();
  GetLookAt(job.eye, job.focus);
  PanoramaOptions &o = job.options;
  // One dialog choice drives both direct light options. The allLayers and illumination options are
  // not set here and keep their default of 0.
  o.directLight = o.directLight2 = GetRefineShadows();
  o.textures = displayGetTextures();
  o.softShadows = GetSoftShadows();
  o.openGLShading = GetOpenGLCompatible();
  o.samples = GetAASamples();
  o.rayBounces = GetRayBounces();
  job.panFormat = GetPanFormat();
  job.error = ReportError;
  job.progress = ReportProgress;
  job.progressContext = this;
  job.output = GetTexOutputName().str();
  // Below any real fraction, so the first report of each run is passed on whatever its value.
  m_lastProgress = -1.0f;
  m_calls = 0;
  // Checked before the costly render; the check has already told the user why it refused.
  if (!EyeSeesTheSolution(job)) return 0;
  return panRunJob(job);
}

bool QvPlugInTransPanoramic::EyeSeesTheSolution(const PanoramaJob &job) const {
  // Told as the position dialog shows the points.
  const double *eye = m_dlg->m_position.m_eye;
  // A cube looks along fixed axes and needs no focus. The others take their seam from the line
  // between eye and focus, compared here as the floats the renderer will use, so points that
  // differ only beyond float precision count as one.
  const bool facing = job.projection == PAN_CUBE || job.eye.x != job.focus.x || job.eye.y != job.focus.y ||
                      job.eye.z != job.focus.z;
  if (!facing) {
    ReportError(messageFormat("qvpan", 47, eye[0], eye[1], eye[2]));
    return false;
  }
  if (!panEyeSeesSurface(job.eye)) {
    ReportError(messageFormat("qvpan", 46, eye[0], eye[1], eye[2]));
    return false;
  }
  return true;
}

QvPlugInTrans *PlugInLoader(int flag, HINSTANCE module) {
  return qvPlugInMake<QvPlugInTransPanoramic>(flag, module);
}
