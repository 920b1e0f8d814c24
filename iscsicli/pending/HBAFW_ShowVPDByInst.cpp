#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"

// TODO(pending): the VPD display of one port
int HBAFW_ShowVPDByInst(int) { return TCIX_ERR_NOT_SUPPORTED; }
