#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"

// TODO(pending): emptying the current port's send-target list
int hbaTgtDisco_RemAllSendTgts(void) { return TCIX_ERR_NOT_SUPPORTED; }
