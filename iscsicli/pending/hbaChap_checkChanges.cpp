#include "port_maint.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the pending CHAP changes of a port; 131 is never the answer 1 that makes an exit ask.
ZV_API int hbaChap_checkChanges(int) { return TCIX_ERR_NOT_SUPPORTED; }
