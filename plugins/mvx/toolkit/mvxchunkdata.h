// In-memory forms of a chunk's own data, as LoadChunkDataMvx returns them.
// Tags whose data is a plain run of one type come back as an array of it:
// floats (colours 0x0010/0x0013, points, matrices, spot and camera values),
// bytes (8-bit colours), 16-bit values (percentages 0x0030, ids, layouts,
// map flags) or 32-bit values (versions, frames); strings as an owned text.
#pragma once

#include <cstdint>

typedef struct MvxRawData {   // tags without a layout of their own
  uint32_t size;
  unsigned char *bytes;
} MvxRawData;

typedef struct MvxNodeHeader { // 0xB010
  char name[11];
  uint16_t flags1, flags2;
  int16_t parent;              // parent node id, -1 for none
} MvxNodeHeader;

typedef struct MvxVertexList { // 0x4110
  uint16_t count;
  float (*points)[3];
} MvxVertexList;

typedef struct MvxShortList {  // 0x4111 vertex flags
  uint16_t count;
  int16_t *values;
} MvxShortList;

typedef struct MvxTexVertList { // 0x4140
  uint16_t count;
  float (*uv)[2];
} MvxTexVertList;

typedef struct MvxFaceList {   // 0x4120
  uint16_t count;
  uint16_t (*faces)[4];        // vertex a, b, c, flags
} MvxFaceList;

typedef struct MvxMaterialFaces { // 0x4130
  char material[17];
  uint16_t count;
  uint16_t *faces;
} MvxMaterialFaces;

typedef struct MvxSmoothing {  // 0x4150, one mask per face
  uint32_t count;
  uint32_t *masks;
} MvxSmoothing;

typedef struct MvxMapping {    // 0x4170
  uint16_t kind;
  float tiling[2];
  float point[3];
  float scale;
  float matrix[12];
  float sizes[3];
} MvxMapping;

typedef struct MvxBoxMap {     // 0x4190
  char names[6][17];
} MvxBoxMap;

typedef struct MvxLayeredFog { // 0x2302
  float lower, upper, density;
  uint32_t flags;
} MvxLayeredFog;

typedef struct MvxShadow {     // 0x4641
  float values[2];
  int16_t size;
} MvxShadow;

typedef struct MvxViewEntry {  // 0x7011, 0x7012
  int16_t values[7];           // the seventh is the view kind
  float zoom;
  float centre[3];
  float horizontalAngle, verticalAngle;
  char camera[11];
} MvxViewEntry;

typedef struct MvxAutoReflection { // 0xA310
  uint8_t flags[2];
  int16_t value;
  uint32_t values[2];
} MvxAutoReflection;

typedef struct MvxKfHeader {   // 0xB00A
  int16_t revision;
  char file[513];
  uint32_t length;
} MvxKfHeader;

typedef struct MvxKey {
  int frame;
  uint16_t flags;
  float spline[5];             // tension, continuity, bias, ease to, ease from
} MvxKey;

typedef struct MvxTrack {      // 0xB020 to 0xB029
  uint16_t flags;              // 2 and 3 repeat past the last key
  uint32_t reserved[2];
  uint32_t keyCount;
  MvxKey *keys;
  int valueFloats;             // floats per key value; 0 for hide and morph tracks
  float *values;               // keyCount x valueFloats
  char (*morphNames)[13];      // 0xB026 only
} MvxTrack;
