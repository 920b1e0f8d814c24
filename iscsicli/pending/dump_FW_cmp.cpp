#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the structure dumps to the trace; at the default level they
// write nothing.
ZV_API void dump_FW_cmp(int, int, const INITFWISCSI*, const INITFWISCSI*, const char*) {}
