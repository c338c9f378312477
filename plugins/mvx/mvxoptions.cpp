// The process-wide option record, the toolkit's error list as callers see
// it, and the exported entry table.
#include <cstring>

#include "geommat.h"
#include "mvxconvert.h"

namespace {

// Keeps the one set of import options the process shares and passes on the toolkit's errors. The
// first call of mvxOptions fills the record with the defaults; mvxSetOptions replaces it whole, so
// a caller fills a complete record first. The entry table offers these functions together with the
// import and camera path calls.
mvxImportOptions defaults() {
  mvxImportOptions o{};
  mvxDefaultOptions(&o);
  return o;
}

}  // namespace

mvxImportOptions &mvxOptions() {
  static mvxImportOptions options = defaults();
  return options;
}

void mvxSetOptions(const mvxImportOptions *options) {
  // A null pointer leaves the current options as they are.
  if (options) mvxOptions() = *options;
}

int mvxDefaultOptions(mvxImportOptions *o) {
  // Only the fields named below are written; the rest keep what the caller's record held.
  if (!o) return 0;
  o->units = 3;
  o->scale = 1.0f;
  geomMat4Identity(&o->axes);
  geomMat4FromAxes("xyz", &o->axes, 1);
  o->maxLightRatio = 2500.0f;
  o->continueAfterErrors = 1;
  o->readTextures = 1;
  o->blockMode = MVX_BLOCKS_NONE;
  o->layerMode = MVX_LAYERS_PER_MESH;
  std::strcpy(o->layerName, "MVX Layer");
  std::strcpy(o->blockName, "MVX Block");
  o->importKeyframes = 1;
  o->reserved = 0;
  o->braskFiles = 0;
  return 1;
}

int mvxErrorsPending(void) { return ErrorPendingMvx(); }

int mvxPrintErrors(FILE *out) {
  if (out) PrintErrorListMvx(out);
  return 1;
}

mvxEntryTable mvxFunctionTable = {mvxSetOptions,     mvxDefaultOptions,  mvxImport,
                                  mvxReadCameraPaths, mvxReadCameraPath, mvxFreeCameraPaths,
                                  mvxErrorsPending,  mvxPrintErrors};
