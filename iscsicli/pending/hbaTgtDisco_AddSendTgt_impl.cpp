#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"

// TODO(pending): adding a send target from the staged address, CHAP entry and switch
int hbaTgtDisco_AddSendTgt_impl(int) { return TCIX_ERR_NOT_SUPPORTED; }
