// How zrray and zrrayf end: the ray file closed, the output's own clean-up,
// then the status of the shared tool ending.
#pragma once

// Marks the ray file open, so that the ending closes it.
void rayNoteRayFileOpen(int open);
// What the output does before the program ends on a failure (remove a
// partial file); null for nothing.
void raySetFailureCleanup(void (*cleanup)(void));
// Status 0 without a pending error and without `failed`; else 1 (message 308
// with the pending error in verbose mode). Never returns.
[[noreturn]] void rayRaiseError(int failed);
// Ends after a recorded error (errno cleared before recording, so that no
// system text follows), telling it in category 6 first when asked.
[[noreturn]] void rayEndRecorded(int tell);
