// Luminous intensity distributions: how much light a luminaire sends in
// each direction. A lid is isotropic, diffuse (cosine), a spot (cosine
// power inside a cone) or a goniometric table of candela values measured
// at vertical angles from the main axis and horizontal angles around it.
//
// Records are caller-owned. A record must be initialised (lidInit) before
// its first use; every maker releases what the record held before.
#pragma once

#include "geomtypes.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

// A luminaire frame: row-major 3 x 3 matrix whose columns are the reference
// axis (horizontal angle 0), the second axis (horizontal angle 90 degrees)
// and the main axis (vertical angle 0).
typedef mat3 lidFrame;

enum lidKind { LID_ISOTROPIC = 0, LID_DIFFUSE = 1, LID_SPOT = 2, LID_GONIOMETRIC = 3 };

// Symmetry of a table: horizontal angles over the full circle (none),
// 0..pi mirrored (bilateral), 0..pi/2 mirrored twice (quadrant), or a
// single horizontal angle (axial).
enum lidSymmetry { LID_SYM_NONE = 0, LID_SYM_BILATERAL = 1, LID_SYM_QUADRANT = 2, LID_SYM_AXIAL = 3 };

// The table part of a goniometric lid.
typedef struct lidTable {
  int symmetry;          // lidSymmetry; kinds 0..2 have at least two horizontal angles
  int typeCode;          // 0: the last column is held to the symmetry's range end;
                         // nonzero: nothing beyond the last horizontal angle
  int verticalCount;
  int horizontalCount;
  float *verticalAngles;    // radians, owned
  float *horizontalAngles;  // radians, owned
  float *candela;           // owned; value (i, j) at j * verticalCount + i
} lidTable;

typedef struct lid {
  int kind;             // lidKind
  float intensity;      // candela on the main axis (kinds 0..2), table factor (kind 3)
  float fluxScale;      // flux = intensity * fluxScale
  // Spot only.
  float exponent;       // n of cos^n
  float cosBeam;        // cosine of the beam half-angle (intensity halves there)
  float cosField;       // cosine of the field half-angle (nothing outside)
  // Goniometric table only.
  char *fileName;       // owned, or null
  int identityFrame;    // 1: no explicit frame (the frame is the identity)
  lidFrame frame;
  lidTable table;       // values normalised so that the largest is 1
  int placeholder;      // 1: the table stands in for a named file that was not read
} lid;

// Makers and basic access; negative flux or intensity arguments count as 0.
QV_API void lidInit(lid *l);                      // an empty isotropic lid; frees nothing
QV_API void lidFree(lid *l);                      // frees a table's name and arrays, then lidInit
QV_API int lidCopy(lid *dst, const lid *src);     // deep copy; 0 (dst unchanged) when memory runs out
QV_API void lidSwap(lid *a, lid *b);              // exchanges two records
QV_API void lidMakeIsotropic(lid *l, float flux);
QV_API void lidMakeDiffuse(lid *l, float flux);
QV_API void lidMakeSpot(lid *l, float flux, float cosField, float cosBeam);
// Takes over the table's arrays (the table is left empty) and normalises the
// values; a positive flux sets the flux, otherwise the table's integral does.
// A null frame means the identity.
QV_API void lidMakeGoniometric(lid *l, float flux, const lidFrame *frame, lidTable *table);
QV_API float lidGetFlux(const lid *l);            // intensity * fluxScale
QV_API void lidSetFlux(lid *l, float flux);       // only when fluxScale > 0
QV_API float lidGetIntensity(const lid *l);
QV_API void lidSetIntensity(lid *l, float intensity);
QV_API void lidScaleIntensity(lid *l, float factor);     // only for factor >= 0
QV_API float lidInverseSquare(const lid *l, float d);    // intensity / d^2, -1 for d < 0
QV_API int lidGetKind(const lid *l);
QV_API float lidSpotGetCosField(const lid *l);
QV_API float lidSpotGetCosBeam(const lid *l);
QV_API float lidSpotGetExponent(const lid *l);
QV_API float lidGetHalfAngle(const lid *l);       // radians: pi, pi/2 (diffuse), the field (spot)
QV_API int lidIsAxiallySymmetric(const lid *l);   // 0 only for a table whose symmetry is not axial
// The table's file name, or the kind's description (a messageFormat slot).
QV_API const char *lidDescribe(const lid *l);

// Table view of any lid: the analytic kinds answer as 32 vertical angles
// i * pi / 62 (0 to 90 degrees) and one horizontal angle 0.
QV_API int lidGetSymmetry(const lid *l);
QV_API int lidGetVerticalCount(const lid *l);
QV_API int lidGetHorizontalCount(const lid *l);
QV_API float lidGetVerticalAngle(const lid *l, int i);
QV_API float lidGetHorizontalAngle(const lid *l, int j);
QV_API float lidGetCandela(const lid *l, int i, int j);
// Copies the frame (the identity for analytic kinds); 1 when it is the identity.
QV_API int lidGetFrame(const lid *l, lidFrame *frame);

// Intensity toward d (any length) in the luminaire's axes, main axis +z;
// a table lid first expresses d in its frame.
QV_API float lidIntensityAt(const lid *l, const vec3 *d);
// Intensity toward theta from the main axis and phi around it, times
// `multiplier`. A spot is not cut at its field angle here.
#ifdef __cplusplus
QV_API float lidIntensityAtAngles(const lid *l, float theta, float phi, float multiplier = 1.0f);
#else
QV_API float lidIntensityAtAngles(const lid *l, float theta, float phi, float multiplier);
#endif
// -1, 0 or 1 comparing two angles with a tolerance of 0.25 degree.
QV_API int lidCompareAngles(float a, float b);

// Tables. lidTableCreate allocates zeroed values and evenly spread angles;
// 0 with nothing allocated when memory runs out.
QV_API int lidTableCreate(lidTable *t, int verticalCount, int horizontalCount, int symmetry,
                          int typeCode);
QV_API void lidTableSetVertical(lidTable *t, int i, float angle);    // radians
QV_API void lidTableSetHorizontal(lidTable *t, int j, float angle);  // radians
QV_API void lidTableSetIntensity(lidTable *t, int i, int j, float candela);
// Validates the angles; 0 (arrays freed, message recorded) when they break the rules.
QV_API int lidTableFinish(lidTable *t);
// Frees the arrays of a table that was not handed to lidMakeGoniometric.
QV_API void lidTableFree(lidTable *t);

QV_EXTERN_C_END
