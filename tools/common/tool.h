// What every command-line program does the same way: start-up, the
// verbose and no-running-line switches, telling empty lines and the
// pending error, the overwrite question and the exit status. The
// programs are single-threaded; this state is process-wide.
#pragma once

#include <cstdio>

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Exit statuses.
enum {
  TOOL_EXIT_SUCCESS = 0,  // success, the usage text, an overwrite declined
  TOOL_EXIT_FAILURE = 1,  // an error pending at the end, bad options, a failure told
};

// Start-up: the locale of every category from the environment but the
// numbers' (always "C"), no pending error, argument 0 kept as the program
// name, the banner (message 1), and the stop signals let through: from now
// on an interrupt ends the run with status 1 ("interrupted; nothing is
// written") until the program tells more (toolTellOnInterrupt).
void toolStart(int argc, char **argv);
// toolStart without the locale: for a program that keeps the one it was
// started in; numbers are "C" all the same.
void toolStartKeepingLocale(int argc, char **argv);
// QV_MESH_MEMORY, for the programs that refine a mesh: one that cannot be
// used is told, naming the variable and its value, and the program ends
// with TOOL_EXIT_FAILURE before any work (toolStart does the same for
// QV_THREADS, and tells a count held to its largest value).
void toolCheckMeshMemorySetting(void);
// The program name as typed; "" before toolStart.
const char *toolProgramName(void);
// 1 for no arguments or "-h" alone: the program prints its usage and ends with 0.
int toolWantsUsage(int argc, char **argv);
// toolStart, then for no arguments or "-h" alone the usage printed: 1, and
// the program ends with TOOL_EXIT_SUCCESS; else 0.
int toolStartOrUsage(int argc, char **argv, void (*usage)(void));

// The "-v" and "-nr" switches (both off at start).
void toolSetVerbose(int on);
int toolIsVerbose(void);
void toolSetNoRunningLine(int on);
int toolHasNoRunningLine(void);

// Tells an empty line in the category.
void toolTellEmptyLine(int category);
// Tells the pending error's text in category 6; 1 when one was pending, else 0.
// The ending does not tell a text told here again.
int toolTellPendingError(void);
// Records message `number` of "qvmsg" as the pending error, followed by ": "
// and the reason already pending (a reader's own error), when there is one.
void toolSetErrorKeepingReason(int number, ...);
// toolSetErrorKeepingReason for a message that names `file`: a reason that
// begins with the file's name ("room.zm, line 12: ...", "room.zm: ...") is
// kept without it, so that the line names the file once.
void toolSetFileErrorKeepingReason(const char *file, int number, ...);

// The texts of the option-error ending: message 38 with the program name in
// `category`, the pending error's text in category 6 and an empty line in
// `category`. The program then prints its usage and exits with 1.
void toolTellOptionError(int category);
// toolTellOptionError, then the usage; TOOL_EXIT_FAILURE, the program's status.
int toolRefuseOptions(int category, void (*usage)(void));
// Tells in category 6 the line of an option no entry knows, in the words of
// toolTellOptionError's with message 36, as every program tells it.
void toolTellUnknownOption(const char *word);
// Prints the usage asked for ("-h", or no arguments) on the standard output,
// where a pager or grep reads it; usage after a wrong option stays on the
// standard error stream with the error.
void toolTellUsage(void (*usage)(void));

// Asks whether to overwrite `output` (message 8) and reads answers from
// `in`: 1 for an answer starting with "y" or "Y"; 0 for "n" or "N", and at
// the end of the input or on a read error; any other answer asks again.
int toolAskOverwrite(FILE *in, const char *output);

// The exit status at the end of a run: 1 when an error is pending (told
// once on standard error, prefixed by the program name unless the text
// already starts with it) or when `failed` says the program told a
// failure; else 0.
int toolEndStatus(int failed);
// The end of a run that writes through a temporary file: the temporary
// file (null or "": none) removed when a failed step left it, then
// toolEndStatus(failed).
int toolEndRun(const char *temporary, int failed);
// Exits with toolEndStatus(failed).
[[noreturn]] void toolRaiseError(int failed);

QV_EXTERN_C_END
