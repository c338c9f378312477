// zrrad, the radiosity processor: turns a preparation file (".zm") into a
// solution file (".zr"), or goes on processing a solution, writing
// checkpoints to a temporary ".tzr" file that replaces the output once it
// is complete.
#pragma once

#include <csignal>

// The program: the exit status (0 after success, the usage or a declined
// overwrite; 1 after any failure).
int radMain(int argc, char **argv);

// Progress lines of loading, writing and meshing.
void radLoadProgress(float fraction);
void radWriteProgress(float fraction);
void radMeshProgress(float fraction);

// Tells the statistics (messages 109 to 111); the model's bytes count in the memory figure.
void radReportStatistics(double modelBytes);

// Keeps memory back for the step under way: the first allocation that
// fails (pool block or new) gives it up and tells the solution that memory
// ran out, so that no element is split any more.
void radReserveMemory(void);

// Set by the first interrupt; the loop stops after the current step.
extern volatile sig_atomic_t radStopRequested;
// Keeps the temporary name and the interrupt texts ready for the handlers,
// then installs radOnInterrupt for SIGINT and SIGTERM; from the reading of
// the input on.
void radInstallInterrupts(const char *temporaryName);
// First interrupt: the stop flag, the second handler for either signal,
// messages 106 and 107.
void radOnInterrupt(int signal);
// Second interrupt: removes the temporary file and the writers' unfinished
// files, says so in one line and ends with status 1 at once.
void radOnSecondInterrupt(int signal);
