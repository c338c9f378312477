/*
 * Runs the export for the host: shows the dialog, sets up a writer from the choices kept in m_dlg,
 * writes the world and reports what went wrong. DoExportDlg comes before Export, because the file
 * name and axis text that Export uses are stored in m_dlg when the dialog is accepted. Both pass
 * their bodies through qvPlugInEntry along with the value that stands for failure, 2 for the
 * dialog and 0 for the export.
 */
#include "vrmlplugin.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dialogtext.h"
#include "geommat.h"
#include "hostservices.h"
#include "pluginentry.h"
#include "qvmessage.h"
#include "texturecheck.h"
#include "vrmlwriter.h"

namespace {

// The writer comes from calloc and owns further blocks, so it has to be released by
// vrmlWriterDestroy and not by delete.
struct WriterDeleter {
  void operator()(vrmlWriter *w) const { vrmlWriterDestroy(w); }
};
using WriterPtr = std::unique_ptr<vrmlWriter, WriterDeleter>;

// The writer with the dialogs' choices.
WriterPtr configuredWriter(const CvrmlDlg &dlg) {
  WriterPtr writer(vrmlWriterCreate());
  const CvrmlScaleDlg &scale = dlg.m_scaleDlg;
  const CvrmlLodDlg &lod = dlg.m_lod;
  mat4 axes;
  geomMat4Identity(&axes);
  geomMat4FromAxes(dlg.m_axisText.GetString(), &axes, 0);
  vrmlWriterChoices c{};
  c.compact = dlg.m_compact;
  c.inlineFiles = dlg.m_inline;
  c.embedTextures = dlg.m_embed;
  c.textures = dlg.m_textures;
  c.activeLayersOnly = dlg.m_activeLayers;
  c.lodBreakCount = static_cast<int>(lod.m_breaks.size());
  c.lodBreaks = lod.m_breaks.data();
  c.minLod = lod.m_minLevel;
  // The count is one more than the number of distances, as vrmlWriterSetTransitions expects: {10,
  // 50} gives 3, of which it copies two values.
  c.transitionCount = static_cast<int>(lod.m_distances.size()) + 1;
  c.transitions = lod.m_distances.data();
  c.scale = static_cast<float>(scale.m_scale);
  c.axes = &axes;
  c.unitCode = scale.UnitCode();
  c.verbosity = 0;
  c.browser = dlg.m_browser.GetString();
  vrmlWriterConfigure(writer.get(), &c);
  return writer;
}

}  // namespace

QvPlugInTransVrml::QvPlugInTransVrml(int flag, HINSTANCE module) {
  // If the allocation fails, m_dlg stays null, and the dialog and export methods test for that
  // before using it.
  m_dlg = new (std::nothrow) CvrmlDlg(module);
  if (!m_dlg) return;
  m_flag = flag;
  m_hInstance = module;
}

QvPlugInTransVrml::~QvPlugInTransVrml() { delete m_dlg; }

int QvPlugInTransVrml::InitExport() { return 1; }

const char *QvPlugInTransVrml::GetExporterId() {
  // Static, so the returned pointer stays valid after the call. The string is loaded on first use,
  // and again on a later call if the buffer is still empty.
  static char id[32];
  if (!id[0]) dialogLoadStringInto(m_hInstance, 1, id, sizeof id);
  return id;
}

const char *QvPlugInTransVrml::GetSuffixList() {
  static char suffixes[32];
  if (!suffixes[0]) dialogLoadStringInto(m_hInstance, 2, suffixes, sizeof suffixes);
  return suffixes;
}

int QvPlugInTransVrml::DoExportDlg(CString &fileName) {
  return qvPlugInEntry(fileName, 2, [&] { return ExportDialog(fileName); });
}

int QvPlugInTransVrml::Export(model *scene, progressFunc progress, int updates) {
  return qvPlugInEntry(m_dlg ? m_dlg->m_fileName.GetString() : "", 0,
                       [&] { return ExportSolution(scene, progress, updates); });
}

int QvPlugInTransVrml::ExportDialog(CString &fileName) {
  if (!m_dlg) return 2;
  // The host's name only seeds the dialog; the accepted one stays in m_dlg->m_fileName, where
  // Export finds it.
  m_dlg->m_fileName = fileName;
  return m_dlg->DoModal();
}

int QvPlugInTransVrml::ExportSolution(model *, progressFunc progress, int) {
  if (!m_dlg) return 0;
  if (progress) progress(0.0f);
  // The writer goes on every path out, failures and exceptions included.
  WriterPtr writer = configuredWriter(*m_dlg);
  CString &url = m_dlg->m_urlBase;
  // "textures" becomes "textures/", while an empty base stays empty; testing that first also keeps
  // back() off an empty string. The change is made in the kept setting, so the slash is there next
  // time too.
  if (!url.IsEmpty() && url.str().back() != '/') url += "/";
  CString &name = m_dlg->m_fileName;
  name = vrmlWriterBaseName(name.str());

  // The writer leaves a texture it cannot find out of the world.
  const std::vector<std::string> texturesMissing =
      m_dlg->m_textures ? qvPlugInTexturesNotFound() : std::vector<std::string>{};

  CWaitCursor wait;
  if (progress) progress(0.1f);
  // Only what this write leaves pending explains its failure.
  messageClearError();
  // A null writer also ends up here, since vrmlWriterWrite returns 0 for it.
  if (!vrmlWriterWrite(writer.get(), name.GetString(), url.GetString())) {
    std::string text = messageFormat("qvvrml", 7, name.GetString());
    if (messageHasError()) text += std::string("\n") + messageGetLastError();
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONERROR);
    return 0;
  }
  if (progress) progress(0.9f);
  // Releases the writer before the warning, so its memory is not held while the message box waits.
  writer.reset();
  // Missing textures only bring a warning; the export still returns 1.
  if (!texturesMissing.empty()) {
    std::string reasons;
    for (const std::string &reason : texturesMissing) reasons += "\n" + reason;
    const std::string world = name.str() + ".wrl";
    AfxMessageBox(messageFormat("qvvrml", 11, world.c_str(), static_cast<int>(texturesMissing.size()),
                                reasons.c_str()),
                  MB_OK | MB_ICONWARNING);
  }
  if (progress) progress(1.0f);
  return 1;
}

QvPlugInTrans *PlugInLoader(int flag, HINSTANCE module) {
  return qvPlugInMake<QvPlugInTransVrml>(flag, module);
}
