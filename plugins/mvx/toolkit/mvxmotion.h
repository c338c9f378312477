// Motions of the keyframe section: a node of one kind with its tracks, and
// for cameras and spotlights the target node of the same name.
#pragma once

#include "mvxtoolkit.h"

QV_EXTERN_C_BEGIN

typedef struct MvxMotionTrack {
  int keyCount;
  uint16_t flags;        // from the track head
  MvxKey *keys;          // owned
  float *values;         // owned, keyCount x the track's floats per value; null for morph and hide tracks
  char (*names)[13];     // owned, morph tracks only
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

typedef struct MvxObjectMotion {
  char name[11];
  char instance[11];        // 0xB011, empty when none
  char parent[11 + 1 + 11];
  uint16_t flags1, flags2;
  float pivot[3];           // 0xB013
  float box[6];             // 0xB014: minimum, then maximum
  float morphSmoothing;     // 0xB015, degrees
  MvxMotionTrack position;  // 3 floats a key
  MvxMotionTrack rotation;  // angle in radians, then the axis
  MvxMotionTrack scale;     // 3 floats a key
  MvxMotionTrack morph;     // a name a key
  MvxMotionTrack hide;      // keys only
} MvxObjectMotion;

typedef struct MvxOmnilightMotion {
  char name[11];
  char parent[11 + 1 + 11];
  uint16_t flags1, flags2;
  MvxMotionTrack position;
  MvxMotionTrack colour;    // 3 floats a key
} MvxOmnilightMotion;

typedef struct MvxSpotlightMotion {
  char name[11];
  char parent[11 + 1 + 11];
  uint16_t flags1, flags2;
  MvxMotionTrack position;
  MvxMotionTrack colour;
  MvxMotionTrack hotspot;   // degrees
  MvxMotionTrack falloff;   // degrees
  MvxMotionTrack roll;      // degrees
  char targetParent[11 + 1 + 11];
  MvxMotionTrack targetPosition;
  uint16_t targetFlags1, targetFlags2;
} MvxSpotlightMotion;

// Each fills the record (allocated when *record is null) of the index-th
// node of its kind in node-list order, taking the first node listed under
// that name; nothing when the index or the node is not found. The releases
// free the record and its arrays and null the pointer.
QV_API void GetCameraMotionByIndexMvx(MvxDatabase *database, int index, MvxCameraMotion **record);
QV_API void ReleaseCameraMotionMvx(MvxCameraMotion **record);
QV_API void GetObjectMotionByIndexMvx(MvxDatabase *database, int index, MvxObjectMotion **record);
QV_API void ReleaseObjectMotionMvx(MvxObjectMotion **record);
QV_API void GetOmnilightMotionByIndexMvx(MvxDatabase *database, int index, MvxOmnilightMotion **record);
QV_API void ReleaseOmnilightMotionMvx(MvxOmnilightMotion **record);
QV_API void GetSpotlightMotionByIndexMvx(MvxDatabase *database, int index, MvxSpotlightMotion **record);
QV_API void ReleaseSpotlightMotionMvx(MvxSpotlightMotion **record);

QV_EXTERN_C_END
