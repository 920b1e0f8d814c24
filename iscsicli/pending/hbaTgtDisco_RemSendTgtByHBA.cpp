#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"

// TODO(pending): removing the send target at the list position "-TGT"
int hbaTgtDisco_RemSendTgtByHBA(hbaEntry_t*) { return TCIX_ERR_NOT_SUPPORTED; }
