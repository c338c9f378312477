// The output file of a program that replaces it through a temporary file:
// whether it can be written, that it is none of the run's inputs, and the
// rename that puts the finished temporary file in its place.
#pragma once

// true when the output can be written: a folder is refused (message
// 27066), an existing file must be writable (else message 6), a new one's
// folder (else message 7); the messages are told in category 6 with the
// program name and the system's reason.
bool toolCheckOutput(const char *output);
// Whether a name given for an output names a folder whatever is added to
// it: it ends with a separator, or its last name is "." or "..".
bool toolNamesFolder(const char *name);
// The name given for an output, before the program completes it (adds
// its extension): false after message 27066 when it names a folder.
bool toolCheckOutputName(const char *named);
// The temporary file takes the mode of an existing output and then its name
// in one rename, so that the output is never missing; false when the rename
// failed (the temporary file is left for the caller to remove).
bool toolRenameOver(const char *temporary, const char *output);
// Removes the unfinished files that runs killed while writing `output` left
// beside it (fileRemoveStaleTemporaries), telling each (message 28320);
// `kept` (or null), a file the run reads, stays.
void toolRemoveStaleTemporaries(const char *output, const char *kept);

// The inputs of the run, which no output may replace: each program names
// every file it reads once its options are known. An empty name or "-"
// (standard input) is none.
void toolNoteInput(const char *input);
// Forgets the noted inputs (a new run in the same process).
void toolForgetInputs(void);
// Whether a run that rewrites its solution input writes over it: the
// output, as completed by the program (its extension), is the input, by
// name or by identity ("-o room" for room.zr is the input in place).
bool toolOutputIsInPlace(const char *output, const char *input);
// false when `output` is one of the noted inputs (toolSameFile), after
// recording message 27050 with the program name, the output and the input;
// the program then ends with status 1 before anything is written.
bool toolCheckNotInput(const char *output);
// toolCheckNotInput, except that `allowed` (an input the run has read before
// it writes the output) may be replaced.
bool toolCheckNotInputBut(const char *output, const char *allowed);
