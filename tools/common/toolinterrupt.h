// Console interrupts: SIGINT, and SIGTERM with SIGHUP and SIGXCPU taken as
// it is (stopsignals.h). Handlers run on the main thread (a signal another
// thread takes is passed on to it), so that holding the signals there holds
// them for the process and a handler never runs beside the main thread's
// writes; they only set flags, write prepared texts and end the process
// with async-signal-safe calls; the main loop reads the flags.
//
// Signals that come together are one interrupt: a supervisor (timeout, a
// batch system) sends SIGTERM to the program and then to its process group,
// and a terminal's Ctrl-C reaches every process of the job. A signal is a
// second interrupt, which a program may take as "stop at once", only when
// it comes a window (1 s, or QV_INTERRUPT_WINDOW seconds) or more after the
// first; one within it is the first interrupt again. SIGXCPU is never a
// second interrupt: the system repeats it for every second of CPU time
// beyond the soft limit, whether or not the first is being taken.
//
// The programs start with the stop signals held (toolstarthold.cpp): one
// that comes while the libraries load waits for toolStart, whose handler
// takes it as an interrupt.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "qvapi.h"

// The run's own temporary files (a solution's checkpoint file, a frame's
// tiles and fields), listed where a handler can read them; the list is
// replaced whole while the stop signals are held. Unlike the writers'
// list (tempfiles.h) it has no size limit.
void toolListTemporaries(const std::vector<std::string> &names);
// Unlinks the listed files; safe inside a handler.
void toolRemoveTemporaries(void);

QV_EXTERN_C_BEGIN

typedef void (*toolSignalHandler)(int signal);

typedef enum toolInterruptKind {
  TOOL_INTERRUPT_FIRST,   // the run's first interrupt
  TOOL_INTERRUPT_REPEAT,  // a signal of the first interrupt again (within the window)
  TOOL_INTERRUPT_SECOND,  // a later interrupt
} toolInterruptKind;

// What the signal being handled is to the run; safe inside a handler.
toolInterruptKind toolInterruptTake(int signal);
// The window in seconds within which a signal belongs to the first
// interrupt (0 or more; 1 until set).
void toolSetInterruptWindow(double seconds);
double toolInterruptWindow(void);

// Installs the handler for SIGINT (sigaction); 1, or 0 when it cannot be installed.
int toolOnInterrupt(toolSignalHandler handler);
// Installs the handler for SIGTERM, SIGHUP and SIGXCPU, as toolOnInterrupt.
// A SIGHUP the program was started ignoring (nohup) stays ignored. After a
// hang-up nobody may read what the program tells: writes to a closed pipe
// then fail instead of ending it by SIGPIPE.
int toolOnTerminate(toolSignalHandler handler);
// Holds back (1) or lets through (0) the stop signals, so that work that
// must not be cut short completes before a waiting interrupt is handled.
void toolHoldInterrupts(int hold);
// Writes the text to the standard error stream; safe inside a handler.
void toolWriteSignalSafe(const char *text);
// The handler of a program that ends at an interrupt: writes the text of
// toolTellOnInterrupt, removes the run's and the writers' temporary files
// and ends with status 1 (not by the signal). A repeat of an interrupt's
// signal (toolInterruptTake) is left to the ending already under way.
void toolStopOnSignal(int signal);

QV_EXTERN_C_END

// From now on the stop signals end the program through toolStopOnSignal,
// which tells `lastLine` (a line end is added): where the work is and how
// to go on. The text is made here, since formatting is not safe in a handler;
// a later call replaces it.
void toolTellOnInterrupt(const std::string &lastLine);

// Also writes `bytes` to the file `name` at an interrupt, before the text of
// toolTellOnInterrupt, which `failedText` replaces when the file cannot be
// written; "" writes no file. The names and bytes are made here, since a
// handler may only open, write and close.
void toolWriteOnInterrupt(const std::string &name, const std::string &bytes, const std::string &failedText);
// A failure that stops the work where an interrupt would (a full disk):
// the file of toolWriteOnInterrupt written and `lines` told (the file's
// failed text instead when it cannot be written), as the handler would.
void toolTellStoppedHere(const std::string &lines);

// The words as one line a shell reads back: words with other characters
// than letters, digits and "_-.,/:=+@%" are put in single quotes.
std::string toolShellLine(const std::string &program, const std::vector<std::string> &words);
// Where the frames of a list not yet made are listed for the command that
// goes on: "walk.rgb" gives "walk.partial.ff".
std::string toolFramesLeftName(const std::string &output);
// A number as an option's word in such a line, with "%g" (six significant
// digits): "9.5", "20", "0.25".
std::string toolNumberWord(double value);

// The words of the command that continues an interrupted picture run
// (zrrender, zrray, zrrayf), rebuilt from its own words (the program's
// arguments after its name, the last two being the input and the output):
// "-recover" with the kept file in place of any given (none when nothing is
// kept); in an animation "-sf" with the interrupted frame, or "-ff" with the
// list of the frames left; in a list of views the interrupted view and those
// after it, one alone as "-vf" with that view's picture as the output (a
// single view is drawn under the output's own name). The pictures it makes
// take the names the whole run would have given them.
struct toolContinuation {
  std::string partial;                 // the kept file, or ""
  int frame = -1;                      // the animation's frame, or -1
  std::string framesLeft;              // the list of the frames left, or ""
  std::vector<std::string> viewsLeft;  // the list's interrupted view and those after it
  std::string imageName;               // the interrupted view's picture
};
std::vector<std::string> toolContinueWords(const std::vector<std::string> &words, const toolContinuation &at);
