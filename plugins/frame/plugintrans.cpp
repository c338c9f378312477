/*
 * Default answers for a translator that offers nothing, so a plug-in overrides just the operations
 * it supports. The Init and work calls return 0, whereas the dialogs return 2, their value for not
 * confirmed; the texts are empty strings, not null.
 */
#include "plugintrans.h"

QvPlugInTrans::~QvPlugInTrans() = default;

int QvPlugInTrans::InitImport() { return 0; }
int QvPlugInTrans::DoImportDlg(CString &, int *) { return 2; }
int QvPlugInTrans::Import(model *, progressFunc, int) { return 0; }
const char *QvPlugInTrans::GetImporterId() { return ""; }
int QvPlugInTrans::InitExport() { return 0; }
int QvPlugInTrans::DoExportDlg(CString &) { return 2; }
int QvPlugInTrans::Export(model *, progressFunc, int) { return 0; }
const char *QvPlugInTrans::GetExporterId() { return ""; }
const char *QvPlugInTrans::GetSuffixList() { return ""; }
const char *QvPlugInTrans::GetVersion() { return "0.00"; }
const char *QvPlugInTrans::GetCompatibleKivVersion() { return "0.00"; }
QvPlugInTrans::ModelType QvPlugInTrans::GetSupportedModelType() { return ModelKiv; }
