#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the DCBX copies of the ports, read by the DCBX unit.
ZV_API int hba_update_port_dcbx_properties(void) { return TCIX_ERR_NOT_SUPPORTED; }
