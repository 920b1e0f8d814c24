#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"

// TODO(pending): the image write into a port's flash (port firmware update)
int HBA_FirmwareUpd(int, const char*, int, const char*, int) { return TCIX_ERR_NOT_SUPPORTED; }
