#include "commands/cmd_handlers.h"

// TODO(pending): the "Configure IPv6 TCP Settings (Old)" menu item
int HBAFW_IPv6TCPSet(void) { return TCIX_ERR_NOT_SUPPORTED; }
