#include "ops/port_ops.h"

// TODO(pending): the boot-code settings' boot-from-SAN marks; until then no
// port carries one.
int bootcode_was_bfsstate(int) { return 0; }
