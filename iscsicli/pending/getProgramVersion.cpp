#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the engine's version text; empty until the help unit.
ZV_API const char* getProgramVersion(void) { return ""; }
