#include "lwsplugin.h"

#include <cstdlib>
#include <cwchar>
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

void imageSgiErrorToStatusBar(char *text) {
  if (!text) return;
  std::mbstate_t state{};
  for (char *p = text; *p;) {
    std::size_t n = std::mbrlen(p, MB_CUR_MAX, &state);
    if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      // Not a valid character: one byte, and the conversion starts afresh.
      state = std::mbstate_t{};
      n = 1;
    }
    if (n == 1 && (*p == '\n' || *p == '\t')) *p = ' ';
    p += n;
  }
  qvHost().SetStatusText(text);
}
