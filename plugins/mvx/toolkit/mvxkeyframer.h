// Keyframer settings and keyframe node counts of a mesh database.
#pragma once

#include "mvxtoolkit.h"

QV_EXTERN_C_BEGIN

typedef struct MvxKfSet {
  int length;        // animation length in frames, 30
  int currentFrame;  // 0
  int segmentInUse;  // 1 when the file has an active segment
  int segmentFirst;  // 0
  int segmentLast;   // 30
} MvxKfSet;

// Allocates *record with its defaults and fills it; inserts an empty
// keyframe section 0xB000 when the root has none. Errors 1, 2, 5, 6.
QV_API void GetKfSetMvx(MvxDatabase *database, MvxKfSet **record);
QV_API void ReleaseKfsetMvx(MvxKfSet **record);  // frees, nulls the pointer

// Node counts by kind, from the keyframe node name list; 0 on error.
QV_API int GetCameraNodeCountMvx(MvxDatabase *database);
QV_API int GetObjectNodeCountMvx(MvxDatabase *database);
QV_API int GetOmnilightNodeCountMvx(MvxDatabase *database);
QV_API int GetSpotlightNodeCountMvx(MvxDatabase *database);
// Rebuilds the node name list (children 0xB001 to 0xB007 of 0xB000) when stale.
QV_API void UpdateNodeListMvx(MvxDatabase *database);

QV_EXTERN_C_END
