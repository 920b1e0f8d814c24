#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the adapter alias edit flag of the adapter-level parameter table (0: no alias edit known).
ZV_API int getHBAAliasModified(void) { return 0; }
