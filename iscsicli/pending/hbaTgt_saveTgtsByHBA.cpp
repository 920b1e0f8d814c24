#include "diag/hostcfg/hostcfg_pending.h"
#include "tcix/tcix_core.h"

// TODO(pending): writing a port's marked targets (the target save)
int hbaTgt_saveTgtsByHBA(hbaEntry_t*, SDMGT_HANDLE, int) { return TCIX_ERR_NOT_SUPPORTED; }
