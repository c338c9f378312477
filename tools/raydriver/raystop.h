// The stop signals (stopsignals.h) of zrray and zrrayf. While the rows of
// an image are traced, the first interrupt is taken after the row being
// traced, so that the rows so far can be kept as a partial image that
// "-recover" continues; a second interrupt (toolinterrupt.h: not a repeat
// of the first one's signal) ends at once, keeping the rows written whole so
// far. Outside the rows (reading the solution, waiting for a frame number)
// the first ends at once. Every way ends with status 1 after lines that say
// where the work is. What the lines say is rayinterrupt's.
#pragma once

#include <string>
#include <vector>

// Installs the handlers of the stop signals, which end at once after
// writing `text` until rayStopAfterRows.
void rayStopInstall(const std::string &text);
// An interrupt from now on ends at once after writing `text`.
void rayStopAtOnce(const std::string &text);
// The first interrupt from now on only asks the run to stop after its row
// (rayStopSignal); a second one does what rayStopPrepare set.
void rayStopAfterRows(void);
// The signal that asked the run to stop, or 0.
int rayStopSignal(void);

// What a second interrupt does at once for the image being written.
struct rayStopNow {
  std::string writing, kept;        // the file renamed to `kept`, when both are given
  std::string listName, listBytes;  // a file written, when a name is given
  std::string text;                 // told
  std::string listFailedText;       // told instead when the list cannot be written
};
void rayStopPrepare(const rayStopNow &stop);
// The rows of the file being written that are whole on disk, for a second
// interrupt: the open descriptor `fd` is cut to `bytes` (they end the last
// whole row) and, when `heightAt` is not negative, the little-endian 16-bit
// number of `rows` put there, before the file takes its kept name. An `fd`
// of -1 leaves the file as it is (an output whose flushed rows are whole).
void rayStopRowsWhole(int fd, long long bytes, int rows, long long heightAt);
// Ends the process with status 1 after removing the temporary files still
// listed.
[[noreturn]] void rayStopEnd(void);

// Where an interrupted image's rows are kept: "room.rgb" gives
// "room.partial.rgb"; with another extension, "lum.txt" and "txt" give
// "lum.partial.txt".
std::string rayPartialName(const std::string &output, const char *extension = "rgb");
