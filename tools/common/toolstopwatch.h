// The "-time" stopwatch: two wall-clock stamps in whole seconds and milliseconds.
#pragma once

#include <cstdint>

#include "qvapi.h"

QV_EXTERN_C_BEGIN

typedef struct toolTimeStamp {
  int64_t seconds;
  int32_t milliseconds;  // 0..999
} toolTimeStamp;

// The wall clock now.
toolTimeStamp toolTimeNow(void);
// On records the start stamp, off the stop stamp.
void toolStopwatch(int on);
// Stop minus start in seconds, the milliseconds borrowed from the seconds
// when negative and added as thousandths.
double toolElapsedSeconds(void);
// The same between two given stamps.
double toolElapsedBetween(const toolTimeStamp *start, const toolTimeStamp *stop);
// Stops the stopwatch and tells message `message` of "qvmsg" with the
// elapsed seconds between two empty lines, in category 4.
void toolTellElapsed(int message);

QV_EXTERN_C_END
