#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the target unit's release of a target table; nothing is
// loaded into one until that unit arrives.
ZV_API void HBA_clearTgtTbl(HBATgtEntry_t*) {}
