#include "ops/port_ops.h"

// TODO(pending): the boot-code settings' boot-from-SAN marks; until then
// every port answers as marked, so no reset is forced on it.
int bootcode_was_bfsstate(int) { return TCIX_ERR_NOT_SUPPORTED; }
