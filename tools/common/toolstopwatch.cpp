/*
 * Keeps one process-wide pair of wall-clock stamps, overwritten at each start or stop, and
 * subtracts them for the elapsed time.
 */
#include "toolstopwatch.h"

#include <ctime>

#include "qvmessage.h"
#include "tool.h"

namespace {

toolTimeStamp startStamp, stopStamp;

}  // namespace

toolTimeStamp toolTimeNow(void) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Division truncates: 999999999 ns gives 999, never 1000.
  return {static_cast<int64_t>(now.tv_sec), static_cast<int32_t>(now.tv_nsec / 1000000)};
}

void toolStopwatch(int on) { (on ? startStamp : stopStamp) = toolTimeNow(); }

double toolElapsedSeconds(void) { return toolElapsedBetween(&startStamp, &stopStamp); }

void toolTellElapsed(int message) {
  // Stamped before any telling, so output time is not counted.
  toolStopwatch(0);
  toolTellEmptyLine(MSG_INFO);
  messageTell("qvmsg", MSG_INFO, message, toolElapsedSeconds());
  toolTellEmptyLine(MSG_INFO);
}

double toolElapsedBetween(const toolTimeStamp *start, const toolTimeStamp *stop) {
  int64_t seconds = stop->seconds - start->seconds;
  int32_t milliseconds = stop->milliseconds - start->milliseconds;
  // From 10 s 900 ms to 12 s 100 ms, 2 and -800 become 1 and 200: 1.2.
  if (milliseconds < 0) {
    milliseconds += 1000;
    seconds -= 1;
  }
  return static_cast<double>(seconds) + milliseconds / 1000.0;
}
