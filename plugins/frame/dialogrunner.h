// The headless runner of dialog models: a script of steps plays the user.
#pragma once

#include <functional>
#include <vector>

#include "dialogmodel.h"
#include "qvapi.h"

// One step of a script: acts on the open dialog (edits controls, clicks).
using QvDialogStep = std::function<void(QvDialogModel &)>;

// Runs a dialog without a window: OnInitDialog, then the steps in turn
// until the dialog ends; a script that runs out cancels it. The value the
// dialog ended with.
QV_API int qvRunDialogHeadless(QvDialogModel &dialog, const std::vector<QvDialogStep> &steps);
