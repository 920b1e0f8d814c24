#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"

// TODO(pending): the current port's discovered-target listing
int hbaTgtDisco_displayDiscoTbl(void) { return TCIX_ERR_NOT_SUPPORTED; }
