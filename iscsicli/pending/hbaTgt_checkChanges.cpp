#include "port_maint.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the pending target changes of a port; 131 is never the answer 1 that makes an exit ask.
ZV_API int hbaTgt_checkChanges(int) { return TCIX_ERR_NOT_SUPPORTED; }
