#pragma once
// The support libraries write every message through the trace engine with
// their own source position.
#include "tcix/tcix_core.h"

#define TCIX_LOG(level, ...) trace_LogMessage(__LINE__, __FILE__, (level), __VA_ARGS__)
