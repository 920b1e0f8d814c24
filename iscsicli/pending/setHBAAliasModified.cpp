#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the adapter alias edit flag of the adapter-level parameter
// table; nothing is stored until then, so the setter does not claim success.
ZV_API int setHBAAliasModified(int) { return TCIX_ERR_NOT_SUPPORTED; }
