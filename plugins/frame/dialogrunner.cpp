/*
 * Plays a script of steps against a dialog, opening it first unless DoModal already has.
 */
#include "dialogrunner.h"

int qvRunDialogHeadless(QvDialogModel &dialog, const std::vector<QvDialogStep> &steps) {
  if (!dialog.IsOpen()) dialog.BeginModal();
  dialog.OnInitDialog();
  for (const QvDialogStep &step : steps) {
    if (!dialog.IsOpen()) break;
    step(dialog);
  }
  if (dialog.IsOpen()) dialog.OnCancel();
  return dialog.Result();
}
