// IESNA LM-63 photometric files: parsed into an iesData record, converted
// into a goniometric lid by photometric type (C, B or A), and any lid
// converted back for writing. Tilt data is read and kept but not applied.
#pragma once

#include <cstdio>

#include "lid.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

typedef struct pathList pathList;

enum iesTiltKind { IES_TILT_NONE = 0, IES_TILT_INCLUDE = 1, IES_TILT_FILE = 2 };
enum iesPhotometricType { IES_TYPE_C = 1, IES_TYPE_B = 2, IES_TYPE_A = 3 };

// Contents are owned by the record. Angles are in degrees.
typedef struct iesData {
  int flags;                 // bit 0: table sized and not finished; bit 1: the same for the tilt
  int keywordCount;
  char **keywords;           // lines before TILT=, "IESNA91" included; null for an empty line
  int lamps;                 // 1
  float lumensPerLamp;       // -1: absolute photometry, no flux
  float multiplier;          // candela multiplier, 1
  int tiltKind;              // iesTiltKind
  char *tiltFileName;        // kind 2: the name after "TILT="
  int tiltGeometry;          // lamp-to-luminaire geometry 1..3
  int tiltCount;
  float *tiltAngles;
  float *tiltFactors;
  int unitsType;             // 1 feet, 2 metres
  float width, length, height;  // luminous opening
  float ballastFactor;
  float ballastLampFactor;   // ballast-lamp photometric factor; in LM-63-2019 files the
                             // file generation type, kept but never applied
  float inputWatts;
  int photometricType;       // iesPhotometricType
  int verticalCount;
  int horizontalCount;
  float *verticalAngles;
  float *horizontalAngles;
  float *candela;            // all vertical values of the first horizontal angle first
} iesData;

QV_API void iesDataInit(iesData *d);       // the fresh values; frees nothing
// Fresh values and the default keyword lines; 0 when memory runs out.
QV_API int iesDataCreate(iesData *d);
QV_API void iesDataFree(iesData *d);       // frees everything, then iesDataInit
// Deep copy exchanged into dst; 0 (dst unchanged) when memory runs out.
QV_API int iesDataCopy(iesData *dst, const iesData *src);
QV_API void iesDataSwap(iesData *a, iesData *b);
QV_API void iesDataSetLamps(iesData *d, int lamps, float lumensPerLamp, float multiplier);
QV_API void iesDataGetLamps(const iesData *d, int *lamps, float *lumensPerLamp, float *multiplier);
QV_API void iesDataSetUnits(iesData *d, int unitsType, float width, float length, float height);
QV_API void iesDataSetBallast(iesData *d, float ballastFactor, float ballastLampFactor,
                              float inputWatts);
// Sizes the table (counts at least 2 and 1) with evenly spread angles and
// zero values; 0 with message 19782 when memory runs out.
QV_API int iesDataSetTable(iesData *d, int photometricType, int verticalCount, int horizontalCount);
QV_API void iesDataSetVertical(iesData *d, int i, float degrees);
QV_API void iesDataSetHorizontal(iesData *d, int j, float degrees);
QV_API void iesDataSetCandela(iesData *d, int i, int j, float candela);
QV_API void iesDataEndTable(iesData *d);
QV_API void iesDataGetTable(const iesData *d, int *photometricType, int *verticalCount,
                            int *horizontalCount);
QV_API float iesDataGetVertical(const iesData *d, int i);
QV_API float iesDataGetHorizontal(const iesData *d, int j);
QV_API float iesDataGetCandela(const iesData *d, int i, int j);
// A null name clears the tilt; otherwise the file is found (photometric
// paths), read as tilt data and named by the record. 0 when not found (19803),
// not opened (19804) or not valid.
QV_API int iesDataSetTiltFile(iesData *d, const char *name);
// Tilt data in the file: count angles spread over 0..180 with factors 1; 0 when memory runs out.
QV_API int iesDataSetTiltInclude(iesData *d, int geometry, int count);
QV_API void iesDataSetTiltAngle(iesData *d, int k, float degrees);
QV_API void iesDataSetTiltFactor(iesData *d, int k, float factor);
QV_API void iesDataEndTilt(iesData *d);

// Parses a file into d (which is freed first); 1, or 0 with the reason in
// photoGetError. A TILT file is found along `paths` or beside the file.
QV_API int iesParse(iesData *d, FILE *f, const pathList *paths);
// Writes the record; 0 with message 19815 when the stream reports an error.
QV_API int iesWrite(const iesData *d, FILE *f);
// Converts into a goniometric lid, its candela values times the multiplier,
// the ballast factor and (before LM-63-2019) the ballast-lamp factor; 0 and
// an empty lid on failure.
QV_API int iesToLid(const iesData *d, lid *l);
// Converts any lid into a record (d is freed first); 0 when memory runs out.
QV_API int iesFromLid(const lid *l, iesData *d);
// iesParse then iesToLid; the lid is emptied on failure.
QV_API int iesReadStream(lid *l, FILE *f, const pathList *paths);
// Finds the name along `paths`, reads it (standard input for a null name) and
// stores the name passed in as the lid's file name.
QV_API int iesReadFile(lid *l, const char *name, const pathList *paths);
QV_API int iesReplaceFromStream(lid *l, FILE *f, const pathList *paths);
QV_API int iesReplaceFromFile(lid *l, const char *name, const pathList *paths);
QV_API int iesWriteStream(const lid *l, FILE *f);        // iesFromLid then iesWrite
QV_API int iesWriteFile(const lid *l, const char *name);  // standard output for a null name
// 1 when the stream begins with "IESNA91" or has a line beginning with
// "TILT="; the position is restored.
QV_API int iesIsFile(FILE *f);

QV_EXTERN_C_END
