// Progress lines: one record per long operation, fed by the program's
// progressFunc with a fraction from 0 to 1, and with -1 after the
// operation so that the next output starts on a clean line. Nothing is
// shown outside verbose mode; with "-nr" only the line ends are told.
#pragma once

#include "qvapi.h"

QV_EXTERN_C_BEGIN

typedef struct toolProgress {
  int endMessage;       // tells the line end: one argument, 80 - shownLength blanks
  int progressMessage;  // spinner character, percent and the extra text when there is one
  int counter;          // spinner position: "|/-\\" at counter mod 4
  int shownLength;      // length of the first text shown since the last line end, 0 when none
} toolProgress;

// A negative fraction ends the line (message endMessage) and resets the
// shown length; any other shows the spinner and the fraction x 100
// truncated to a percent (message progressMessage in category 4, without a
// line end), with `extra` as a third argument unless it is null.
void toolProgressShow(toolProgress *progress, float fraction, const char *extra);

QV_EXTERN_C_END
