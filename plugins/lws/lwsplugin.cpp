/*
 * Joins the scene reader to the host's importer interface. The object is itself the LWScene that
 * both pages of the options sheet work on, so the options and items gathered while DoImportDlg
 * runs are still there when Import converts them. DoImportDlg therefore has to come before Import
 * on the same object.
 */
#include "lwsplugin.h"

#include <new>
#include <string>

#include "hostservices.h"
#include "modelcontents.h"
#include "pluginentry.h"
#include "qvmessage.h"
#include "lwspages.h"
#include "propertysheet.h"

QvPlugInTransLws::QvPlugInTransLws(int flag, HINSTANCE module) : LWScene(module) {
  qvPlugInSettings();
  m_flag = flag;
  m_hInstance = module;
}

QvPlugInTransLws::~QvPlugInTransLws() = default;

int QvPlugInTransLws::InitImport() { return 1; }

int QvPlugInTransLws::DoImportDlg(CString &name, int *loadMode) {
  return qvPlugInEntry(name, 2, [&] { return ImportDialog(name, loadMode); });
}

int QvPlugInTransLws::ImportDialog(CString &name, int *loadMode) {
  CString title;
  {
    AfxResourceScope resources(m_hInstance);
    title.LoadString(16);
  }
  QvPropertySheet sheet(title, m_hInstance);
  CLwsGeneralPage general(*this, &sheet, m_hInstance);
  CLwsDaylightPage daylight(*this, m_hInstance);
  // Each page reaches the other through these pointers, so they are set before the sheet runs.
  general.daylight = &daylight;
  daylight.general = &general;
  general.sceneFile = name;
  sheet.AddPage(&general);
  sheet.AddPage(&daylight);
  const int result = sheet.DoModal();
  // Copied back without looking at the result, so a cancelled sheet changes them too.
  name = m_options.sceneFile;
  if (loadMode) *loadMode = m_options.loadMode;
  return result;
}

int QvPlugInTransLws::Import(model *m, progressFunc progress, int steps) {
  const std::string file = m_options.sceneFile.str();
  // Counted before the import starts, so that a failed run can tell what it added.
  const QvModelContents before = qvModelContents(m);
  messageClearError();
  if (qvPlugInRun(file.c_str(), 0, false, [&] { return ImportScene(m, progress, steps); })) return 1;
  // What the items made before the stop stays in the model; the user learns how much.
  qvPlugInTellWhatStayed(
      m, before, "", "\n",
      [&](long polygons, long placements) { return messageFormat("qvlws", 20035, file.c_str(), polygons, placements); },
      [&] { return messageFormat("qvlws", 20036, file.c_str()); });
  return 0;
}

const char *QvPlugInTransLws::GetImporterId() {
  // Static, so that the returned text outlives the call.
  static CString name;
  return qvPlugInImporterName(name, m_hInstance, 8);
}

const char *QvPlugInTransLws::GetSuffixList() { return "lws"; }

QvPlugInTrans *PlugInLoader(int flag, HINSTANCE module) {
  return qvPlugInMake<QvPlugInTransLws>(flag, module);
}
