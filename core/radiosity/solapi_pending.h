// TEMPORARY: entries other branches are building; removed on merge.
#pragma once
#include "qvapi.h"
QV_EXTERN_C_BEGIN
QV_API void solSetDefaults(void);
QV_API float solGetDisplayBrightness(void);
QV_API float solGetDisplayContrast(void);
QV_API float solGetPreparationMinArea(void);
QV_EXTERN_C_END
