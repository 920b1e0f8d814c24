#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the adapter alias edit flag of the adapter-level parameter table.
ZV_API int setHBAAliasModified(int) { return 0; }
