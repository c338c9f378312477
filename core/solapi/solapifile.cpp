// The solution API's files: reading, merging and writing solution files
// with the solution's current view and tables, and preparing what was read.
#include "solapi.h"
#include "solapi_private.h"
#include "solfile.h"
#include "surflistedit.h"

namespace {

solFileTables currentTables() {
  return {solGetView(), solGetAttrTable(), solGetTextureTable(), solGetLayerTable(),
          solGetSourceTable()};
}

}  // namespace

int solReadFile(const char *name, progressFunc progress, int steps) {
  // Everything read replaces the solution, in the solution's own tables.
  solSetTables(nullptr, nullptr, nullptr, nullptr, nullptr);
  if (name) solSetReadName(name);
  const solFileTables tables = currentTables();
  // The preparation below takes each surface as the reader prepared it.
  solReadSetPrepare(1);
  const int result = solReadNamedFile(&tables, progress, steps, 0);
  solReadSetPrepare(0);
  if (result == -1 || steps == -1) {
    surfListForgetPrepared();
    return result;
  }
  solSetPrepareProgress(progress);
  solPrepare();
  solSetPrepareProgress(nullptr);
  return result;
}

int solMergeFile(const char *name, progressFunc progress, int steps) {
  if (name) solSetReadName(name);
  const solFileTables tables = currentTables();
  solReadSetPrepare(1);
  const int result = solReadNamedFile(&tables, progress, steps, 1);
  solReadSetPrepare(0);
  if (result == -1) {
    surfListForgetPrepared();
    return 0;
  }
  solPrepare();
  return 1;
}

int solWriteFile(const char *name, progressFunc progress, int steps, int visibleLayers) {
  if (name) solSetWriteName(name);
  const solFileTables tables = currentTables();
  return solWriteNamedFile(&tables, progress, steps, visibleLayers);
}
