#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the device library's boot DHCP settings read.
ZV_API SDMGT_STATUS SDGetBootcodeDhcp(SDMGT_HANDLE, BOOTCODEDHCPISCSI*) { return SDMGT_COMMAND_NOT_SUPPORTED; }
