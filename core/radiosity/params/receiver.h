// Receiver refinement: the settings that decide how finely a receiving
// surface is meshed where a shot light varies across it.
#pragma once

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// When set, leaves are never split: only existing subdivisions are followed.
QV_API void receiverSetBoundedSubdivision(int on);
QV_API int receiverGetBoundedSubdivision(void);
// An element larger than this is always split.
QV_API void receiverSetMaxElementSize(float size);
QV_API float receiverGetMaxElementSize(void);
// An element is split only when it is at least twice this size.
QV_API void receiverSetMinElementSize(float size);
QV_API float receiverGetMinElementSize(void);
// Contrast tolerated across an element, 0..1 (higher: fewer splits); stored
// as given, clamped only for the ratio it derives.
QV_API void receiverSetContrastThreshold(float threshold);
QV_API float receiverGetContrastThreshold(void);
// 1000.98 ^ c - 0.98 of the clamped threshold c.
QV_API float receiverGetContrastRatio(void);
// When set, the light already at an element adds to the contrast reference.
QV_API void receiverSetCumulativeSubdivision(int on);
QV_API int receiverGetCumulativeSubdivision(void);

QV_EXTERN_C_END
