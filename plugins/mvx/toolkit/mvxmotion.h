// Camera motions of the keyframe section: a camera node 0xB003 with its
// target node 0xB004 of the same name.
#pragma once

#include "mvxtoolkit.h"

QV_EXTERN_C_BEGIN

typedef struct MvxMotionTrack {
  int keyCount;
  uint16_t flags;        // from the track head
  MvxKey *keys;          // owned
  float *values;         // owned, keyCount x the track's floats per value
} MvxMotionTrack;

typedef struct MvxCameraMotion {
  char name[11];
  char parent[11 + 1 + 11]; // "name" or "name.instance" of the parent node
  uint16_t flags1, flags2;
  MvxMotionTrack position;  // 3 floats a key
  MvxMotionTrack fov;       // degrees
  MvxMotionTrack roll;      // degrees
  char targetParent[11 + 1 + 11];
  MvxMotionTrack targetPosition;
  uint16_t targetFlags1, targetFlags2;
} MvxCameraMotion;

// Fills the record (allocated when *record is null) of the index-th camera
// node in list order; nothing when the index or the node is not found.
QV_API void GetCameraMotionByIndexMvx(MvxDatabase *database, int index, MvxCameraMotion **record);
QV_API void ReleaseCameraMotionMvx(MvxCameraMotion **record); // frees the record and its arrays

QV_EXTERN_C_END
