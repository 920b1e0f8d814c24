#include "port_maint.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the reset decision after an update of the port firmware menus; 131 is taken as no reset.
ZV_API int HBAFW_get_reset_value(void) { return TCIX_ERR_NOT_SUPPORTED; }
