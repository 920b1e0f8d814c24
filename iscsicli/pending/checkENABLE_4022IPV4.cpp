#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the 4022 IPv4 switch's applicability of the adapter-dependent rows.
ZV_API int checkENABLE_4022IPV4(void) { return TCIX_ERR_NOT_SUPPORTED; }
