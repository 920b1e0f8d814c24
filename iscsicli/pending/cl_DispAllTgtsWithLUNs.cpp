#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"

// TODO(pending): the LUN display of one port's targets
int cl_DispAllTgtsWithLUNs(int) { return TCIX_ERR_NOT_SUPPORTED; }
