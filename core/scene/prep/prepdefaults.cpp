// The defaults sections of model files, read and written through the
// engine's functions that the library installs.
#include "prep_private.h"
#include "prepfile.h"

namespace {
// These settings are shared by the whole process and stay null until a setter installs a function.
prepDefaultsReadFn readAscii = nullptr;
prepDefaultsWriteFn writeAscii = nullptr;
prepDefaultsReadFileFn readFile = nullptr;
prepDefaultsCheckFn checkAscii = nullptr;
bool lengthsBound = false;
}  // namespace

void prepSetDefaultsCheck(prepDefaultsCheckFn check) { checkAscii = check; }
void modelSetLengthsBoundByModel(int on) { lengthsBound = on != 0; }
bool prepLengthsBoundByModel() { return lengthsBound; }

int prepCheckDefaultsAscii(FILE *stream, const box3 *extent) {
  // With no check installed the section passes, unlike the readers below, which answer 0 when
  // nothing is installed.
  return checkAscii ? checkAscii(stream, extent) : 1;
}

void prepSetDefaultsAccess(prepDefaultsReadFn read, prepDefaultsWriteFn write,
                           prepDefaultsReadFileFn readNamed) {
  readAscii = read;
  writeAscii = write;
  readFile = readNamed;
}

int prepReadDefaultsAscii(FILE *stream, int pathsOnly) {
  return readAscii ? readAscii(stream, pathsOnly) : 0;
}
int prepWriteDefaultsAscii(FILE *stream) { return writeAscii ? writeAscii(stream) : 0; }
int prepReadDefaultsFile(const char *name) { return readFile ? readFile(name) : 0; }

int modelReadDefaultsFile(const char *name, model *m) {
  // Its destructor runs at the return, after the merge. The model therefore takes the lists the
  // file set before the solution gets its earlier ones back.
  SolutionListsKept kept;
  int result = prepReadDefaultsFile(name);
  if (m) prepMergeSolutionLists(m);
  return result;
}
