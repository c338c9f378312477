// The mesh-file importer's C interface: the option record, the import, and
// the entry table the plug-in library exports for callers that do not go
// through the plug-in object. The option record is process-wide; every
// import works on its own copy of it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "animflat.h"
#include "geomtypes.h"
#include "qvapi.h"
#include "scenetypes.h"

QV_EXTERN_C_BEGIN

// Block modes and layer modes of the options.
enum { MVX_BLOCKS_NONE = 0, MVX_BLOCKS_SINGLE = 1, MVX_BLOCKS_PER_MESH = 2 };
enum { MVX_LAYERS_SINGLE = 1, MVX_LAYERS_PER_MESH = 2, MVX_LAYERS_PER_OBJECT = 3 };
enum { MVX_NAME_SIZE = 128 };

// Callers pass and receive the record by address: the fields, their order
// and their widths are fixed.
typedef struct mvxImportOptions {
  int32_t units;                   // length unit id of the core library; 3 (m)
  float scale;                     // 1.0
  mat4 axes;                       // axis matrix; "xyz"
  float maxLightRatio;             // relative light multipliers to intensities; 2500
  int32_t continueAfterErrors;     // go on after toolkit errors; 1
  int32_t readTextures;            // 1
  int32_t blockMode;               // MVX_BLOCKS_*; none
  int32_t layerMode;               // MVX_LAYERS_*; per mesh
  char layerName[MVX_NAME_SIZE];   // single layer; "MVX Layer"
  char blockName[MVX_NAME_SIZE];   // single block; "MVX Block"
  // Run state, set by the import in its own copy.
  progressFunc progress;
  int32_t progressSteps;
  float progressDone;              // progress already reported
  int32_t reverseVertices;         // the scaled axes mirror: faces are added reversed
  block *singleBlock;
  layer *singleLayer;
  int32_t importKeyframes;         // 1
  int32_t reserved;                // 0
  int32_t braskFiles;              // cameras parent through their look-at frame; 0
} mvxImportOptions;

// Copies the whole record, run state included, into the process-wide record.
QV_API void mvxSetOptions(const mvxImportOptions *options);
// Fills the defaults (run state untouched); 1.
QV_API int mvxDefaultOptions(mvxImportOptions *options);
// Reads the mesh file into the model (set up with modelInit; emptied first)
// with a copy of the process-wide options; 1, or 0 with the last error set
// (the model partly filled). Toolkit errors it went on after stay listed.
QV_API int mvxImport(model *scene, const char *path, progressFunc progress, int steps);
// Nonzero when the toolkit's error list holds an error.
QV_API int mvxErrorsPending(void);
// Writes the toolkit's error list to the stream; 1.
QV_API int mvxPrintErrors(FILE *out);

// Camera paths of the entry table: an eye path with one key a position key
// (each key's target fixed) and its timing, distance against seconds.
typedef struct mvxCameraPath {
  KeyframeSpline *path;
  MotionSpline *timing;
  int32_t framesPerSecond;   // 30
  float startTime, endTime;  // seconds of the first and last position key
} mvxCameraPath;

typedef struct mvxCameraPathList {
  int32_t cameraCount;
  int32_t pathCount;
  mvxCameraPath *paths;  // owned, one record per camera node; zero for a camera without path
} mvxCameraPathList;

// Every camera node with more than one position key at increasing frames
// becomes a path; the view (null: a default perspective view) gives the
// keys' lens, clip distances and twist. 1, 0 with the list emptied after
// qvmvx 5 to 9 or a toolkit error.
QV_API int mvxReadCameraPaths(const char *path, const struct view *v, mvxCameraPathList *list);
// The path of the first camera that makes one; 1, 0 when there is none or
// after an error (the record stays zero).
QV_API int mvxReadCameraPath(const char *path, const struct view *v, mvxCameraPath *record);
// Deletes every record's splines and frees the array; the list becomes
// empty (null ignored).
QV_API void mvxFreeCameraPaths(mvxCameraPathList *list);

// The exported entry table, filled when the library is loaded.
typedef struct mvxEntryTable {
  void (*setOptions)(const mvxImportOptions *);
  int (*defaultOptions)(mvxImportOptions *);
  int (*import)(model *, const char *, progressFunc, int);
  int (*readCameraPaths)(const char *, const struct view *, mvxCameraPathList *);
  int (*readCameraPath)(const char *, const struct view *, mvxCameraPath *);
  void (*freeCameraPaths)(mvxCameraPathList *);
  int (*errorsPending)(void);
  int (*printErrors)(FILE *);
} mvxEntryTable;

QV_API extern mvxEntryTable mvxFunctionTable;

QV_EXTERN_C_END
