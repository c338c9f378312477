// Mesh objects of a mesh database: named objects 0x4000 holding a triangle
// mesh 0x4100, in the order of the database's object name list.
#pragma once

#include "mvxtoolkit.h"

QV_EXTERN_C_BEGIN

typedef struct MvxMaterialGroup {
  char name[17];
  uint16_t faceCount;
  uint16_t *faces;          // owned face indices
} MvxMaterialGroup;

typedef struct MvxMeshObject {
  char name[11];
  uint8_t flags[8];         // presence of 0x4010, 0x4011, 0x4013, 0x4012, 0x4014, 0x4017, 0x4016, 0x4015
  uint16_t vertexCount;
  float (*vertices)[3];     // owned
  uint16_t vertexFlagCount;
  int16_t *vertexFlags;     // owned
  uint16_t texVertCount;
  float (*texVerts)[2];     // owned
  int hasMapping;
  MvxMapping mapping;
  float matrix[12];         // three axis rows, then the origin
  uint16_t faceCount;
  uint16_t (*faces)[4];     // owned
  uint16_t groupCount;
  MvxMaterialGroup *groups; // owned, file order
  uint32_t smoothingCount;
  uint32_t *smoothing;      // owned, one mask per face as stored
  int hasBoxMap;
  char boxMap[6][17];
  uint8_t colourIndex;
  char extraName[13];
  int extraSize;
  unsigned char *extraData; // owned
} MvxMeshObject;

QV_API int GetMeshCountMvx(MvxDatabase *database);  // named objects holding 0x4100; 0 on error
// Fills the record (allocated when *record is null) of the index-th mesh
// object; nothing when the index is out of range.
QV_API void GetMeshByIndexMvx(MvxDatabase *database, int index, MvxMeshObject **record);
QV_API void RelMeshObjMvx(MvxMeshObject **record);  // frees the record and its arrays
// Rebuilds the object list (every 0x4000 under 0x3D3D) when it is stale.
QV_API void UpdateObjectListMvx(MvxDatabase *database);

typedef struct MvxCamera {
  char name[11];
  float position[3];
  float target[3];   // 1, 1, 1
  float roll;        // degrees
  float fov;         // degrees, 2400 / lens; 45
  int optionFlag;    // 0x4710 present
  float ranges[2];   // 10, 1000
} MvxCamera;

// Fills the record (allocated when *record is null) of the named object with
// that exact name; error 8 when it is not a camera.
QV_API void GetCameraByNameMvx(MvxDatabase *database, const char *name, MvxCamera **record);
QV_API void ReleaseCameraMvx(MvxCamera **record); // frees, nulls the pointer

QV_EXTERN_C_END
