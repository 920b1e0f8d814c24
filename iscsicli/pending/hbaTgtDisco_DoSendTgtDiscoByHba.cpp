#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"

// TODO(pending): marking the send target at the list position "-TGT" for rediscovery
int hbaTgtDisco_DoSendTgtDiscoByHba(hbaEntry_t*) { return TCIX_ERR_NOT_SUPPORTED; }
