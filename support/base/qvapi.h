// Marks what a library exports; everything else stays hidden.
#pragma once

#define QV_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define QV_EXTERN_C_BEGIN extern "C" {
#define QV_EXTERN_C_END }
#else
#define QV_EXTERN_C_BEGIN
#define QV_EXTERN_C_END
#endif
