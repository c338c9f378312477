// zrrad, the radiosity processor: turns a preparation file (".zm") into a
// solution file (".zr"), or goes on processing a solution, writing
// checkpoints to a temporary ".tzr" file that replaces the output once it
// is complete.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>

// The program: the exit status (0 after success, the usage or a declined
// overwrite; 1 after any failure).
int radMain(int argc, char **argv);

// Progress lines of loading, writing and meshing.
void radLoadProgress(float fraction);
void radWriteProgress(float fraction);
void radMeshProgress(float fraction);
// The running line of a long step: the share of the shot's receiver points done.
void radStepProgress(float share);

// Tells the statistics (messages 109 to 111); the model's bytes count in the memory figure.
void radReportStatistics(double modelBytes);

// Keeps memory back for the step under way: the first allocation that
// fails (pool block or new) gives it up and tells the solution that memory
// ran out, so that no element is split any more. From then on pool blocks
// are counted, and the write's reserve grows with them.
void radReserveMemory(void);
// Keeps at least `bytes` back for writing the solution, apart from the
// step's reserve; false when they cannot be had (the reserve held before
// stays).
bool radKeepWriteReserve(std::size_t bytes);
// While a solution is written (1), an allocation that fails gives up the
// write's reserve instead of the step's.
void radSetWriting(int writing);
// The pools' own block source back, and the write's reserve given up: at
// the end of the run.
void radEndReserves(void);

// Set by the first interrupt: the step under way is abandoned (the shots
// poll it) and the loop stops.
extern std::atomic<int> radStopRequested;
// Keeps the interrupt texts ready for the handler, then installs
// radOnInterrupt for the stop signals; from the reading of the input on.
void radInstallInterrupts(const char *output);
// A step of the run is whole: a first interrupt from now on writes it.
void radStepWhole(void);
// The output now holds the step: a second interrupt says so.
void radOutputHolds(const char *output, int step);
// The interrupt (toolInterruptTake). The first sets the stop flag and
// tells what the run will do; a repeat of its signal is ignored; a second
// interrupt removes the temporary file and the writers' unfinished files,
// so that the output stays as it was or as its last write left it, says
// so in one line and ends with status 1 at once.
void radOnInterrupt(int signal);
