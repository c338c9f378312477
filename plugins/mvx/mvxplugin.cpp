#include "mvxplugin.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "fileio.h"
#include "geommat.h"
#include "dialogtext.h"
#include "hostservices.h"
#include "mbchar.h"
#include "mvximport.h"
#include "mvxtoolkit.h"
#include "pluginentry.h"
#include "qvmessage.h"
#include "units.h"

namespace {

// Block and layer modes of the dialog's combo indices.
const int kBlockModeOfIndex[3] = {MVX_BLOCKS_PER_MESH, MVX_BLOCKS_SINGLE, MVX_BLOCKS_NONE};
const int kLayerModeOfIndex[3] = {MVX_LAYERS_PER_OBJECT, MVX_LAYERS_PER_MESH, MVX_LAYERS_SINGLE};

int modeOfIndex(const int (&modes)[3], int index, int fallback) {
  return index >= 0 && index < 3 ? modes[index] : fallback;
}

// Copies at most 127 bytes, cut at a character boundary.
void copyName(char (&field)[MVX_NAME_SIZE], const char *name) {
  size_t length = std::strlen(name), used = 0;
  while (used < length) {
    size_t step = mbCharLength(name + used, length - used);
    if (used + step > MVX_NAME_SIZE - 1) break;
    used += step;
  }
  std::memcpy(field, name, used);
  field[used] = '\0';
}

// The dialog's name, or the file's base name when it is empty.
void nameOrBaseName(char (&field)[MVX_NAME_SIZE], const CString &name, const CString &file) {
  if (!name.IsEmpty()) {
    copyName(field, name);
    return;
  }
  std::string stripped = pathStripExtension(file);
  copyName(field, pathGetFileName(stripped.c_str()));
}

// The user's folder for temporary files.
std::string temporaryFolder() {
  const char *folder = std::getenv("TMPDIR");
  return folder && folder[0] ? folder : "/tmp";
}

// Writes the toolkit's errors to "MvxError.log" of the temporary folder,
// replacing the last import's: through a new file of that folder renamed
// over it, so that nothing already there (a link, say) is written through.
// Its path, or "" when it failed.
std::string writeErrorLog() {
  const std::string path = temporaryFolder() + "/MvxError.log";
  std::string written = temporaryFolder() + "/MvxError-XXXXXX.log";
  int fd = mkstemps(written.data(), 4);
  if (fd < 0) return "";
  FILE *log = fdopen(fd, "w");
  if (!log) {
    close(fd);
    unlink(written.c_str());
    return "";
  }
  mvxPrintErrors(log);
  bool whole = !std::ferror(log);
  if (std::fclose(log) != 0 || !whole || std::rename(written.c_str(), path.c_str()) != 0) {
    unlink(written.c_str());
    return "";
  }
  return path;
}

// The notes of one of the toolkit's lists, joined with commas.
std::string joined(int count, const char *(*note)(int)) {
  std::string list;
  for (int i = 0; i < count; ++i) list += std::string(i ? ", " : "") + note(i);
  return list;
}

// What the toolkit read but changed: names longer than the format's fields,
// shares outside 0..1; each list told once as a warning.
void tellNotes() {
  if (CutNameCountMvx()) messageTell("qvmvx", MSG_WARNING, 48, joined(CutNameCountMvx(), CutNameMvx).c_str());
  if (HeldShareCountMvx())
    messageTell("qvmvx", MSG_WARNING, 50, joined(HeldShareCountMvx(), HeldShareMvx).c_str());
}

}  // namespace

QvPlugInTransMvx::QvPlugInTransMvx(int flag, HINSTANCE module) {
  qvPlugInSettings();
  m_flag = 0;
  m_hInstance = nullptr;
  m_pImportDlg = new (std::nothrow) CimportDlg(flag, module, nullptr);
  if (m_pImportDlg) {
    m_flag = flag;
    m_hInstance = module;
  }
}

// The object is not copied in use; a copy shares nothing it would free twice.
QvPlugInTransMvx::QvPlugInTransMvx(const QvPlugInTransMvx &other) : QvPlugInTrans(other) {}

QvPlugInTransMvx &QvPlugInTransMvx::operator=(const QvPlugInTransMvx &other) {
  QvPlugInTrans::operator=(other);
  return *this;
}

