// TEMPORARY stand-ins until the defaults and daylight branches land.
#include "solapi_pending.h"
__attribute__((weak)) void solSetDefaults(void) {}
__attribute__((weak)) float solGetDisplayBrightness(void) { return 50.0f; }
__attribute__((weak)) float solGetDisplayContrast(void) { return 100.0f; }
__attribute__((weak)) float solGetPreparationMinArea(void) { return 0.01f; }
