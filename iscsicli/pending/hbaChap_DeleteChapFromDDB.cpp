#include "diag/hostcfg/hostcfg_pending.h"
#include "tcix/tcix_core.h"

// TODO(pending): unlinking a CHAP slot from the port's targets (CHAP entry removal)
int hbaChap_DeleteChapFromDDB(hbaEntry_t*, int) { return TCIX_ERR_NOT_SUPPORTED; }
