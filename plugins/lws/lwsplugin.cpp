#include "lwsplugin.h"

#include <new>

#include "hostservices.h"
#include "lwspages.h"
#include "propertysheet.h"

QvPlugInTransLws::QvPlugInTransLws(int flag, HINSTANCE module) : LWScene(module) {
  m_flag = flag;
  m_hInstance = module;
}

QvPlugInTransLws::~QvPlugInTransLws() = default;

int QvPlugInTransLws::InitImport() { return 1; }

int QvPlugInTransLws::DoImportDlg(CString &name, int *loadMode) {
  CString title;
  {
    AfxResourceScope resources(m_hInstance);
    title.LoadString(16);
  }
  QvPropertySheet sheet(title, m_hInstance);
  CLwsGeneralPage general(*this, &sheet, m_hInstance);
  CLwsDaylightPage daylight(*this, m_hInstance);
  general.daylight = &daylight;
  daylight.general = &general;
  general.sceneFile = name;
  sheet.AddPage(&general);
  sheet.AddPage(&daylight);
  const int result = sheet.DoModal();
  name = m_options.sceneFile;
  if (loadMode) *loadMode = m_options.loadMode;
  return result;
}

int QvPlugInTransLws::Import(model *m, progressFunc progress, int steps) {
  return ImportScene(m, progress, steps);
}

const char *QvPlugInTransLws::GetImporterId() {
  static CString id;
  if (id.IsEmpty()) {
    AfxResourceScope resources(m_hInstance);
    id.LoadString(8);
  }
  return id;
}

const char *QvPlugInTransLws::GetSuffixList() { return "lws"; }

QvPlugInTrans *PlugInLoader(int flag, HINSTANCE module) {
  return new (std::nothrow) QvPlugInTransLws(flag, module);
}
