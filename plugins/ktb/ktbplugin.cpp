#include "ktbplugin.h"

#include <new>
#include <vector>

#include "cmap.h"
#include "dialogtext.h"
#include "fileio.h"
#include "geommat.h"
#include "hostservices.h"
#include "ktb.h"
#include "ktbreader.h"
#include "modelcontents.h"
#include "model.h"
#include "modelfiles.h"
#include "modelmerge.h"
#include "pluginentry.h"
#include "qvmessage.h"
#include "solapi.h"
#include "units.h"

QvPlugInTransKtb::QvPlugInTransKtb(int flag, HINSTANCE module) {
  qvPlugInSettings();
  m_dlg = new (std::nothrow) CimportDlg(flag, module, nullptr);
  if (m_dlg) m_hInstance = module;
}

// The object is not copied in use; a copy shares nothing it would free twice.
QvPlugInTransKtb::QvPlugInTransKtb(const QvPlugInTransKtb &other) : QvPlugInTrans(other) {}

QvPlugInTransKtb &QvPlugInTransKtb::operator=(const QvPlugInTransKtb &other) {
  QvPlugInTrans::operator=(other);
  return *this;
}

QvPlugInTransKtb::~QvPlugInTransKtb() { delete m_dlg; }

int QvPlugInTransKtb::InitImport() { return 1; }

const char *QvPlugInTransKtb::GetImporterId() {
  static CString name;
  return qvPlugInImporterName(name, m_hInstance, 6);
}

const char *QvPlugInTransKtb::GetSuffixList() { return "ktb"; }

int QvPlugInTransKtb::DoImportDlg(CString &fileName, int *loadMode) {
  return qvPlugInEntry(fileName, 2, [&] { return ImportDialog(fileName, loadMode); });
}

int QvPlugInTransKtb::ImportDialog(CString &fileName, int *loadMode) {
  if (!m_dlg) return 2;
  m_dlg->m_fileName = fileName;
  m_dlg->TakeDrawingUnits();
  int result = m_dlg->DoModal();
  if (result != IDOK) return result;
  fileName = m_dlg->m_fileName;
  static const char *const kExtensions[] = {"ktb", nullptr};
  if (dialogCheckImportName(fileName, m_hInstance, kExtensions, 24, 7) != 1) return 2;
  solSetUnitsLength(static_cast<int16_t>(CimportDlg::UnitCode(m_dlg->m_units)));
  mat4 axes;
  geomMat4Identity(&axes);
  geomMat4FromAxes(m_dlg->BuildTransformString(), &axes, 1);
  ktbSetScale(static_cast<float>(m_dlg->m_scale), solGetUnitsLength(), &axes);
  ktbSetCap(m_dlg->m_cap);
  ktbSetArcSegments(m_dlg->m_arcSegments);
  ktbSetSmoothing(m_dlg->m_smoothing);
  if (m_dlg->m_smoothing) ktbSetCreaseAngle(static_cast<float>(m_dlg->m_normalAngle * 0.0174533));
  ktbSetBlockMode(m_dlg->m_blockMode, m_dlg->m_blockMode == 1 ? m_dlg->m_blockName.GetString()
                                                               : nullptr);
  if (loadMode) *loadMode = m_dlg->m_loadMode == 1 ? 1 : 0;
  return 1;
}

namespace {

// The block library models of one import, released with it: the blocks
// the reader takes from them are copies.
struct Libraries {
  std::vector<model *> models;
  ~Libraries() {
    for (model *m : models) {
      modelFree(m);
      delete m;
    }
  }
};

struct LocalMap {
  cmap map;
  LocalMap() { cmapInitDefault(&map); }
  ~LocalMap() { cmapFree(&map); }
};

}  // namespace

int QvPlugInTransKtb::Import(model *scene, progressFunc progress, int updates) {
  if (!m_dlg) return 0;
  // -1: told already (the material map's box).
  const QvModelContents before = qvModelContents(scene);
  messageClearError();
  const int result =
      qvPlugInRun(m_dlg->m_fileName, 0, false, [&] { return ReadDrawing(scene, progress, updates); });
  if (result == 1) return 1;
  // The reader keeps what it added before the failure; the user is told how much.
  if (result == 0)
    qvPlugInTellWhatStayed(
        scene, before, messageFormat("qvktb", 27, m_dlg->m_fileName.GetString()), ". ",
        [](long polygons, long placements) { return messageFormat("qvktb", 25, polygons, placements); },
        [] { return messageFormat("qvktb", 26); });
  return 0;
}

int QvPlugInTransKtb::ReadDrawing(model *scene, progressFunc progress, int) {
  Libraries libraries;
  if (CStringArray *files = m_dlg->GetBlkArr()) {
    for (int i = 0; i < m_dlg->GetBlkCount() && i < static_cast<int>(files->size()); ++i) {
      model *library = new model;
      modelInit(library);
      libraries.models.push_back(library);
      // A library that cannot be read is told; what was read of it stays.
      messageClearError();
      if (!modelReadBlockFile((*files)[i], library, nullptr, 0) && messageHasError())
        messageTellText(MSG_WARNING, messageGetLastError());
    }
  }
  LocalMap local;
  // The reader of a map file starts from an empty map: the default one goes first.
  if (!m_dlg->m_materialMap.IsEmpty()) cmapFree(&local.map);
  messageClearError();
  if (!m_dlg->m_materialMap.IsEmpty() &&
      !cmapReadFile(m_dlg->m_materialMap, &local.map, solGetLidPathList())) {
    // The reader's reason (file, line and why) goes before the box.
    if (messageHasError()) messageTellText(MSG_ERROR, messageGetLastError());
    AfxResourceScope resources(m_hInstance);
    AfxMessageBox(8);
    return -1;  // told
  }
  int result = ktbReadFile(scene, m_dlg->m_fileName, &local.map, 0, libraries.models.data(),
                           static_cast<int>(libraries.models.size()), progress, 20);
  // The reader keeps no use of the map or the libraries after it returns.
  ktbSetCmap(nullptr);
  ktbReleaseCmap();
  return result;
}

QvPlugInTrans *PlugInLoader(int flag, HINSTANCE module) {
  return qvPlugInMake<QvPlugInTransKtb>(flag, module);
}
