#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the CHAP unit's release of a CHAP table; nothing is loaded
// into one until that unit arrives.
ZV_API void hbaChap_clearTbl(HBACHAPTBL*) {}
