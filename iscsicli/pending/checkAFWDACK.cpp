#include "port_maint.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the delayed-ACK switch's applicability; until then the group prompt does not ask it.
ZV_API int checkAFWDACK(void) { return TCIX_ERR_NOT_SUPPORTED; }
