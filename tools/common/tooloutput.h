// The output file of a program that replaces it through a temporary file:
// whether it can be written, and the rename that puts the finished
// temporary file in its place.
#pragma once

// true when the output can be written: an existing file must be writable
// (else message 6), a new one's folder (else message 7); the messages are
// told in category 6 with the program name.
bool toolCheckOutput(const char *output);
// The temporary file takes the mode of an existing output and then its name
// in one rename, so that the output is never missing; false when the rename
// failed (the temporary file is left for the caller to remove).
bool toolRenameOver(const char *temporary, const char *output);