QvPlugInTransMvx::~QvPlugInTransMvx() { delete m_pImportDlg; }

int QvPlugInTransMvx::InitImport() { return 1; }

const char *QvPlugInTransMvx::GetImporterId() {
  static CString name;
  return qvPlugInImporterName(name, m_hInstance, 40);
}

const char *QvPlugInTransMvx::GetSuffixList() { return "Mvx;prj"; }

int QvPlugInTransMvx::DoImportDlg(CString &fileName, int *loadMode) {
  return qvPlugInEntry(fileName, 2, [&] { return ImportDialog(fileName, loadMode); });
}

int QvPlugInTransMvx::ImportDialog(CString &fileName, int *loadMode) {
  if (!m_pImportDlg) return 2;
  CimportDlg &dlg = *m_pImportDlg;
  mvxImportOptions options;
  mvxDefaultOptions(&options);
  dlg.m_fileName = fileName;
  int result = dlg.DoModal();
  if (result != IDOK) return result;

  fileName = dlg.m_fileName;
  static const char *const kExtensions[] = {"Mvx", "prj", nullptr};
  if (dialogCheckImportName(fileName, m_hInstance, kExtensions, 36, 37) != 1) return 2;

  solSetUnitsLength(static_cast<int16_t>(CimportDlg::UnitCode(dlg.m_units)));
  options.units = solGetUnitsLength();
  options.scale = static_cast<float>(dlg.m_scale);
  options.maxLightRatio = static_cast<float>(dlg.m_maxLightRatio);
  options.readTextures = !dlg.m_noTextures;
  options.continueAfterErrors = !dlg.m_stopOnErrors;
  geomMat4FromAxes(dlg.BuildTransformString(), &options.axes, 1);
  options.blockMode = modeOfIndex(kBlockModeOfIndex, dlg.m_blockMode, MVX_BLOCKS_NONE);
  if (options.blockMode == MVX_BLOCKS_SINGLE) nameOrBaseName(options.blockName, dlg.m_blockName, fileName);
  options.layerMode = modeOfIndex(kLayerModeOfIndex, dlg.m_layerMode, MVX_LAYERS_PER_MESH);
  if (options.layerMode == MVX_LAYERS_SINGLE) nameOrBaseName(options.layerName, dlg.m_layerName, fileName);
  options.importKeyframes = dlg.m_importKeyframes;
  options.braskFiles = dlg.m_braskFiles;
  options.reserved = 0;

  qvHost().WriteProfileInt(MVX_PROFILE_SECTION, "ImportKeyframe", dlg.m_importKeyframes);
  qvHost().WriteProfileInt(MVX_PROFILE_SECTION, "BraskFile", dlg.m_braskFiles);
  mvxSetOptions(&options);
  if (loadMode) *loadMode = dlg.m_loadMode == 1 ? 1 : 0;
  return 1;
}

int QvPlugInTransMvx::Import(model *scene, progressFunc progress, int updates) {
  if (!m_pImportDlg) return 0;
  const char *file = m_pImportDlg->m_fileName;
  messageClearError();
  const int result = qvPlugInRun(file, 0, false, [&] { return mvxImport(scene, file, progress, updates); });
  std::string text;
  if (!result) text = messageHasError() ? messageGetLastError() : messageFormat("qvmvx", 49, file);
  // Errors the import went on after are left for the user, success or not.
  if (mvxErrorsPending()) {
    std::string path = writeErrorLog();
    if (!text.empty()) text += "\n";
    text += path.empty() ? messageFormat("qvmvx", 39) : messageFormat("qvmvx", 38, path.c_str());
  }
  if (result) {
    // What the conversion recorded and went on after (degenerate faces, a
    // texture not made) is told, not left in the last error.
    if (messageHasError()) messageTellText(MSG_WARNING, messageGetLastError());
    tellNotes();
    if (!text.empty()) AfxMessageBox(text.c_str(), MB_OK | MB_ICONWARNING);
  } else {
    qvPlugInTellFailure(text.c_str());
  }
  return result;
}

QvPlugInTrans *PlugInLoader(int flag, HINSTANCE module) {
  return qvPlugInMake<QvPlugInTransMvx>(flag, module);
}
