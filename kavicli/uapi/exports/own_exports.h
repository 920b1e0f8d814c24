#pragma once
// The exports with no layer behind them.
#include "zv/export.h"

extern "C" {

// Always 36 (ZUAPI_FUNCTION_NOT_APPLICABLE).
ZV_EXPORT int ZUAPI_NicGetGrellinCoreDump(void);
// Releases a block an operation handed over through a pointer output; null
// is allowed. Writes no profiler lines.
ZV_EXPORT void ZUAPI_FreeMem(void* block);

}  // extern "C"
