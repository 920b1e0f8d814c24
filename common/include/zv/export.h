#pragma once
// Marks a documented entry point of a deliverable. Everything else is hidden;
// the library's version script has the last word.
#define ZV_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZV_EXTERN_C extern "C"
#else
#define ZV_EXTERN_C
#endif

#define ZV_API ZV_EXTERN_C ZV_EXPORT
