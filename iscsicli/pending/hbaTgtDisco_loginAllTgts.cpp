#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"

// TODO(pending): logging in to every discovered target of a port
int hbaTgtDisco_loginAllTgts(hbaEntry_t*) { return TCIX_ERR_NOT_SUPPORTED; }
