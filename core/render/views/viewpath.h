// Camera paths in plain text files: frame by frame eye and target points,
// scaled by a caller's unit factor.
#pragma once

#include <cstdint>

#include "geomtypes.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

typedef struct viewPathFrame {
  vec3 eye;
  vec3 target;
} viewPathFrame;

// Allocated by the readers; the caller frees `frames` and then the record with free().
typedef struct viewPath {
  int32_t frameCount;     // frames read
  viewPathFrame *frames;
} viewPath;

// Reads a counted path file ("Total frames: n", then "target "/"camera " line
// pairs or "view file " lines). A new path with the frames actually found;
// null for a null name, an unopenable file (message 6434), no header or
// exhausted memory. View files give their own eye and target, unscaled.
QV_API viewPath *viewPathReadFile(const char *name, float scale);
// Reads a frame list file ("frame " line, then "camera " lines of eye and
// target). A new path; null for a null name, an unopenable file (message
// 6434), no "frame " line or exhausted memory.
QV_API viewPath *viewFramesReadFile(const char *name, float scale);

QV_EXTERN_C_END
